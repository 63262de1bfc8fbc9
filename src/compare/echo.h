// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "compare/split_text.h"

namespace tarmiq {

// The echoed network address, held in place: room for a dotted-decimal address and ".0.0.0".
class EchoLine {
 public:
  // Appends text; what does not fit is cut.
  EchoLine& Append(std::string_view text);
  std::string_view Text() const { return {text_.data(), length_}; }

 private:
  std::array<char, 24> text_;
  std::size_t length_ = 0;
};

// Gives the line that echoes local_address with its host part zeroed for mask_arg, one of
// "255.0.0.0", "255.255.0.0", "255.255.255.0" and "255.255.255.255" compared exactly, taking
// the components from address_parts; gives nothing for any other mask and never fails.
std::optional<EchoLine> NetworkAddressEcho(std::string_view mask_arg, const PartList& address_parts,
                                           std::string_view local_address);

}  // namespace tarmiq
