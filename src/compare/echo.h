#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compare/split_text.h"

namespace tarmiq {

// Gives the line that echoes local_address with its host part zeroed for mask_arg, one of
// "255.0.0.0", "255.255.0.0", "255.255.255.0" and "255.255.255.255" compared exactly, taking
// the components from address_parts; gives nothing for any other mask and never fails.
std::optional<std::string> NetworkAddressEcho(std::string_view mask_arg,
                                              const PartList& address_parts,
                                              std::string_view local_address);

}  // namespace tarmiq
