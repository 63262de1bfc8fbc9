#include "frontend/command_line.h"

#include <algorithm>

namespace tarmiq {
namespace {

bool IsSeparator(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return byte >= 1 && byte <= 32;
}

}  // namespace

ArgumentList SplitCommandLine(std::string_view command_line) {
  ArgumentList arguments;
  bool program_name = true;
  std::size_t position = 0;
  const auto at_end = [&] {
    return position == command_line.size() || command_line[position] == '\0';
  };
  for (;;) {
    while (!at_end() && IsSeparator(command_line[position])) ++position;
    if (at_end()) return arguments;

    std::string argument;
    bool quoted = false;
    for (; !at_end() && (quoted || !IsSeparator(command_line[position])); ++position) {
      if (command_line[position] == '"') quoted = !quoted;
      else argument.push_back(command_line[position]);
    }
    if (!program_name && !argument.empty()) arguments.push_back(std::move(argument));
    program_name = false;
  }
}

ArgumentList StripQuotes(std::span<const char* const> arguments) {
  ArgumentList result;
  result.reserve(arguments.size());
  for (const std::string_view argument : arguments) {
    std::string cleaned(argument);
    std::erase(cleaned, '"');
    if (!cleaned.empty()) result.push_back(std::move(cleaned));
  }
  return result;
}

}  // namespace tarmiq
