#include "frontend/error_number.h"

#include <cerrno>

namespace tarmiq {

int WindowsErrorNumber(int posix_errno) {
  switch (posix_errno) {
    case ENOENT: return 2;     // ERROR_FILE_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;     // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM: return 5;      // ERROR_ACCESS_DENIED
    case EBADF: return 6;      // ERROR_INVALID_HANDLE
    case EIO: return 29;       // ERROR_WRITE_FAULT
    case ENOSPC: return 112;   // ERROR_DISK_FULL
    case EPIPE: return 232;    // ERROR_NO_DATA: the pipe is being closed
    default: return 0x20000000 | posix_errno;
  }
}

}  // namespace tarmiq
