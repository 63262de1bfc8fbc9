#pragma once

#include <cstddef>

namespace tarmiq {

// Copies count bytes, for the short texts of a run (an address component, a line of output),
// without the C library: its copy would cost more to bind at its first call than a run spends
// copying.
void CopyBytes(char* to, const char* from, std::size_t count);

}  // namespace tarmiq
