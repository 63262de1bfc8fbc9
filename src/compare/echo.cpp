#include "compare/echo.h"

#include <array>

namespace tarmiq {

std::optional<std::string> NetworkAddressEcho(std::string_view mask_arg,
                                              const PartList& address_parts,
                                              std::string_view local_address) {
  if (mask_arg == "255.255.255.255") return std::string(local_address);

  static constexpr std::array<std::string_view, 3> kMasks = {"255.0.0.0", "255.255.0.0",
                                                             "255.255.255.0"};
  static constexpr std::array<std::string_view, 3> kHostParts = {".0.0.0", ".0.0", ".0"};
  for (std::size_t kept = 1; kept <= kMasks.size(); ++kept) {
    if (mask_arg != kMasks[kept - 1]) continue;
    std::string line;
    for (std::size_t index = 0; index < kept; ++index) {
      if (index != 0) line.push_back('.');
      // A local address always has four components; a shorter list would only leave a gap.
      if (index < address_parts.size()) line.append(address_parts[index]);
    }
    return line.append(kHostParts[kept - 1]);
  }
  return std::nullopt;
}

}  // namespace tarmiq
