// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <optional>

#include "address/local_address.h"
#include "frontend/command_line.h"
#include "output/line_output.h"
#include "output/output_sink.h"
#include "report/failure.h"

namespace tarmiq {

// The process exit status.
enum class ExitCode : int {
  Match = 0,
  NoMatch = 1,
  Failure = 1,
  Usage = 255,
};

// Gives the machine's first IPv4 address, or the failure that keeps the run from it.
using LocalAddressLookup = LookupResult (*)();

// How the usage screen or the query ended: with a status, or with the failure that ends the
// run with status 1.
struct RunResult {
  ExitCode status;
  std::optional<Failure> failure;
};

// Runs the usage screen when there is no argument, otherwise the query: looks up the local
// address, echoes it for a known mask and gives Match or NoMatch; or gives the failure of the
// lookup or of the output.
RunResult RunProgram(const Arguments& arguments, LocalAddressLookup lookup, LineOutput& output);

// Ends every run, and is the one place that delivers its outcome: what standard output holds
// is written out; then the report of failure, if there is one, in one write of its own, or
// whole to standard error when standard output has already failed; standard output is closed
// and checked, and the report goes (also) to standard error when that fails, or, with no
// failure before, the report of that failure. Gives the exit status: status, or 1 after any
// failure. Allocates nothing.
int DeliverOutcome(LineOutput& output, OutputSink& standard_error, ExitCode status,
                   const Failure* failure);

// Runs the whole program and delivers its outcome; gives the exit status.
int RunTarmiq(const Arguments& arguments, LocalAddressLookup lookup, LineOutput& output,
              OutputSink& standard_error);

// Makes EndRun, and so exhausted memory met by the program's operator new, deliver through
// output and standard_error. The program's one process-wide setting: the entry point makes it
// once, before anything allocates; until then EndRun aborts.
void EndRunsThrough(LineOutput& output, OutputSink& standard_error);

// Ends the process at once with failure's report, delivered by DeliverOutcome, and status 1.
// Allocates nothing and calls only what is async-signal-safe, so a signal handler may call it.
// Called again while a run is ending (by a signal handler that interrupted the first call), it
// returns at once and leaves the end to the first.
void EndRun(const Failure& failure);

}  // namespace tarmiq
