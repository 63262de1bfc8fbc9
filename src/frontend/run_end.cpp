// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// Where a run that cannot go back to the entry point ends: exhausted memory, a lookup past its
// deadline. Linked into the program alone, with its operator new.

#include <csignal>
#include <cstdlib>

#include "frontend/program.h"

namespace tarmiq {
namespace {

LineOutput* end_output = nullptr;
OutputSink* end_error = nullptr;

}  // namespace

void EndRunsThrough(LineOutput& output, OutputSink& standard_error) {
  end_output = &output;
  end_error = &standard_error;
}

void EndRun(const Failure& failure) {
  // Set before anything is written: a second end that interrupts the first sees it. The one
  // thread ends in either; the other never resumes.
  static volatile std::sig_atomic_t ending = 0;
  if (ending != 0) return;
  ending = 1;
  if (end_output == nullptr) std::abort();
  std::_Exit(DeliverOutcome(*end_output, *end_error, ExitCode::Failure, &failure));
}

}  // namespace tarmiq
