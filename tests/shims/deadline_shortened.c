// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: each alarm it sets is written, in seconds, to the file TQ_ALARMS, and
   one of more than TQ_DEADLINE seconds is set to TQ_DEADLINE seconds, so that a test sees the
   deadline the program asks for without waiting for all of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

unsigned alarm(unsigned seconds) {
  unsigned (*real)(unsigned) = (unsigned (*)(unsigned))dlsym(RTLD_NEXT, "alarm");
  const char* log = getenv("TQ_ALARMS");
  const char* deadline = getenv("TQ_DEADLINE");
  FILE* file = log != NULL ? fopen(log, "a") : NULL;
  if (file != NULL) {
    fprintf(file, "%u\n", seconds);
    fclose(file);
  }
  const unsigned shortened = deadline != NULL ? (unsigned)atoi(deadline) : seconds;
  return real(seconds > shortened ? shortened : seconds);
}
