// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "address/local_address.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "address/lookup_failure.h"

namespace tarmiq {
namespace {

// The lookup's thread's stack, whatever stack limit the caller set: ten times what the name
// service's DNS path takes (about 20 KiB), reserved, and touched only where it is used.
constexpr std::size_t kResolverStack = 256 * 1024;

// What the lookup's thread is asked and what it finds. Static, not on a frame: a thread left
// behind at the deadline may go on writing here while the run ends, and nothing reads it then.
struct Query {
  char host_name[128];
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t answered;  // on the monotonic clock
  bool done = false;
  LookupOutcome outcome;
};
Query query;

struct Free {
  void operator()(char* memory) const { std::free(memory); }
};

// Asks the name service for host_name's first IPv4 address. Allocates with malloc, and gives
// exhausted memory as a value: it runs on the lookup's thread, which must not end the run.
LookupOutcome Ask(const char* host_name) {
  // The reentrant form of gethostbyname: the same name service, in its own order (for files,
  // the order of /etc/hosts), as the Windows lookup gives it; getaddrinfo would re-sort the
  // addresses by its own preferences. It answers into a buffer of the program's and gives its
  // failure as a value: no lock, no allocation behind the call, no errno to clear.
  hostent host;
  hostent* entry = nullptr;
  int host_error = 0;
  // Every call that finds the buffer too small sends the whole question again. The first buffer
  // holds an answer of 64 addresses and 64 aliases of the longest names DNS allows (about 18
  // KiB), and 2,000 addresses. It is static, as the lookup runs once: only the pages the resolver
  // writes are ever touched, where a frame that size would be probed page by page.
  static char first_buffer[32 * 1024];
  std::unique_ptr<char, Free> allocated;
  char* buffer = first_buffer;
  std::size_t size = sizeof first_buffer;
  int error = 0;
  const void* position = nullptr;
  // A 64-bit size cannot grow past its end before memory does.
  static_assert(sizeof size >= 8, "the buffer's size must not outgrow its type before memory ends");
  for (;;) {
    position = CodePosition();
    error = gethostbyname_r(host_name, &host, buffer, size, &entry, &host_error);
    // A host listed with more names and addresses than the buffer holds: try again, four
    // times larger, for as long as memory lasts.
    if (error != ERANGE) break;
    size *= 4;
    allocated.reset(static_cast<char*>(std::malloc(size)));
    if (allocated == nullptr) return OutOfMemory(CodePosition());
    buffer = allocated.get();
  }
  if (entry == nullptr) {
    // The resolver's own allocations failing is exhausted memory, not an unknown name. A source
    // that ran out and was passed over for the next leaves no sign of it: the next source's
    // failure overwrites errno too.
    if (error == ENOMEM) return OutOfMemory(position);
    // DNS says the name exists without an IPv4 address (NO_DATA); a hosts file does not tell
    // such a name from an unknown one (HOST_NOT_FOUND for both).
    if (host_error == NO_DATA) return NoIPv4Address(host_name, position);
    // The name service gives its own reason, or leaves it to the error number (a hosts file
    // that cannot be read, for one).
    const char* reason = host_error > 0 ? hstrerror(host_error)
                         : error != 0   ? std::strerror(error)
                                        : "no answer from the name service";
    return CannotResolve(host_name, reason, position);
  }
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    return NoIPv4Address(host_name, CodePosition());
  }
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, entry->h_addr_list[0], text, sizeof text);
  return AddressText(text);
}

// The lookup's thread: hands what it found to the waiting thread.
void* Resolve(void*) {
  const LookupOutcome outcome = Ask(query.host_name);
  pthread_mutex_lock(&query.lock);
  query.outcome = outcome;
  query.done = true;
  pthread_cond_signal(&query.answered);
  pthread_mutex_unlock(&query.lock);
  return nullptr;
}

// Starts the lookup's thread into thread. Gives 0 or the error number of pthread_create (EAGAIN:
// no memory for its stack, or the caller's process limit reached). Calls that cannot fail with
// these arguments are not checked.
int StartResolver(pthread_t* thread) {
  pthread_condattr_t clock;
  pthread_condattr_init(&clock);
  pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
  pthread_cond_init(&query.answered, &clock);
  pthread_condattr_destroy(&clock);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kResolverStack);
  const int error = pthread_create(thread, &attributes, Resolve, nullptr);
  pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace

LookupOutcome FindLocalAddress() {
  if (gethostname(query.host_name, sizeof query.host_name) != 0) {
    return CannotReadHostName(CodePosition()).Append(std::strerror(errno));
  }
  // A name that fills the buffer may have been cut without its terminating NUL.
  if (std::ranges::find(query.host_name, '\0') == std::end(query.host_name)) {
    return CannotReadHostName(CodePosition()).Append(std::strerror(ENAMETOOLONG));
  }

  // The deadline counts from before the thread starts, on the clock that neither a change of
  // the system's time nor a stop of the process (SIGSTOP, then SIGCONT) sets back.
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += kLookupDeadlineSeconds;
  pthread_t thread;
  if (StartResolver(&thread) != 0) {
    // The thread only keeps the deadline; the lookup does not need it. Without memory for its
    // stack, or at the caller's task limit, the lookup runs here, and waits as long as the
    // resolver does.
    return Ask(query.host_name);
  }
  pthread_mutex_lock(&query.lock);
  // Woken early (spuriously, or by the answer), the wait goes on; any error of the wait ends it
  // as the time-out does, never a loop that spins.
  int waited = 0;
  while (!query.done && waited == 0) {
    waited = pthread_cond_timedwait(&query.answered, &query.lock, &deadline);
  }
  // An answer that came with the time-out still counts.
  const bool answered = query.done;
  const LookupOutcome outcome = answered ? query.outcome : NoAnswerInTime(query.host_name, CodePosition());
  pthread_mutex_unlock(&query.lock);
  // A thread that has answered is ending, and is joined: the run must not end while the C library
  // still frees that thread's resolver state. One still asking at the deadline is left to the
  // process's end.
  if (answered) {
    pthread_join(thread, nullptr);
  } else {
    pthread_detach(thread);
  }
  return outcome;
}

}  // namespace tarmiq
