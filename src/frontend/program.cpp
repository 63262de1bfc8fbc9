// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "frontend/program.h"

#include "compare/echo.h"
#include "compare/split_text.h"
#include "compare/subnet.h"
#include "frontend/usage.h"
#include "report/module.h"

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

namespace {

// Gives the report of failure, naming the program's own file and the failure's offset in it.
FailureReport ReportOf(const Failure& failure) {
  return FailureReport(failure, ModuleFileName(), CodeOffset(failure.Position()));
}

}  // namespace

int DeliverOutcome(LineOutput& output, OutputSink& standard_error, ExitCode status,
                   const Failure* failure) {
  std::optional<FailureReport> report;
  if (failure != nullptr) {
    report.emplace(ReportOf(*failure));
    // After what standard output holds, in one write of its own, unless that stream has failed.
    if (!output.Failed()) output.WriteText(report->Text());
  }
  // A failure of standard output not given before (the last buffer, the close) ends the run.
  if (const int close_error = output.Close(); close_error != 0 && !report) {
    report.emplace(ReportOf(InOutError(close_error, CodePosition())));
  }
  // A report that standard output may not have taken whole goes to standard error.
  if (report && output.Failed()) standard_error.Write(report->Text());
  return report ? static_cast<int>(ExitCode::Failure) : static_cast<int>(status);
}

int RunTarmiq(const Arguments& arguments, LocalAddressLookup lookup, LineOutput& output,
              OutputSink& standard_error) {
  // Exhausted memory does not come back here: operator new ends the run through
  // DeliverOutcome itself (EndRun), as does a lookup past its deadline.
  const RunResult result = RunProgram(arguments, lookup, output);
  return DeliverOutcome(output, standard_error, result.status,
                        result.failure ? &*result.failure : nullptr);
}

}  // namespace tarmiq
