// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "address/lookup_failure.h"

#include "address/local_address.h"

namespace tarmiq {

// The message ends open, at the colon: the caller appends the reason, as it does for
// CannotReadHostName.
Failure CannotStartSockets(const void* position) {
  return Failure(FailureKind::EHostLookupError, position).Append("Cannot start Windows Sockets: ");
}

Failure CannotReadHostName(const void* position) {
  return Failure(FailureKind::EHostLookupError, position).Append("Cannot read the host name: ");
}

Failure CannotResolve(std::string_view host_name, std::string_view reason, const void* position) {
  // The length of this and of the reason goes to AppendEscaped with the name, to count the text
  // still to follow it: 3 characters here, so 11 with the reason "error 11".
  constexpr std::string_view kAfterName = "\": ";
  return Failure(FailureKind::EHostLookupError, position)
      .Append("Cannot resolve the host name \"")
      .AppendEscaped(host_name, kAfterName.size() + reason.size())
      .Append(kAfterName)
      .Append(reason);
}

Failure NoIPv4Address(std::string_view host_name, const void* position) {
  constexpr std::string_view kAfterName = "\" has no IPv4 address";
  return Failure(FailureKind::EHostLookupError, position)
      .Append("The host name \"")
      .AppendEscaped(host_name, kAfterName.size())
      .Append(kAfterName);
}

Failure NoAnswerInTime(std::string_view host_name, const void* position) {
  // This Failure only builds the reason's text, hence its null position; the caller's position
  // goes into the failure returned. On POSIX this runs inside SIGALRM's handler, so a step added
  // here must neither allocate nor take a lock.
  const Failure reason = Failure(FailureKind::EHostLookupError, nullptr)
                             .Append("No answer within ")
                             .AppendNumber(static_cast<int>(kLookupDeadlineSeconds))
                             .Append(" seconds");
  return CannotResolve(host_name, reason.Message(), position);
}

}  // namespace tarmiq
