// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <span>
#include <string_view>

namespace tarmiq {

// The arguments that count, the first two: neither is empty and neither holds a double quote.
struct Arguments {
  std::string_view subnet;  // empty when there is no argument at all
  std::string_view mask;    // empty when there is no second argument
};

// Cuts the arguments out of a Windows command line: bytes 1 to 32 separate, a double quote
// opens a stretch up to the next one (or the end) in which they do not, quotes are dropped, an
// empty result is no argument, and the first token is the program's name. Writes them into
// buffer, which must hold command_line.size() bytes, and gives views of it; never fails.
Arguments SplitCommandLine(std::string_view command_line, char* buffer);

// Gives the first two of arguments already cut by a shell that hold more than double quotes,
// with their quotes removed in place; never fails.
Arguments StripQuotes(std::span<char* const> arguments);

}  // namespace tarmiq
