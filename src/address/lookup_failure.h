// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <string_view>

#include "report/failure.h"

namespace tarmiq {

// The lookup's failures, found at position. The first two end where the system's reason
// follows; a host name too long for the message is shortened so that its closing quote and the
// reason always fit.
Failure CannotStartSockets(const void* position);
Failure CannotReadHostName(const void* position);
Failure CannotResolve(std::string_view host_name, std::string_view reason, const void* position);
Failure NoIPv4Address(std::string_view host_name, const void* position);
// The resolver has not answered within kLookupDeadlineSeconds: "Cannot resolve the host name
// "NAME": No answer within N seconds", N being that deadline, on every platform.
Failure NoAnswerInTime(std::string_view host_name, const void* position);

}  // namespace tarmiq
