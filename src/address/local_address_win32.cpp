#include "address/local_address.h"

#include <winsock.h>

#include <cstring>

namespace tarmiq {
namespace {

// Stops Windows Sockets however the lookup ends.
struct SocketsSession {
  SocketsSession() {
    WSADATA data;
    if (const int error = WSAStartup(MAKEWORD(1, 1), &data); error != 0) {
      RaiseLookupFailure(LookupStep::StartSockets, {}, error);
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
    RaiseLookupFailure(LookupStep::ReadHostName, {}, WSAGetLastError());
  }
  const hostent* entry = gethostbyname(host_name);
  if (entry == nullptr) RaiseLookupFailure(LookupStep::Resolve, host_name, WSAGetLastError());
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    RaiseLookupFailure(LookupStep::FindAddress, host_name, 0);
  }
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const char* text = inet_ntoa(address);
  if (text == nullptr) RaiseLookupFailure(LookupStep::FindAddress, host_name, 0);
  return text;  // copied before the session ends
}

}  // namespace tarmiq
