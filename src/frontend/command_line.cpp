#include "frontend/command_line.h"

#include <algorithm>

namespace tarmiq {
namespace {

bool IsSeparator(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return byte >= 1 && byte <= 32;
}

// Gives where the next argument goes: the first free one, or nowhere once both are taken.
std::string_view* NextFree(Arguments& arguments) {
  if (arguments.subnet.empty()) return &arguments.subnet;
  if (arguments.mask.empty()) return &arguments.mask;
  return nullptr;
}

}  // namespace

Arguments SplitCommandLine(std::string_view command_line, char* buffer) {
  Arguments arguments;
  const char* position = command_line.data();
  const char* const end = std::find(position, position + command_line.size(), '\0');
  bool program_name = true;
  for (;;) {
    while (position != end && IsSeparator(*position)) ++position;
    std::string_view* const next = NextFree(arguments);
    if (position == end || next == nullptr) return arguments;

    char* const start = buffer;
    bool quoted = false;
    for (; position != end && (quoted || !IsSeparator(*position)); ++position) {
      if (*position == '"') quoted = !quoted;
      else *buffer++ = *position;
    }
    if (!program_name) *next = {start, static_cast<std::size_t>(buffer - start)};
    program_name = false;
  }
}

Arguments StripQuotes(std::span<char* const> arguments) {
  Arguments result;
  for (char* const argument : arguments) {
    std::string_view* const next = NextFree(result);
    if (next == nullptr) break;
    // One pass, closing up over each quote once there is one; no call into the C library, whose
    // first use of a function costs more to bind than an argument costs to scan.
    char* kept = argument;
    while (*kept != '\0' && *kept != '"') ++kept;
    for (const char* position = kept; *position != '\0'; ++position) {
      if (*position != '"') *kept++ = *position;
    }
    *next = {argument, static_cast<std::size_t>(kept - argument)};
  }
  return result;
}

}  // namespace tarmiq
