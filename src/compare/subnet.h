// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <string_view>

#include "compare/owned_text.h"
#include "compare/split_text.h"

namespace tarmiq {

// Reads a subnet component the way the subnet argument is documented: blanks skipped, an
// optional sign or a "$", "x" or "0x" hexadecimal prefix, digits up to the first stray
// character or overflow guard, the minus sign applied only when the digits reach the end of
// the text; gives 0 for a text without digits and never fails.
std::int32_t ReadComponentValue(std::string_view component);

// Gives the leading dotted text that subnet_parts stands for, ending before the first component
// whose value is 255; allocated once, at its length counted first (exhausted memory ends the
// run).
OwnedText BuildSubnetPrefix(const PartList& subnet_parts);

// Gives whether subnet_prefix is not empty and local_address begins with it, byte for byte.
bool MatchesSubnet(std::string_view subnet_prefix, std::string_view local_address);

}  // namespace tarmiq
