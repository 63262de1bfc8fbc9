// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/echo.h"

#include <algorithm>

namespace tarmiq {

EchoLine& EchoLine::Append(std::string_view text) {
  const std::size_t count = std::min(text.size(), text_.size() - length_);
  std::copy_n(text.data(), count, text_.data() + length_);
  length_ += count;
  return *this;
}

std::optional<EchoLine> NetworkAddressEcho(std::string_view mask_arg, const PartList& address_parts,
                                           std::string_view local_address) {
  // Each mask keeps one more component than the one before; the last keeps the address whole.
  static constexpr std::array<std::string_view, 4> kMasks = {"255.0.0.0", "255.255.0.0",
                                                             "255.255.255.0", "255.255.255.255"};
  static constexpr std::array<std::string_view, 3> kHostParts = {".0.0.0", ".0.0", ".0"};
  for (std::size_t kept = 1; kept <= kMasks.size(); ++kept) {
    if (mask_arg != kMasks[kept - 1]) continue;
    if (kept == kMasks.size()) return EchoLine().Append(local_address);
    EchoLine line;
    for (std::size_t index = 0; index < kept; ++index) {
      if (index != 0) line.Append(".");
      // A local address always has four components; a shorter list would only leave a gap.
      if (index < address_parts.size()) line.Append(address_parts[index]);
    }
    return line.Append(kHostParts[kept - 1]);
  }
  return std::nullopt;
}

}  // namespace tarmiq
