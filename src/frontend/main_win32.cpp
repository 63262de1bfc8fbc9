// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <memory>
#include <string_view>

#include "address/local_address.h"
#include "frontend/program.h"
#include "output/standard_streams.h"

// The whole command line is cut here, by the program's own rules; the C runtime's argv has
// backslash rules of its own.
int main() {
  tarmiq::LineOutput output(tarmiq::StandardOutput());
  // Exhausted memory, anywhere in the run, ends it through the same delivery as every run.
  tarmiq::EndRunsThrough(output, tarmiq::StandardError());
  const std::string_view command_line = GetCommandLineA();
  const std::unique_ptr<char[]> arguments(new char[command_line.size()]);
  return tarmiq::RunAndDeliver(tarmiq::SplitCommandLine(command_line, arguments.get()), tarmiq::FindLocalAddress, output,
                           tarmiq::StandardError());
}
