#include "address/local_address.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace tarmiq {

LookupResult LookupLocalAddress() {
  char host_name[128];
  if (gethostname(host_name, sizeof host_name) != 0) {
    return LookupFailure{LookupStep::ReadHostName, {}, std::strerror(errno)};
  }
  // A name that fills the buffer may have been cut without its terminating NUL.
  if (std::find(std::begin(host_name), std::end(host_name), '\0') == std::end(host_name)) {
    return LookupFailure{LookupStep::ReadHostName, {}, std::strerror(ENAMETOOLONG)};
  }

  // gethostbyname keeps the name service's order (for files, the order of /etc/hosts), as the
  // Windows lookup does; getaddrinfo would re-sort the addresses by its own preferences.
  const hostent* entry = gethostbyname(host_name);
  if (entry == nullptr) {
    // The resolver's own allocations failing is exhausted memory, not an unknown name.
    if (h_errno == NETDB_INTERNAL && errno == ENOMEM) throw std::bad_alloc();
    // The name service gives its own reason, or leaves it to errno, which it has just set (a
    // hosts file that cannot be read, for one).
    const char* reason = h_errno > 0 ? hstrerror(h_errno)
                         : errno != 0 ? std::strerror(errno)
                                      : "no answer from the name service";
    return LookupFailure{LookupStep::Resolve, host_name, reason};
  }
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    return LookupFailure{LookupStep::FindAddress, host_name, {}};
  }

  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, entry->h_addr_list[0], text, sizeof text);
  return std::string(text);
}

}  // namespace tarmiq
