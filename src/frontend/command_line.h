#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarmiq {

// The program's arguments, without its own name; none is empty and none holds a double quote.
using ArgumentList = std::vector<std::string>;

// Gives the arguments of a Windows command line: bytes 1 to 32 separate, a double quote opens a
// stretch up to the next one (or the end) in which they do not, quotes are dropped, an empty
// result is no argument, and the first token is the program's name; never fails.
ArgumentList SplitCommandLine(std::string_view command_line);

// Gives arguments already cut by a shell, with every double quote removed and those left
// empty dropped; never fails.
ArgumentList StripQuotes(std::span<const char* const> arguments);

}  // namespace tarmiq
