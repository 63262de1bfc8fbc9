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
  LookupOutcome outcome;
};
Query query;

// Gives the lookup's failure with Windows Sockets' error number as its reason.
Failure CannotResolveWith(int error_number, const void* position) {
  const Failure reason = Failure(FailureKind::EHostLookupError, nullptr).Append("error ").AppendNumber(error_number);
  return CannotResolve(query.host_name, reason.Message(), position);
}

// Asks the resolver; what it gives lives in the thread's own storage, so it is copied out.
LookupOutcome Ask() {
  const hostent* entry = gethostbyname(query.host_name);
  if (entry == nullptr) return CannotResolveWith(WSAGetLastError(), CodePosition());
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    return NoIPv4Address(query.host_name, CodePosition());
  }
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const char* const text = inet_ntoa(address);
  if (text == nullptr || std::strlen(text) > AddressText::kRoom) return NoIPv4Address(query.host_name, CodePosition());
  return AddressText(text);
}

// The lookup's thread. Calls the resolver and this program's failure steps only: nothing that
// allocates or waits for the main thread.
DWORD WINAPI Resolve(void*) {
  query.outcome = Ask();
  return 0;
}

}  // namespace

// Windows' resolver may wait on DNS over TCP, NetBIOS and the multicast name services for as
// long as they take: it runs on a thread of its own, waited for kLookupDeadlineSeconds at most.
// A thread still waiting then is left behind; the process's end ends it.
LookupOutcome FindLocalAddress() {
  SocketsSession session;
  if (session.StartError() != 0) {
    return CannotStartSockets(CodePosition()).Append("error ").AppendNumber(session.StartError());
  }
  if (gethostname(query.host_name, sizeof query.host_name) != 0) {
    return CannotReadHostName(CodePosition()).Append("error ").AppendNumber(WSAGetLastError());
  }
  const HANDLE thread = CreateThread(nullptr, 0, Resolve, nullptr, 0, nullptr);
  if (thread == nullptr) {
    // The thread only keeps the deadline; the lookup does not need it. Without memory for its
    // stack the lookup runs here, and waits as long as the resolver does.
    return Ask();
  }
  const DWORD waited = WaitForSingleObject(thread, kLookupDeadlineSeconds * 1000);
  if (waited == WAIT_OBJECT_0) {
    CloseHandle(thread);
    return query.outcome;
  }
  session.Abandon();
  return waited == WAIT_TIMEOUT ? NoAnswerInTime(query.host_name, CodePosition())
                                : CannotResolveWith(static_cast<int>(GetLastError()), CodePosition());
}

}  // namespace tarmiq
