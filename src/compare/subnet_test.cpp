// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/subnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tarmiq {
namespace {

// The guard ("if the value already exceeds 214748364, stop") is read as a comparison of the
// accumulated 32-bit value as unsigned: "2147483648" wraps to 2^31 and then stops, so
// "21474836480" gives -2147483648, not 0 as a signed comparison (a negative value never exceeds
// the guard, so the next digit is taken and wraps again) would give. Both readings fit the
// rule's words; the unsigned one does what the guard is for: no digit is taken once the value
// has passed it, wrapped or not, so at most ten decimal digits ever count. The fuzzer's
// reference holds the same reading.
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
  // The quotes around the text make blanks visible in a failure message.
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
    // Owns its bytes, so it does not depend on parts, but its views are valid only while it lives.
    const OwnedText prefix = BuildSubnetPrefix(parts);
    EXPECT_EQ(prefix.View(), c.prefix) << c.subnet;
    EXPECT_EQ(MatchesSubnet(prefix.View(), local_address), c.match) << c.subnet;
  }
}

// The prefix closes at index 1, leaving "10" and its full stop. An empty list must give an empty
// prefix without its first component being read.
TEST(SubnetPrefix, ClosesAtTheFirst255AndReadsNothingAfter) {
  PartList parts;
  SplitText("10.255.junk.255", '.', parts);
  EXPECT_EQ(BuildSubnetPrefix(parts).View(), "10.");
  EXPECT_EQ(BuildSubnetPrefix(PartList()).View(), "");
}

// The full stop between two texts comes from the join, as neither text holds it: "10.1" and "2"
// give "10.1.2".
TEST(SubnetPrefix, JoinsPiecesCutFromSeveralTexts) {
  // A list may hold pieces of several texts; each text is a buffer of its exact size, so a
  // copy that ran past one would be seen (AddressSanitizer) as well as read wrong.
  const struct {
    std::string_view first;
    std::string_view second;
    std::string_view prefix;
  } cases[] = {
      {"10.1", "2.255", "10.1.2."},
      {"10.1", "2", "10.1.2"},
      {"10", "1.2.3", "10.1.2.3"},
      {"10.1", "255", "10.1."},
  };
  for (const auto& c : cases) {
    // Declared ahead of parts, whose pieces view this buffer. It has no terminator.
    const std::unique_ptr<char[]> first(new char[c.first.size()]);
    std::copy(c.first.begin(), c.first.end(), first.get());
    PartList parts;
    SplitText({first.get(), c.first.size()}, '.', parts);
    SplitText(c.second, '.', parts);
    EXPECT_EQ(BuildSubnetPrefix(parts).View(), c.prefix) << c.first << " + " << c.second;
  }
}

// The text ends at exactly 131072 bytes: "10" and 65535 times ".1". That makes 65536 pieces, so
// both the list and the prefix have to leave their in-place storage. The counted length is 3 +
// 65535 * 2 - 1 = 131072.
TEST(SubnetPrefix, CopiesA128KiBArgumentWhole) {
  std::string subnet = "10";
  while (subnet.size() < 128 * 1024) subnet += ".1";
  PartList parts;
  SplitText(subnet, '.', parts);
  EXPECT_EQ(BuildSubnetPrefix(parts).View(), subnet);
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
