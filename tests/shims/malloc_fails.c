/* Preloaded into tarmiq: counts every allocation the process makes through malloc, calloc and
   realloc, and fails allocation TQ_FAIL_AT (TQ_FAIL_AFTER=1: that one and all after it) with
   ENOMEM. Writes to the file TQ_ALLOCATIONS the number of allocations made, and whether the
   failed one came from the C library ("libc") or elsewhere ("program"). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);

static long count, fail_at = -1, failed_from_libc = -1;
static int fail_after, started;

static void Start(void) {
  const char* at = getenv("TQ_FAIL_AT");
  const char* after = getenv("TQ_FAIL_AFTER");
  fail_at = at != NULL ? atol(at) : 0;
  fail_after = after != NULL && strcmp(after, "1") == 0;
  started = 1;
}

/* Records the count so far; called at every allocation, as the run may end by _exit. */
static void Record(void) {
  const char* path = getenv("TQ_ALLOCATIONS");
  if (path == NULL) return;
  int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (descriptor < 0) return;
  char line[64];
  int length = snprintf(line, sizeof line, "%ld %s\n", count,
                        failed_from_libc < 0 ? "none" : failed_from_libc ? "libc" : "program");
  if (write(descriptor, line, (size_t)length) < 0) {}
  close(descriptor);
}

static int Fails(const void* caller) {
  if (!started) Start();
  ++count;
  int fails = fail_at > 0 && (count == fail_at || (fail_after && count > fail_at));
  if (fails && failed_from_libc < 0) {
    Dl_info info;
    failed_from_libc = dladdr(caller, &info) != 0 && info.dli_fname != NULL &&
                       (strstr(info.dli_fname, "libc.so") != NULL || strstr(info.dli_fname, "ld-linux") != NULL ||
                        strstr(info.dli_fname, "libnss") != NULL);
  }
  Record();
  if (fails) errno = ENOMEM;
  return fails;
}

void* malloc(size_t size) {
  return Fails(__builtin_return_address(0)) ? NULL : __libc_malloc(size);
}

void* calloc(size_t count_, size_t size) {
  return Fails(__builtin_return_address(0)) ? NULL : __libc_calloc(count_, size);
}

void* realloc(void* memory, size_t size) {
  return Fails(__builtin_return_address(0)) ? NULL : __libc_realloc(memory, size);
}
