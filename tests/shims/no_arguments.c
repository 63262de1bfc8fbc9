// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: the program named by TQ_PROGRAM starts with argc 0 and argv holding
   only its terminating null pointer, as older kernels and other systems deliver
   execve(path, {NULL}, env). Other programs on the way (valgrind's launcher) keep theirs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

typedef int (*Main)(int, char**, char**);
typedef int (*StartMain)(Main, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

int __libc_start_main(Main main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  StartMain start = (StartMain)dlsym(RTLD_NEXT, "__libc_start_main");
  const char* program = getenv("TQ_PROGRAM");
  if (program != NULL && argc > 0 && strcmp(argv[0], program) == 0) {
    argv += argc;
    argc = 0;
  }
  return start(main, argc, argv, init, fini, rtld_fini, stack_end);
}
