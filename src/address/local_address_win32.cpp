#include "address/local_address.h"

#include <winsock.h>

#include <cstdio>
#include <cstring>

namespace tarmiq {
namespace {

// Raises the lookup failure of step with the Windows Sockets error number as its reason.
[[noreturn]] void RaiseSocketsFailure(LookupStep step, std::string_view host_name, int error) {
  char reason[32];
  std::snprintf(reason, sizeof reason, "error %d", error);
  RaiseLookupFailure(step, host_name, reason);
}

// Stops Windows Sockets however the lookup ends.
struct SocketsSession {
  SocketsSession() {
    WSADATA data;
    if (const int error = WSAStartup(MAKEWORD(1, 1), &data); error != 0) {
      RaiseSocketsFailure(LookupStep::StartSockets, {}, error);
    }
  }
  ~SocketsSession() { WSACleanup(); }
  SocketsSession(const SocketsSession&) = delete;
  SocketsSession& operator=(const SocketsSession&) = delete;
};

}  // namespace

std::string LookupLocalAddress() {
  const SocketsSession session;
  char host_name[128];
  if (gethostname(host_name, sizeof host_name) != 0) {
    RaiseSocketsFailure(LookupStep::ReadHostName, {}, WSAGetLastError());
  }
  const hostent* entry = gethostbyname(host_name);
  if (entry == nullptr) RaiseSocketsFailure(LookupStep::Resolve, host_name, WSAGetLastError());
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    RaiseLookupFailure(LookupStep::FindAddress, host_name, {});
  }
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const char* text = inet_ntoa(address);
  if (text == nullptr) RaiseLookupFailure(LookupStep::FindAddress, host_name, {});
  return text;  // copied before the session ends
}

}  // namespace tarmiq
