// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "frontend/command_line.h"

#include <algorithm>
#include <string>

namespace tarmiq {
namespace {

// A NUL byte is no separator, and bytes from 128 up belong to the argument whether char is signed
// or not.
bool IsSeparator(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return byte >= 1 && byte <= 32;
}

// Gives where the next argument goes: the first free one, or nowhere once both are taken.
std::string_view* NextFree(Arguments& arguments) {
  // An empty view marks a free slot, so an argument that was only quotes is overwritten by the
  // next one.
  if (arguments.subnet.empty()) return &arguments.subnet;
  if (arguments.mask.empty()) return &arguments.mask;
  return nullptr;
}

}  // namespace

Arguments SplitCommandLine(std::string_view command_line, char* buffer) {
  Arguments arguments;
  const char* position = command_line.data();
  // A NUL ends the command line even when the view runs on past it.
  const char* const end = std::find(position, position + command_line.size(), '\0');
  bool program_name = true;
  for (;;) {
    while (position != end && IsSeparator(*position)) ++position;
    std::string_view* const next = NextFree(arguments);
    // Checked after the separators are skipped, so trailing blanks start no token, and a third
    // argument is never read.
    if (position == end || next == nullptr) return arguments;

    char* const start = buffer;
    bool quoted = false;
    // Quotes may open and close inside a token: 172."1".1 becomes 172.1.1.
    for (; position != end && (quoted || !IsSeparator(*position)); ++position) {
      if (*position == '"') quoted = !quoted;
      else *buffer++ = *position;
    }
    // The program's name goes through the same loop, and into buffer, but is not stored.
    if (!program_name) *next = {start, static_cast<std::size_t>(buffer - start)};
    program_name = false;
  }
}

Arguments StripQuotes(std::span<char* const> arguments) {
  Arguments result;
  for (char* const argument : arguments) {
    std::string_view* const next = NextFree(result);
    if (next == nullptr) break;
    // Measured before the quotes are removed. The removal shifts characters forward without moving
    // the terminator, so only the view's length ends the argument.
    char* const end = argument + std::char_traits<char>::length(argument);
    *next = {argument, static_cast<std::size_t>(std::remove(argument, end, '"') - argument)};
  }
  return result;
}

}  // namespace tarmiq
