#include "address/local_address.h"

namespace tarmiq {

Failure CannotStartSockets(const void* position) {
  return Failure(FailureKind::EHostLookupError, position).Append("Cannot start Windows Sockets: ");
}

Failure CannotReadHostName(const void* position) {
  return Failure(FailureKind::EHostLookupError, position).Append("Cannot read the host name: ");
}

Failure CannotResolve(std::string_view host_name, const void* position) {
  return Failure(FailureKind::EHostLookupError, position)
      .Append("Cannot resolve the host name \"")
      .AppendEscaped(host_name)
      .Append("\": ");
}

Failure NoIPv4Address(std::string_view host_name, const void* position) {
  return Failure(FailureKind::EHostLookupError, position)
      .Append("The host name \"")
      .AppendEscaped(host_name)
      .Append("\" has no IPv4 address");
}

}  // namespace tarmiq
