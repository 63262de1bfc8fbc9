// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <variant>

#include "address/local_address.h"
#include "frontend/command_line.h"
#include "output/line_output.h"
#include "output/output_sink.h"
#include "report/failure.h"

namespace tarmiq {

// The process exit status. A failure ends the run with NoMatch's status, 1: to a batch file
// reading ERRORLEVEL a run that could not answer is not on the subnet.
enum class ExitCode : int {
  Match = 0,
  NoMatch = 1,
  Usage = 255,
};

// Where the query takes the machine's first IPv4 address from: FindLocalAddress, or a test's.
using AddressFinder = LookupOutcome (*)();

// How the usage screen or the query ended: with a status, or with the failure that ends the
// run with status 1.
using Outcome = std::variant<ExitCode, Failure>;

// Runs the usage screen when there is no argument, otherwise the query: finds the local
// address, echoes it for a known mask and gives Match or NoMatch; or gives the failure of the
// lookup or of the output.
Outcome RunSteps(const Arguments& arguments, AddressFinder find_address, LineOutput& output);

// Ends every run, and is the one place that delivers its outcome: what standard output holds
// is written out; then the report of the failure, if there is one, in one write of its own, or
// whole to standard error when standard output has already failed; standard output is closed
// and checked, and the report goes (also) to standard error when that fails, or, with no
// failure before, the report of that failure. Gives the exit status: the outcome's, or 1 after
// any failure. Allocates nothing.
int DeliverOutcome(LineOutput& output, OutputSink& standard_error, const Outcome& outcome);

// Runs the steps and delivers their outcome; gives the exit status.
int RunAndDeliver(const Arguments& arguments, AddressFinder find_address, LineOutput& output,
                  OutputSink& standard_error);

// Makes EndRun, and so exhausted memory met by the program's operator new, deliver through
// output and standard_error. The program's one process-wide setting: the entry point makes it
// once, before anything allocates; until then EndRun aborts.
void EndRunsThrough(LineOutput& output, OutputSink& standard_error);

// Ends the process at once with failure's report, delivered by DeliverOutcome, and status 1.
// Allocates nothing. Called again while a run is ending, from any thread, it returns at once
// and leaves the end to the first call.
void EndRun(const Failure& failure);

}  // namespace tarmiq
