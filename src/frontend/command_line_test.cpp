// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarmiq {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// A backslash does not escape a quote: \"a b\" is one argument, \a b\, with its blank kept. An
// unclosed quote runs to the end of the line, trailing blank included. In the row with the NUL the
// explicit length of 10 carries the "b" past it, which must not be read.
TEST(SplitCommandLine, CutsLikeTheWindowsCommandLine) {
  const struct {
    std::string_view line;
    Pair arguments;
  } cases[] = {
      {"TARMIQ.EXE", {"", ""}},
      {"TARMIQ.EXE 172.1.1.255 255.255.255.0", {"172.1.1.255", "255.255.255.0"}},
      {"\"C:\\Program Files\\TARMIQ.EXE\" 1", {"1", ""}},
      {"TARMIQ 172.\"1\".1", {"172.1.1", ""}},
      {"TARMIQ \"\"", {"", ""}},
      {"TARMIQ \"\" 255.255.0.0", {"255.255.0.0", ""}},
      {"TARMIQ \"a b\tc\"", {"a b\tc", ""}},
      {"TARMIQ \"172.1 ", {"172.1 ", ""}},
      {"TARMIQ a\"\"b", {"ab", ""}},
      {"TARMIQ \\\"a b\\\"", {"\\a b\\", ""}},
      {"TARMIQ\t\x01 a\x1f\x20" "b\x7f", {"a", "b\x7f"}},
      {"  TARMIQ   a   ", {"a", ""}},
      {std::string_view("TARMIQ a\0b", 10), {"a", ""}},
      {"", {"", ""}},
      {"TARMIQ \xff\x80", {"\xff\x80", ""}},
      {"TARMIQ a \"\" b c", {"a", "b"}},
  };
  for (const auto& c : cases) {
    // Exactly the size of the line, the least the function asks for, since each byte is written at
    // most once.
    const auto buffer = std::make_unique<char[]>(c.line.size());
    const Arguments arguments = SplitCommandLine(c.line, buffer.get());
    EXPECT_EQ(Pair(arguments.subnet, arguments.mask), c.arguments) << c.line;
  }
}

// In the first row the second and third arguments end up empty, so "a b" becomes the mask and the
// last argument is not reached.
TEST(StripQuotes, RemovesQuotesInPlaceAndDropsEmptyArguments) {
  const struct {
    std::vector<std::string> argv;
    Pair arguments;
  } cases[] = {
      {{"172.\"1\".1", "\"\"", "", "a b", "\"\"255.255.0.0"}, {"172.1.1", "a b"}},
      {{"\"\"", "255.255.0.0"}, {"255.255.0.0", ""}},
      {{"x", "y", "\"z"}, {"x", "y"}},
      {{}, {"", ""}},
  };
  for (const auto& c : cases) {
    // StripQuotes edits the characters it is given, so it works on a copy of the constant case.
    // The strings must outlive the pointers and the views.
    std::vector<std::string> storage = c.argv;
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    const Arguments arguments = StripQuotes(argv);
    EXPECT_EQ(Pair(arguments.subnet, arguments.mask), c.arguments);
  }
}

}  // namespace
}  // namespace tarmiq
