#include "frontend/command_line.h"

#include <gtest/gtest.h>

namespace tarmiq {
namespace {

TEST(SplitCommandLine, CutsLikeTheWindowsCommandLine) {
  const struct {
    std::string_view line;
    ArgumentList arguments;
  } cases[] = {
      {"TARMIQ.EXE", {}},
      {"TARMIQ.EXE 172.1.1.255 255.255.255.0", {"172.1.1.255", "255.255.255.0"}},
      {"\"C:\\Program Files\\TARMIQ.EXE\" 1", {"1"}},
      {"TARMIQ 172.\"1\".1", {"172.1.1"}},
      {"TARMIQ \"\"", {}},
      {"TARMIQ \"\" 255.255.0.0", {"255.255.0.0"}},
      {"TARMIQ \"a b\tc\"", {"a b\tc"}},
      {"TARMIQ \"172.1 ", {"172.1 "}},
      {"TARMIQ a\"\"b", {"ab"}},
      {"TARMIQ \\\"a b\\\"", {"\\a b\\"}},
      {"TARMIQ\t\x01 a\x1f\x20" "b\x7f", {"a", "b\x7f"}},
      {"  TARMIQ   a   ", {"a"}},
      {std::string_view("TARMIQ a\0b", 10), {"a"}},
      {"", {}},
      {"TARMIQ \xff\x80", {"\xff\x80"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST(StripQuotes, RemovesQuotesAndDropsEmptyArguments) {
  const char* const argv[] = {"172.\"1\".1", "\"\"", "", "a b", "\"\"255.255.0.0"};
  EXPECT_EQ(StripQuotes(argv), (ArgumentList{"172.1.1", "a b", "255.255.0.0"}));
  EXPECT_EQ(StripQuotes({}), ArgumentList{});
}

}  // namespace
}  // namespace tarmiq
