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

// How long the resolver may take to answer, on every platform: above the C library's own
// schedule for its defaults (5 s a try, 2 tries, each of up to 3 servers), which its TCP path
// does not keep, and above Windows' DNS client's (about 10 s over all its servers), which
// NetBIOS and the multicast name services may follow with waits of their own.
inline constexpr unsigned kLookupDeadlineSeconds = 60;

// Ends the run at once with the failure's report; called from a signal handler.
using RunEnd = void (*)(const Failure& failure);

// Gives the first IPv4 address, in the resolver's own order, of the machine's host name; or
// EHostLookupError naming the step that failed, or EOutOfMemory when the resolver ran out of
// memory, found where the lookup saw it. A resolver that has not answered within
// kLookupDeadlineSeconds gives EHostLookupError (NoAnswerInTime): on POSIX, whose resolver
// cannot be left behind, end_run is called with it from the timer's signal handler and ends the
// run there; on Windows, where the resolver runs on a thread of its own, it is returned and
// end_run is never called.
LookupResult LookupLocalAddress(RunEnd end_run);

}  // namespace tarmiq
