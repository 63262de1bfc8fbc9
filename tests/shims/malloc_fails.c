// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: counts every allocation the process makes through malloc, calloc and
   realloc, and fails allocation TQ_FAIL_AT (TQ_FAIL_AFTER=1: that one and all after it) with
   ENOMEM. Writes to the file TQ_ALLOCATIONS the number of allocations made, whether the failed
   one came from the C library ("libc") or elsewhere ("program"), and, when the process crashes,
   where the crash happened, judged the same way ("none" when it did not crash). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);

static long count, fail_at = -1;
static const char* failed_in = "none";
static const char* crashed_in = "none";
static const char* aborted_by = NULL;
static int fail_after, started;

/* Gives "libc" for code of the C library, its loader or its name-service modules, else
   "program". */
static const char* Owner(const void* code) {
  Dl_info info;
  int libc = dladdr(code, &info) != 0 && info.dli_fname != NULL &&
             (strstr(info.dli_fname, "libc.so") != NULL || strstr(info.dli_fname, "ld-linux") != NULL ||
              strstr(info.dli_fname, "ld64.so") != NULL || strstr(info.dli_fname, "libnss") != NULL);
  return libc ? "libc" : "program";
}

/* Records the counts so far; called at every allocation, as the run may end by _exit. */
static void Record(void) {
  const char* path = getenv("TQ_ALLOCATIONS");
  if (path == NULL) return;
  int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (descriptor < 0) return;
  char line[64];
  int length = snprintf(line, sizeof line, "%ld %s %s\n", count, failed_in, crashed_in);
  if (write(descriptor, line, (size_t)length) < 0) {}
  close(descriptor);
}

/* The instruction that faulted, from the signal's context. */
static const void* FaultingCode(const ucontext_t* context) {
#if defined(__x86_64__)
  return (const void*)context->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
  return (const void*)context->uc_mcontext.pc;
#elif defined(__s390x__)
  return (const void*)context->uc_mcontext.psw.addr;
#else
  (void)context;
  return NULL;
#endif
}

/* Notes where the process crashed, then lets the signal end it as it would have. An abort is
   raised from inside the C library whoever asked for it: it is the C library's own unless a
   call to abort from elsewhere came first. */
static void Crashed(int signal_number, siginfo_t* info, void* context) {
  (void)info;
  if (signal_number == SIGABRT) {
    crashed_in = aborted_by != NULL ? aborted_by : "libc";
  } else {
    crashed_in = Owner(FaultingCode(context));
  }
  Record();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

static void Start(void) {
  const char* at = getenv("TQ_FAIL_AT");
  const char* after = getenv("TQ_FAIL_AFTER");
  fail_at = at != NULL ? atol(at) : 0;
  fail_after = after != NULL && strcmp(after, "1") == 0;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = Crashed;
  action.sa_flags = SA_SIGINFO;
  const int crashes[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};
  for (size_t index = 0; index < sizeof crashes / sizeof crashes[0]; ++index) sigaction(crashes[index], &action, NULL);
  started = 1;
}

static int Fails(const void* caller) {
  if (!started) Start();
  ++count;
  int fails = fail_at > 0 && (count == fail_at || (fail_after && count > fail_at));
  if (fails && strcmp(failed_in, "none") == 0) failed_in = Owner(caller);
  Record();
  if (fails) errno = ENOMEM;
  return fails;
}

/* A call to abort from outside the C library (the C library's own calls stay inside it). */
void abort(void) {
  aborted_by = Owner(__builtin_return_address(0));
  void (*next)(void) = (void (*)(void))dlsym(RTLD_NEXT, "abort");
  next();
  _exit(134);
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
