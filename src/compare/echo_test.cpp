#include "compare/echo.h"

#include <gtest/gtest.h>

namespace tarmiq {
namespace {

TEST(NetworkAddressEcho, ZeroesTheHostPartForTheFourMasks) {
  const std::string_view address = "172.1.1.100";
  PartList parts;
  SplitText(address, '.', parts);
  const struct {
    std::string_view mask;
    std::optional<std::string> line;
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
  for (const auto& c : cases) EXPECT_EQ(NetworkAddressEcho(c.mask, parts, address), c.line) << c.mask;
}

TEST(NetworkAddressEcho, CopiesComponentsAsSplit) {
  PartList parts = {"10", "020", "3", "4"};
  EXPECT_EQ(NetworkAddressEcho("255.255.0.0", parts, "10.020.3.4"), "10.020.0.0");
  EXPECT_EQ(NetworkAddressEcho("255.255.255.0", PartList{"1"}, "1"), "1...0");
}

}  // namespace
}  // namespace tarmiq
