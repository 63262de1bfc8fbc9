// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: each timed wait it makes is written to the file TQ_WAITS as the clock
   its deadline is on ("monotonic", "realtime" or "other") and its seconds from now, and every
   deadline more than TQ_DEADLINE seconds after the first wait began is moved to that time, so
   that a test sees the deadline the program asks for without waiting for all of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Seconds(const struct timespec* time) { return (double)time->tv_sec + time->tv_nsec / 1e9; }

static double Now(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return Seconds(&now);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* deadline) {
  /* dlsym alone gives the condition variables of before glibc 2.3.2 where both are kept (x86_64's
     libpthread before 2.34), whose layout is not the program's: the version the program links
     against is asked for first. */
  typedef int (*Wait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
  Wait real = (Wait)dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2");
  if (real == NULL) real = (Wait)dlsym(RTLD_NEXT, "pthread_cond_timedwait");
  /* A deadline within a day of one clock's now is on that clock. */
  static clockid_t clock = -1;
  static double shortened = 0;
  const double at = Seconds(deadline);
  const double monotonic = Now(CLOCK_MONOTONIC), realtime = Now(CLOCK_REALTIME);
  if (clock == -1) {
    clock = at > monotonic && at - monotonic < 86400 ? CLOCK_MONOTONIC
            : at > realtime && at - realtime < 86400 ? CLOCK_REALTIME : -2;
    const char* limit = getenv("TQ_DEADLINE");
    shortened = (clock == CLOCK_REALTIME ? realtime : monotonic) + (limit != NULL ? atof(limit) : 1e9);
  }
  const double from_now = at - (clock == CLOCK_REALTIME ? realtime : monotonic);
  const char* log = getenv("TQ_WAITS");
  FILE* file = log != NULL ? fopen(log, "a") : NULL;
  if (file != NULL) {
    fprintf(file, "%s %.0f\n", clock == CLOCK_MONOTONIC ? "monotonic" : clock == CLOCK_REALTIME ? "realtime" : "other",
            from_now);
    fclose(file);
  }
  if (at <= shortened) return real(condition, mutex, deadline);
  struct timespec moved = {(time_t)shortened, (long)((shortened - (double)(time_t)shortened) * 1e9)};
  return real(condition, mutex, &moved);
}
