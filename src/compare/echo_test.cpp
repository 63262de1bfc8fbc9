// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/echo.h"

#include <gtest/gtest.h>

namespace tarmiq {
namespace {

// Masks are compared as whole text, so a blank at either end, a doubled zero or a missing
// component gives no line.
TEST(NetworkAddressEcho, ZeroesTheHostPartForTheFourMasks) {
  const std::string_view address = "172.1.1.100";
  PartList parts;
  // One split serves all the cases, since the echo only reads the list.
  SplitText(address, '.', parts);
  const struct {
    std::string_view mask;
    std::optional<std::string_view> line;
  } cases[] = {
      {"255.0.0.0", "172.0.0.0"},
      {"255.255.0.0", "172.1.0.0"},
      {"255.255.255.0", "172.1.1.0"},
      {"255.255.255.255", "172.1.1.100"},
      {"255.255.255.128", std::nullopt},
      {"0.0.0.0", std::nullopt},
      {" 255.255.255.0", std::nullopt},
      {"255.255.255.0 ", std::nullopt},
      {"255.255.255.00", std::nullopt},
      {"255.255.255", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto line = NetworkAddressEcho(c.mask, parts);
    // Turning both sides into optional views lets one comparison check absence as well as text.
    EXPECT_EQ(line ? std::optional(line->View()) : std::nullopt, c.line) << c.mask;
  }
}

// Components are copied as text, so "020" keeps its zero; "1" under a mask keeping three gives
// "1", two bare full stops, then ".0".
TEST(NetworkAddressEcho, CopiesComponentsAsSplit) {
  const struct {
    std::string_view address;
    std::string_view mask;
    std::string_view line;
  } cases[] = {
      {"10.020.3.4", "255.255.0.0", "10.020.0.0"},
      {"1", "255.255.255.0", "1...0"},
      {"255.255.255.255", "255.255.255.0", "255.255.255.0"},
      {"255.255.255.255", "255.255.255.255", "255.255.255.255"},
  };
  for (const auto& c : cases) {
    // SplitText appends, so a list shared between cases would still begin with the previous
    // address's components.
    PartList parts;
    SplitText(c.address, '.', parts);
    const auto line = NetworkAddressEcho(c.mask, parts);
    // Ends the test before an empty optional is dereferenced below.
    ASSERT_TRUE(line) << c.address;
    EXPECT_EQ(line->View(), c.line);
  }
}

}  // namespace
}  // namespace tarmiq
