#include "base/copy_bytes.h"

namespace tarmiq {

// Written without a byte loop, which the compiler would turn back into a call to memcpy.
void CopyBytes(char* to, const char* from, std::size_t count) {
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
