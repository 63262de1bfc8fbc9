#pragma once

#include <string>
#include <variant>

namespace tarmiq {

// The steps of the lookup that can fail.
enum class LookupStep { StartSockets, ReadHostName, Resolve, FindAddress };

// Why the lookup found no address: the step that failed, the host name where the step has
// one, and the system's reason (empty where the step says it all).
struct LookupFailure {
  LookupStep step;
  std::string host_name;
  std::string reason;
};

// The machine's first IPv4 address as dotted-decimal text, or why there is none.
using LookupResult = std::variant<std::string, LookupFailure>;

// Gives the first IPv4 address, in the resolver's own order, of the machine's host name, or
// the failed step; raises std::bad_alloc only when memory runs out.
LookupResult LookupLocalAddress();

}  // namespace tarmiq
