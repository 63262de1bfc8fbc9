// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: standard output takes nothing and reports no error, as a faulty
   driver or FUSE file system can. */
#include <sys/syscall.h>
#include <unistd.h>

ssize_t write(int descriptor, const void* bytes, size_t count) {
  if (descriptor == STDOUT_FILENO) return 0;
  return syscall(SYS_write, descriptor, bytes, count);
}
