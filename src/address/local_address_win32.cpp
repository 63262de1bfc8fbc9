// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "address/local_address.h"

#include <winsock2.h>

#include <cstring>

#include "address/lookup_failure.h"

namespace tarmiq {
namespace {

// Stops Windows Sockets when the lookup ends, once it has started; not while a lookup left
// behind at the deadline may still be using them.
class SocketsSession {
 public:
  SocketsSession() {
    WSADATA data;
    start_error_ = WSAStartup(MAKEWORD(1, 1), &data);
  }
  ~SocketsSession() {
    if (start_error_ == 0 && !abandoned_) WSACleanup();
  }
  SocketsSession(const SocketsSession&) = delete;
  SocketsSession& operator=(const SocketsSession&) = delete;

  // Gives 0, or the error number of a failed start.
  int StartError() const { return start_error_; }
  // Leaves the session to the process's end.
  void Abandon() { abandoned_ = true; }

 private:
  int start_error_;
  bool abandoned_ = false;
};

// What the lookup's thread is asked and what it finds. Static, not on a frame: a thread left
// behind at the deadline may go on writing here while the run ends, and nothing reads it then.
struct Query {
  char host_name[128];
  LookupResult result;
};
Query query;

// Gives the lookup's failure with Windows Sockets' error number as its reason.
Failure CannotResolveWith(int error_number, const void* position) {
  const Failure reason = Failure(FailureKind::EHostLookupError, nullptr).Append("error ").AppendNumber(error_number);
  return CannotResolve(query.host_name, reason.Message(), position);
}

// The lookup's thread: asks the resolver, and copies what it finds into query.result before the
// resolver's own storage, which is the thread's, goes with it. Calls the resolver and this
// program's failure steps only: nothing that allocates or waits for the main thread.
DWORD WINAPI Resolve(void*) {
  LookupResult& result = query.result;
  const hostent* entry = gethostbyname(query.host_name);
  if (entry == nullptr) {
    result.failure = CannotResolveWith(WSAGetLastError(), CodePosition());
    return 0;
  }
  in_addr address;
  const char* text = nullptr;
  if (entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list[0] != nullptr) {
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    text = inet_ntoa(address);
  }
  if (text == nullptr || std::strlen(text) >= result.address.size()) {
    result.failure = NoIPv4Address(query.host_name, CodePosition());
    return 0;
  }
  std::strcpy(result.address.data(), text);
  return 0;
}

}  // namespace

// Windows' resolver may wait on DNS over TCP, NetBIOS and the multicast name services for as
// long as they take: it runs on a thread of its own, waited for kLookupDeadlineSeconds at most.
// A thread still waiting then is left behind; the process's end ends it.
LookupResult LookupLocalAddress(RunEnd) {
  LookupResult result;
  SocketsSession session;
  if (session.StartError() != 0) {
    result.failure = CannotStartSockets(CodePosition()).Append("error ").AppendNumber(session.StartError());
    return result;
  }
  if (gethostname(query.host_name, sizeof query.host_name) != 0) {
    result.failure = CannotReadHostName(CodePosition()).Append("error ").AppendNumber(WSAGetLastError());
    return result;
  }
  const HANDLE thread = CreateThread(nullptr, 0, Resolve, nullptr, 0, nullptr);
  if (thread == nullptr) {
    result.failure = CannotResolveWith(static_cast<int>(GetLastError()), CodePosition());
    return result;
  }
  const DWORD waited = WaitForSingleObject(thread, kLookupDeadlineSeconds * 1000);
  if (waited == WAIT_OBJECT_0) {
    CloseHandle(thread);
    return query.result;
  }
  session.Abandon();
  result.failure = waited == WAIT_TIMEOUT ? NoAnswerInTime(query.host_name, CodePosition())
                                          : CannotResolveWith(static_cast<int>(GetLastError()), CodePosition());
  return result;
}

}  // namespace tarmiq
