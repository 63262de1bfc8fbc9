#include "frontend/program.h"

#include "compare/echo.h"
#include "compare/split_text.h"
#include "compare/subnet.h"
#include "frontend/usage.h"

namespace tarmiq {

RunResult RunProgram(const Arguments& arguments, LocalAddressLookup lookup, LineOutput& output) {
  if (arguments.subnet.empty()) {
    if (auto failure = WriteUsage(output)) return {ExitCode::Failure, failure};
    return {ExitCode::Usage, std::nullopt};
  }

  const LookupResult lookup_result = lookup();
  if (lookup_result.failure) return {ExitCode::Failure, lookup_result.failure};
  const std::string_view LocalAddress = lookup_result.Address();
  const std::string_view SubnetArg = arguments.subnet;
  const std::string_view MaskArg = arguments.mask;

  PartList SubnetParts;
  SplitText(SubnetArg, '.', SubnetParts);
  PartList AddressParts;
  if (!MaskArg.empty()) SplitText(LocalAddress, '.', AddressParts);
  const OwnedText SubnetPrefix = BuildSubnetPrefix(SubnetParts);

  if (!MaskArg.empty()) {
    if (const auto line = NetworkAddressEcho(MaskArg, AddressParts, LocalAddress)) {
      if (auto failure = output.WriteLine(line->Text())) return {ExitCode::Failure, failure};
    }
  }
  return {MatchesSubnet(SubnetPrefix.View(), LocalAddress) ? ExitCode::Match : ExitCode::NoMatch,
          std::nullopt};
}

int FinishRun(LineOutput& output, OutputSink& standard_error, ExitCode status,
              const Failure* failure) {
  if (failure == nullptr) {
    const int error_number = output.Close();
    if (error_number == 0) return static_cast<int>(status);
    standard_error.Write(FailureReport(InOutError(error_number, CodePosition())).Text());
    return static_cast<int>(ExitCode::Failure);
  }
  // The report follows what standard output holds, unless standard output has already failed;
  // one that cannot reach it, or whose stream then fails to close, goes to standard error.
  const FailureReport report(*failure);
  const bool on_output = !output.Failed();
  if (on_output) output.WriteText(report.Text());
  if (output.Close() != 0 || !on_output) standard_error.Write(report.Text());
  return static_cast<int>(ExitCode::Failure);
}

int RunTarmiq(const Arguments& arguments, LocalAddressLookup lookup, LineOutput& output,
              OutputSink& standard_error) {
  const RunResult result = RunProgram(arguments, lookup, output);
  return FinishRun(output, standard_error, result.status,
                   result.failure ? &*result.failure : nullptr);
}

}  // namespace tarmiq
