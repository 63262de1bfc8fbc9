#include "frontend/program.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "compare/echo.h"
#include "compare/subnet.h"
#include "frontend/failure.h"
#include "frontend/system.h"
#include "frontend/usage.h"

namespace tarmiq {
namespace {

FailureReport Report(const Exception& failure) {
  return FailureReport(failure, ModuleFileName(), CodeOffset(failure.Position()));
}

// Where memory ran out, once it has; and where the run's reports go.
const void* out_of_memory_position = nullptr;
OutputSink* report_output = nullptr;
OutputSink* report_error = nullptr;

[[gnu::noinline]] void RaiseOutOfMemory() {
  out_of_memory_position = __builtin_return_address(0);
  throw EOutOfMemory(out_of_memory_position);
}

// The runtime ends the process here when even an exception cannot be allocated. Nothing is
// held for standard output at that point (no allocation follows the first line written), so
// the report goes straight out. Any other way here is a fault of the program's own: abort.
[[noreturn]] void EndOnExhaustedMemory() {
  if (out_of_memory_position != nullptr && report_output != nullptr) {
    const FailureReport report = Report(EOutOfMemory(out_of_memory_position));
    if (report_output->Write(report.Text()) != 0) report_error->Write(report.Text());
    std::_Exit(static_cast<int>(ExitCode::Failure));
  }
  std::abort();
}

[[gnu::noinline, noreturn]] void RaiseLookupFailure(const LookupFailure& failure) {
  throw EHostLookupError(failure, __builtin_return_address(0));
}

[[gnu::noinline]] EInOutError FinalWriteError(int error_number) {
  return EInOutError(error_number, __builtin_return_address(0));
}

}  // namespace

ExitCode RunProgram(std::span<const std::string> arguments, LocalAddressLookup lookup,
                    LineOutput& output) {
  if (arguments.empty()) {
    WriteUsage(output);
    return ExitCode::Usage;
  }

  QueryState state;
  LookupResult local_address = lookup();
  if (const auto* failure = std::get_if<LookupFailure>(&local_address)) RaiseLookupFailure(*failure);
  state.LocalAddress = std::move(std::get<std::string>(local_address));
  state.SubnetArg = arguments[0];
  if (arguments.size() > 1) state.MaskArg = arguments[1];

  // Room for a dotted quad, the usual case, at once.
  state.SubnetParts.reserve(4);
  SplitText(state.SubnetArg, '.', state.SubnetParts);
  if (!state.MaskArg.empty()) {
    state.AddressParts.reserve(4);
    SplitText(state.LocalAddress, '.', state.AddressParts);
  }
  BuildSubnetPrefix(state.SubnetParts, state.SubnetPrefix, state.PrefixClosed);

  if (!state.MaskArg.empty()) {
    if (const auto line = NetworkAddressEcho(state.MaskArg, state.AddressParts, state.LocalAddress))
      output.WriteLine(*line);
  }
  return MatchesSubnet(state.SubnetPrefix, state.LocalAddress) ? ExitCode::Match
                                                               : ExitCode::NoMatch;
}

int RunTarmiq(const std::function<ArgumentList()>& read_arguments, LocalAddressLookup lookup,
              OutputSink& standard_output, OutputSink& standard_error) {
  report_output = &standard_output;
  report_error = &standard_error;
  std::set_new_handler(RaiseOutOfMemory);
  std::set_terminate(EndOnExhaustedMemory);
  LineOutput output(standard_output);
  ExitCode status = ExitCode::Failure;
  std::optional<FailureReport> report;
  try {
    status = RunProgram(read_arguments(), lookup, output);
  } catch (const Exception& failure) {
    report.emplace(Report(failure));
  } catch (const std::bad_alloc&) {
    report.emplace(Report(EOutOfMemory(nullptr)));
  } catch (const std::exception& failure) {
    report.emplace(Report(Exception("Exception", failure.what(), nullptr)));
  }

  // The report follows what standard output holds, in one write of its own, unless standard
  // output has already failed; a report that cannot reach it, or whose stream then fails to
  // close, goes to standard error, so it is never lost.
  const bool report_on_output = report && !output.Failed();
  if (report_on_output) output.WriteText(report->Text());
  if (const int error_number = output.Close(); error_number != 0) {
    if (!report) report.emplace(Report(FinalWriteError(error_number)));
    standard_error.Write(report->Text());
  } else if (report && !report_on_output) {
    standard_error.Write(report->Text());
  }
  return static_cast<int>(report ? ExitCode::Failure : status);
}

}  // namespace tarmiq
