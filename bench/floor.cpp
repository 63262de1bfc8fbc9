// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// The least a program can do to answer tarmiq's question and still end when the resolver does
// not: read the host name, resolve it on a thread of its own that the main thread waits for a
// minute at most on the monotonic clock, compare the first address with a prefix. Its cost is
// the floor a query is measured against.
// Usage: floor PREFIX; exit status 0 when the address begins with PREFIX, 2 when it failed.
#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "address/local_address.h"

namespace {

char name[128];
char address[INET_ADDRSTRLEN];
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t answered;
bool done = false;

void* Resolve(void*) {
  const hostent* entry = gethostbyname(name);
  pthread_mutex_lock(&lock);
  if (entry != nullptr && entry->h_addr_list[0] != nullptr) {
    inet_ntop(AF_INET, entry->h_addr_list[0], address, sizeof address);
  }
  done = true;
  pthread_cond_signal(&answered);
  pthread_mutex_unlock(&lock);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || gethostname(name, sizeof name) != 0) return 2;
  pthread_condattr_t clock;
  pthread_condattr_init(&clock);
  pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
  pthread_cond_init(&answered, &clock);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);  // as the program's lookup thread
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += tarmiq::kLookupDeadlineSeconds;
  pthread_t thread;
  if (pthread_create(&thread, &attributes, Resolve, nullptr) != 0) return 2;
  pthread_mutex_lock(&lock);
  int waited = 0;
  while (!done && waited == 0) waited = pthread_cond_timedwait(&answered, &lock, &deadline);
  if (!done) return 2;
  pthread_mutex_unlock(&lock);
  if (address[0] == '\0') return 2;
  return strncmp(address, argv[1], strlen(argv[1])) == 0 ? 0 : 1;
}
