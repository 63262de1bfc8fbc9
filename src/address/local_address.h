#pragma once

#include <string>
#include <string_view>

namespace tarmiq {

// Gives the first IPv4 address, in the resolver's own order, of the machine's host name as
// dotted-decimal text; raises EHostLookupError naming the step that failed.
std::string LookupLocalAddress();

// The steps of the lookup that can fail.
enum class LookupStep { StartSockets, ReadHostName, Resolve, FindAddress };

// Raises EHostLookupError at the caller's position, with a message naming step, host_name
// (where the step has one) and the system's reason for the failure.
[[noreturn]] void RaiseLookupFailure(LookupStep step, std::string_view host_name,
                                     std::string_view reason);

}  // namespace tarmiq
