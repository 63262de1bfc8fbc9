// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "report/failure.h"

namespace tarmiq {

// The machine's first IPv4 address, or the failure that keeps the run from it.
struct LookupResult {
  // Dotted-decimal and NUL-terminated: at most 15 characters. Empty after a failure.
  std::array<char, 16> address = {};
  std::optional<Failure> failure;

  std::string_view Address() const {
    return {address.data(), static_cast<std::size_t>(std::ranges::find(address, '\0') - address.begin())};
  }
};

// Gives the first IPv4 address, in the resolver's own order, of the machine's host name; or
// EHostLookupError naming the step that failed, or EOutOfMemory when the resolver ran out of
// memory, found where the lookup saw it.
LookupResult LookupLocalAddress();

}  // namespace tarmiq
