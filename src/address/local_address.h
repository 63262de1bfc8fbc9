// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <variant>

#include "report/failure.h"
#include "text/fixed_text.h"

namespace tarmiq {

// A dotted-decimal IPv4 address: at most 15 characters.
using AddressText = FixedText<15>;

// The machine's first IPv4 address, or the failure that keeps the run from it.
using LookupOutcome = std::variant<AddressText, Failure>;

// How long the resolver may take to answer, on every platform: above the C library's own
// schedule for its defaults (5 s a try, 2 tries, each of up to 3 servers), which its TCP path
// does not keep, and above Windows' DNS client's (about 10 s over all its servers), which
// NetBIOS and the multicast name services may follow with waits of their own.
inline constexpr unsigned kLookupDeadlineSeconds = 60;

// Gives the first IPv4 address, in the resolver's own order, of the machine's host name; or
// EHostLookupError naming the step that failed, or EOutOfMemory when the resolver ran out of
// memory, found where the lookup saw it. The resolver runs on a thread of its own, which the
// caller's thread waits for on the system's monotonic clock: one that has not answered within
// kLookupDeadlineSeconds gives EHostLookupError (NoAnswerInTime) and is left behind, for the
// process's end to end. When that thread cannot start (no memory for its stack, or the caller's
// limit of tasks reached), the lookup runs on the caller's thread, without the deadline. No
// signal, timer or signal setting of the process is used or changed.
LookupOutcome FindLocalAddress();

}  // namespace tarmiq
