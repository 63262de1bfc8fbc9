// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "address/local_address.h"

#include <winsock2.h>

#include <cstring>

#include "address/lookup_failure.h"

namespace tarmiq {
namespace {

// Stops Windows Sockets however the lookup ends, once it has started.
class SocketsSession {
 public:
  SocketsSession() {
    WSADATA data;
    start_error_ = WSAStartup(MAKEWORD(1, 1), &data);
  }
  ~SocketsSession() {
    if (start_error_ == 0) WSACleanup();
  }
  SocketsSession(const SocketsSession&) = delete;
  SocketsSession& operator=(const SocketsSession&) = delete;

  // Gives 0, or the error number of a failed start.
  int StartError() const { return start_error_; }

 private:
  int start_error_;
};

}  // namespace

LookupResult LookupLocalAddress(RunEnd) {
  LookupResult result;
  const SocketsSession session;
  if (session.StartError() != 0) {
    result.failure = CannotStartSockets(CodePosition()).Append("error ").AppendNumber(session.StartError());
    return result;
  }
  char host_name[128];
  if (gethostname(host_name, sizeof host_name) != 0) {
    result.failure = CannotReadHostName(CodePosition()).Append("error ").AppendNumber(WSAGetLastError());
    return result;
  }
  const hostent* entry = gethostbyname(host_name);
  if (entry == nullptr) {
    const Failure reason = Failure(FailureKind::EHostLookupError, nullptr)
                               .Append("error ")
                               .AppendNumber(WSAGetLastError());
    result.failure = CannotResolve(host_name, reason.Message(), CodePosition());
    return result;
  }
  in_addr address;
  const char* text = nullptr;
  if (entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list[0] != nullptr) {
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    text = inet_ntoa(address);
  }
  if (text == nullptr || std::strlen(text) >= result.address.size()) {
    result.failure = NoIPv4Address(host_name, CodePosition());
    return result;
  }
  std::strcpy(result.address.data(), text);  // copied before the session ends
  return result;
}

}  // namespace tarmiq
