// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "output/output_sink.h"

namespace tarmiq {

// Gives the process's standard output stream; it is opened by nothing but its first write.
OutputSink& StandardOutput();

// Gives the process's standard error stream, which carries only reports that standard output
// could not take.
OutputSink& StandardError();

}  // namespace tarmiq
