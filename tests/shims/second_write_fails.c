// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: the first write to standard output succeeds, every later one fails
   with ENOSPC, as a disk that fills up between two writes. */
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

static int writes;

ssize_t write(int descriptor, const void* bytes, size_t count) {
  if (descriptor == STDOUT_FILENO && ++writes > 1) {
    errno = ENOSPC;
    return -1;
  }
  return syscall(SYS_write, descriptor, bytes, count);
}
