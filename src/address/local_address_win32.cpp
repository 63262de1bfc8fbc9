#include "address/local_address.h"

#include <winsock2.h>

#include <cstring>
#include <string>

namespace tarmiq {
namespace {

// Gives the failure of step with the Windows Sockets error number as its reason.
LookupFailure SocketsFailure(LookupStep step, std::string host_name, int error) {
  return {step, std::move(host_name), "error " + std::to_string(error)};
}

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

LookupResult LookupLocalAddress() {
  const SocketsSession session;
  if (session.StartError() != 0) {
    return SocketsFailure(LookupStep::StartSockets, {}, session.StartError());
  }
  char host_name[128];
  if (gethostname(host_name, sizeof host_name) != 0) {
    return SocketsFailure(LookupStep::ReadHostName, {}, WSAGetLastError());
  }
  const hostent* entry = gethostbyname(host_name);
  if (entry == nullptr) return SocketsFailure(LookupStep::Resolve, host_name, WSAGetLastError());
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    return LookupFailure{LookupStep::FindAddress, host_name, {}};
  }
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const char* text = inet_ntoa(address);
  if (text == nullptr) return LookupFailure{LookupStep::FindAddress, host_name, {}};
  return std::string(text);  // copied before the session ends
}

}  // namespace tarmiq
