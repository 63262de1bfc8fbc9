// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/echo.h"

#include <array>
#include <cstddef>

namespace tarmiq {
namespace {

// Each mask keeps the address's first components and writes the rest as zeros; the last
// keeps all four, which is the address itself.
struct Mask {
  std::string_view text;
  std::size_t kept;
  std::string_view zeros;
};
constexpr std::array<Mask, 4> kMasks = {{{"255.0.0.0", 1, ".0.0.0"},
                                         {"255.255.0.0", 2, ".0.0"},
                                         {"255.255.255.0", 3, ".0"},
                                         {"255.255.255.255", 4, ""}}};

}  // namespace

std::optional<EchoLine> NetworkAddressEcho(std::string_view mask_arg, const PartList& address_parts) {
  for (const Mask& mask : kMasks) {
    if (mask_arg != mask.text) continue;
    EchoLine line;
    // A local address always has four components; a shorter list would only leave a gap.
    for (std::size_t index = 0; index < mask.kept; ++index) {
      if (index != 0) line.Append(".");
      if (index < address_parts.size()) line.Append(address_parts[index]);
    }
    return line.Append(mask.zeros);
  }
  return std::nullopt;
}

}  // namespace tarmiq
