// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "output/error_number.h"

#include <cerrno>

namespace tarmiq {

int WindowsErrorNumber(int posix_errno) {
  switch (posix_errno) {
    case ENOENT: return 2;         // ERROR_FILE_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;         // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EISDIR: return 5;         // ERROR_ACCESS_DENIED
    case EBADF: return 6;          // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;         // ERROR_NOT_ENOUGH_MEMORY
    case EROFS: return 19;         // ERROR_WRITE_PROTECT
    case ENXIO:
    case ENODEV: return 21;        // ERROR_NOT_READY
    case EIO: return 29;           // ERROR_WRITE_FAULT
    case EINVAL: return 87;        // ERROR_INVALID_PARAMETER
    case ENOSPC: return 112;       // ERROR_DISK_FULL
    case EFBIG: return 223;        // ERROR_FILE_TOO_LARGE
    case EPIPE: return 232;        // ERROR_NO_DATA: the pipe is being closed
    case EFAULT: return 487;       // ERROR_INVALID_ADDRESS
    case EDQUOT: return 1295;      // ERROR_DISK_QUOTA_EXCEEDED
    case EINTR: return 10004;      // WSAEINTR
    case EAGAIN: return 10035;     // WSAEWOULDBLOCK
    case EDESTADDRREQ: return 10039;  // WSAEDESTADDRREQ
    case EMSGSIZE: return 10040;   // WSAEMSGSIZE
    case ENETDOWN: return 10050;   // WSAENETDOWN
    case ENETUNREACH: return 10051;  // WSAENETUNREACH
    case ECONNABORTED: return 10053;  // WSAECONNABORTED
    case ECONNRESET: return 10054;  // WSAECONNRESET
    case ENOBUFS: return 10055;    // WSAENOBUFS
    case ENOTCONN: return 10057;   // WSAENOTCONN
    case ETIMEDOUT: return 10060;  // WSAETIMEDOUT
    case ECONNREFUSED: return 10061;  // WSAECONNREFUSED
    case EHOSTUNREACH: return 10065;  // WSAEHOSTUNREACH
    default: return 0x20000000 | posix_errno;
  }
}

}  // namespace tarmiq
