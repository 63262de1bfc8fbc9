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

// How long the resolver may take to answer: above the C library's own schedule for its defaults
// (5 s a try, 2 tries, each of up to 3 servers), which its TCP path does not keep.
inline constexpr unsigned kLookupDeadlineSeconds = 60;

// Ends the run at once with the failure's report; called from a signal handler.
using RunEnd = void (*)(const Failure& failure);

// Gives the first IPv4 address, in the resolver's own order, of the machine's host name; or
// EHostLookupError naming the step that failed, or EOutOfMemory when the resolver ran out of
// memory, found where the lookup saw it. On POSIX, a resolver that has not answered within
// kLookupDeadlineSeconds ends the run: end_run is called, from the timer's signal handler, with
// EHostLookupError. Windows' resolver bounds its own queries: there, end_run is never called.
LookupResult LookupLocalAddress(RunEnd end_run);

}  // namespace tarmiq
