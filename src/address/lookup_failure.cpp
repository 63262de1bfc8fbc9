#include <algorithm>
#include <cstdio>

#include "address/local_address.h"
#include "frontend/failure.h"

namespace tarmiq {

[[gnu::noinline]] void RaiseLookupFailure(LookupStep step, std::string_view host_name,
                                          std::string_view reason) {
  const void* position = __builtin_return_address(0);
  const int name_length = static_cast<int>(host_name.size());
  const int reason_length = static_cast<int>(reason.size());
  char message[256];
  int length = 0;
  switch (step) {
    case LookupStep::StartSockets:
      length = std::snprintf(message, sizeof message, "Cannot start Windows Sockets: %.*s",
                             reason_length, reason.data());
      break;
    case LookupStep::ReadHostName:
      length = std::snprintf(message, sizeof message, "Cannot read the host name: %.*s",
                             reason_length, reason.data());
      break;
    case LookupStep::Resolve:
      length = std::snprintf(message, sizeof message, "Cannot resolve the host name \"%.*s\": %.*s",
                             name_length, host_name.data(), reason_length, reason.data());
      break;
    case LookupStep::FindAddress:
      length = std::snprintf(message, sizeof message, "The host name \"%.*s\" has no IPv4 address",
                             name_length, host_name.data());
      break;
  }
  throw EHostLookupError({message, std::min(static_cast<std::size_t>(std::max(length, 0)),
                                            sizeof message - 1)},
                         position);
}

}  // namespace tarmiq
