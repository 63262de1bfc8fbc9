// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <optional>
#include <string_view>

#include "compare/split_text.h"
#include "text/fixed_text.h"

namespace tarmiq {

// The echoed network address: never longer than the dotted-decimal address it is made from.
using EchoLine = FixedText<15>;

// Gives the line that echoes the local address with its host part zeroed for mask_arg, one of
// "255.0.0.0", "255.255.0.0", "255.255.255.0" and "255.255.255.255" compared exactly, taking
// the components from address_parts; gives nothing for any other mask and never fails.
std::optional<EchoLine> NetworkAddressEcho(std::string_view mask_arg, const PartList& address_parts);

}  // namespace tarmiq
