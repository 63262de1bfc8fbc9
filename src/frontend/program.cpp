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

Outcome RunSteps(const Arguments& arguments, AddressFinder find_address, LineOutput& output) {
  if (arguments.subnet.empty()) {
    if (auto failure = WriteUsage(output)) return *failure;
    return ExitCode::Usage;
  }

  const LookupOutcome lookup = find_address();
  if (const auto* failure = std::get_if<Failure>(&lookup)) return *failure;
  const std::string_view LocalAddress = std::get_if<AddressText>(&lookup)->View();
  const std::string_view SubnetArg = arguments.subnet;
  const std::string_view MaskArg = arguments.mask;

  PartList SubnetParts;
  SplitText(SubnetArg, '.', SubnetParts);
  PartList AddressParts;
  if (!MaskArg.empty()) SplitText(LocalAddress, '.', AddressParts);
  const OwnedText SubnetPrefix = BuildSubnetPrefix(SubnetParts);

  if (!MaskArg.empty()) {
    if (const auto line = NetworkAddressEcho(MaskArg, AddressParts)) {
      if (auto failure = output.WriteLine(line->View())) return *failure;
    }
  }
  return MatchesSubnet(SubnetPrefix.View(), LocalAddress) ? ExitCode::Match : ExitCode::NoMatch;
}

namespace {

// Gives the report of failure, naming the program's own file and the failure's offset in it.
FailureReport ReportOf(const Failure& failure) {
  return FailureReport(failure, ModuleFileName(), CodeOffset(failure.Position()));
}

}  // namespace

int DeliverOutcome(LineOutput& output, OutputSink& standard_error, const Outcome& outcome) {
  std::optional<FailureReport> report;
  if (const auto* failure = std::get_if<Failure>(&outcome)) {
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
  if (report) return static_cast<int>(ExitCode::NoMatch);
  return static_cast<int>(*std::get_if<ExitCode>(&outcome));
}

int RunAndDeliver(const Arguments& arguments, AddressFinder find_address, LineOutput& output,
                  OutputSink& standard_error) {
  // Exhausted memory does not come back here: operator new ends the run through
  // DeliverOutcome itself (EndRun).
  return DeliverOutcome(output, standard_error, RunSteps(arguments, find_address, output));
}

}  // namespace tarmiq
