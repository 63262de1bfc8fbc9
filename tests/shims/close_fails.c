// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: closing standard output fails with EIO after the descriptor is closed,
   as NFS and FUSE report a lost write. */
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

int close(int descriptor) {
  long result = syscall(SYS_close, descriptor);
  if (descriptor == STDOUT_FILENO && result == 0) {
    errno = EIO;
    return -1;
  }
  return (int)result;
}
