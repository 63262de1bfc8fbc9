#include "compare/subnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarmiq {
namespace {

TEST(SplitText, CutsAtEverySeparatorKeepingEmptyPieces) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"172.1.1.255", {"172", "1", "1", "255"}},
      {"172.1.1.", {"172", "1", "1", ""}},
      {"172..1.255", {"172", "", "1", "255"}},
      {".", {"", ""}},
      {"", {""}},
      {"abc", {"abc"}},
      {" 1 .\t2", {" 1 ", "\t2"}},
  };
  for (const auto& c : cases) {
    PartList list;
    EXPECT_EQ(SplitText(c.text, '.', list), PartList(c.pieces)) << c.text;
  }
}

TEST(SplitText, AppendsToWhatTheListHolds) {
  PartList list = {"x"};
  PartList& result = SplitText("a.b", '.', list);
  EXPECT_EQ(&result, &list);
  EXPECT_EQ(list, (PartList{"x", "a", "b"}));
}

TEST(SplitText, CutsAtTheTruePositionOfAFarSeparator) {
  const std::string text = std::string(255, 'a') + "." + "b";
  PartList list;
  SplitText(text, '.', list);
  EXPECT_EQ(list, (PartList{std::string_view(text).substr(0, 255), "b"}));
}

TEST(ReadComponentValue, FollowsTheScanRules) {
  const struct {
    std::string_view text;
    std::int32_t value;
  } cases[] = {
      {"255", 255},        {"0255", 255},     {"+255", 255},        {"$FF", 255},
      {"0xff", 255},       {"0XfF", 255},     {"x0FF", 255},        {"X0ff", 255},
      {"255x", 255},       {"255.0", 255},    {" 255", 255},        {"255 ", 255},
      {"-1", -1},          {"-25a", 25},      {"-255x", 255},       {"25a", 25},
      {"abc", 0},          {"", 0},           {"   ", 0},           {"-", 0},
      {"+", 0},            {"$", 0},          {"0x", 0},            {"x", 0},
      {"-$FF", 0},         {"-0x10", 0},      {"\t255", 0},         {"- 1", 0},
      {"2147483647", 2147483647},             {"2147483648", -2147483647 - 1},
      {"-2147483648", -2147483647 - 1},       {"4294967295", 429496729},
      {"21474836480", -2147483647 - 1},       {"-21474836480", -2147483647 - 1},
      {"99999999999", 999999999},             {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},  {"$FFFFFFFFF", -1}, {"$100000000", 268435456},
      {"0x1g", 1},        {"00000000000000000255", 255},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadComponentValue(c.text), c.value) << '"' << c.text << '"';
}

struct PrefixCase {
  std::string_view subnet;
  std::string_view prefix;
  bool match;
};

TEST(SubnetPrefix, BuildsThePrefixAndMatchesItAsText) {
  const std::string local_address = "172.1.1.100";
  const PrefixCase cases[] = {
      {"172.1.1.255", "172.1.1.", true},     {"172.4.3.255", "172.4.3.", false},
      {"172.1.1.100", "172.1.1.100", true},  {"172.1.1.1", "172.1.1.1", true},
      {"172.1.255.7", "172.1.", true},       {"255.255.255.255", "", false},
      {"255.1.1.1", "", false},              {"0172.1.1.255", "172.1.1.", true},
      {"172.01.1.255", "172.01.1.", false},  {" 172.1.1.255", "172.1.1.", true},
      {"172.1.1.", "172.1.1.", true},        {"172..1.255", "172..1.", false},
      {"abc", "0.", false},                  {"172", "172.", true},
      {"$AC.1.1.255", "172.1.1.", true},     {"172.1.1.255x", "172.1.1.", true},
      {"172.1.1.25a", "172.1.1.25a", false}, {"2147483648.1", "-2147483648.1", false},
      {"172.1.1.2", "172.1.1.2", false},     {"-1.1", "-1.1", false},
      {"172.1.0x1.255", "172.1.0x1.", false}, {"172.$FF.9", "172.", true},
      {"172.xfF.9", "172.", true},           {"172.FF.9", "172.FF.9", false},
      {"172.25.5", "172.25.5", false},       {"172.0255", "172.", true},
  };
  for (const auto& c : cases) {
    PartList parts;
    SplitText(c.subnet, '.', parts);
    std::string prefix;
    bool closed = false;
    BuildSubnetPrefix(parts, prefix, closed);
    EXPECT_EQ(prefix, c.prefix) << c.subnet;
    EXPECT_EQ(MatchesSubnet(prefix, local_address), c.match) << c.subnet;
  }
}

TEST(SubnetPrefix, ClosesAtTheFirst255AndReadsNothingAfter) {
  PartList parts = {"10", "255", "junk", "255"};
  std::string prefix;
  bool closed = false;
  BuildSubnetPrefix(parts, prefix, closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(prefix, "10.");

  prefix.clear();
  closed = false;
  BuildSubnetPrefix(PartList{"10", "20"}, prefix, closed);
  EXPECT_FALSE(closed);
  EXPECT_EQ(prefix, "10.20");
}

TEST(MatchesSubnet, IsByteWiseAndNeverMatchesAnEmptyPrefix) {
  EXPECT_FALSE(MatchesSubnet("", "172.1.1.100"));
  EXPECT_FALSE(MatchesSubnet("", ""));
  EXPECT_FALSE(MatchesSubnet("172.1.1.100.", "172.1.1.100"));
  EXPECT_TRUE(MatchesSubnet("172.1.1.1", "172.1.1.199"));
  EXPECT_FALSE(MatchesSubnet("172.1.1.1", "172.1.1.200"));
}

}  // namespace
}  // namespace tarmiq
