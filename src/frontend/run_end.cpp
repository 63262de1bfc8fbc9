// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// Where a run that cannot go back to the entry point ends: exhausted memory. Linked into the
// program alone, with its operator new.

#include <atomic>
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
  // Taken before anything is written: a second end, on any thread, sees it and leaves the
  // process to the first, which ends it.
  static std::atomic_flag ending;
  if (ending.test_and_set()) return;
  if (end_output == nullptr) std::abort();
  std::_Exit(DeliverOutcome(*end_output, *end_error, failure));
}

}  // namespace tarmiq
