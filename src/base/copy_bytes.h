#pragma once

#include <cstddef>

namespace tarmiq {

// Copies count bytes, for the short texts of a run (an address component, a line of output),
// without the C library: its copy would cost more to bind at its first call than a run spends
// copying. Inline, as most copies are of a few bytes, for which a call would cost more than the
// copy. Written without a byte loop, which the compiler would turn back into a call to memcpy.
inline void CopyBytes(char* to, const char* from, std::size_t count) {
  for (; count >= 16; count -= 16, to += 16, from += 16) __builtin_memcpy(to, from, 16);
  if (count & 8) {
    __builtin_memcpy(to, from, 8);
    to += 8;
    from += 8;
  }
  if (count & 4) {
    __builtin_memcpy(to, from, 4);
    to += 4;
    from += 4;
  }
  if (count & 2) {
    __builtin_memcpy(to, from, 2);
    to += 2;
    from += 2;
  }
  if (count & 1) *to = *from;
}

}  // namespace tarmiq
