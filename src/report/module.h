#pragma once

#include <cstdint>
#include <string_view>

namespace tarmiq {

// Gives the file name of the program's own executable, without its directory; never fails.
std::string_view ModuleFileName();

// Gives the offset of a code address from the start of the program's image, cut to 32 bits.
std::uint32_t CodeOffset(const void* address);

}  // namespace tarmiq
