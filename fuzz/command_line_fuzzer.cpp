// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// The Windows command-line cutter on any line: no argument is empty or holds a quote, none
// reaches past the room the line gives, and quoting both arguments and cutting again gives the
// same arguments.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "check.h"
#include "frontend/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  // Exactly the room the cutter may use, so AddressSanitizer sees any write beyond it.
  const auto buffer = std::make_unique<char[]>(size);
  const tarmiq::Arguments arguments = tarmiq::SplitCommandLine(line, buffer.get());
  FUZZ_CHECK(arguments.mask.empty() || !arguments.subnet.empty());
  std::string requoted = "TARMIQ.EXE";
  for (const std::string_view argument : {arguments.subnet, arguments.mask}) {
    if (argument.empty()) continue;
    FUZZ_CHECK(argument.find('"') == std::string_view::npos);
    FUZZ_CHECK(argument.find('\0') == std::string_view::npos);
    requoted += " \"" + std::string(argument) + "\"";
  }
  const auto again_buffer = std::make_unique<char[]>(requoted.size());
  const tarmiq::Arguments again = tarmiq::SplitCommandLine(requoted, again_buffer.get());
  FUZZ_CHECK(again.subnet == arguments.subnet && again.mask == arguments.mask);
  return 0;
}
