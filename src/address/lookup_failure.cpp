#include <algorithm>
#include <cstdio>

#include "address/local_address.h"
#include "frontend/failure.h"

namespace tarmiq {

[[gnu::noinline]] void RaiseLookupFailure(LookupStep step, std::string_view host_name,
                                          int error_number) {
  const void* position = __builtin_return_address(0);
  const int name_length = static_cast<int>(host_name.size());
  char message[256];
  int length = 0;
  switch (step) {
    case LookupStep::StartSockets:
      length = std::snprintf(message, sizeof message, "Cannot start Windows Sockets (error %d)",
                             error_number);
      break;
    case LookupStep::ReadHostName:
      length = std::snprintf(message, sizeof message, "Cannot read the host name (error %d)",
                             error_number);
      break;
    case LookupStep::Resolve:
      length = std::snprintf(message, sizeof message,
                             "Cannot resolve the host name \"%.*s\" (error %d)", name_length,
                             host_name.data(), error_number);
      break;
    case LookupStep::FindAddress:
      length = std::snprintf(message, sizeof message,
                             "The host name \"%.*s\" has no IPv4 address", name_length,
                             host_name.data());
      break;
  }
  throw EHostLookupError({message, static_cast<std::size_t>(std::max(length, 0))}, position);
}

}  // namespace tarmiq
