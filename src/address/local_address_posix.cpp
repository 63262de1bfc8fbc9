// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "address/local_address.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "address/lookup_failure.h"

namespace tarmiq {
namespace {

// The machine's host name. Static, as is everything the deadline's handler reads: nothing it
// reads lies in a frame that may have returned.
char host_name[128];
RunEnd deadline_end = nullptr;
const void* deadline_position = nullptr;

// SIGALRM's action while the lookup runs. Only the timer's own expiry ends the run: the kernel
// sends it with SI_KERNEL, a code that no other process can give a SIGALRM it sends (kill and
// sigqueue give SI_USER and SI_QUEUE); such a signal is passed over and the lookup goes on.
void EndAtDeadline(int, siginfo_t* info, void*) {
  if (info->si_code == SI_KERNEL) deadline_end(NoAnswerInTime(host_name, deadline_position));
}

// Ends the run through end_run when the lookup has not ended after kLookupDeadlineSeconds, from
// its making to its end; then SIGALRM's action and the signal mask are as they were. A SIGALRM
// pending before (a caller may have blocked one, and the mask is inherited) or after (the
// timer's, at the very end) is discarded: setting a pending signal's action to SIG_IGN discards
// it. Calls that cannot fail with these arguments are not checked.
class Deadline {
 public:
  Deadline(RunEnd end_run, const void* position) {
    sigemptyset(&alarm_only_);
    sigaddset(&alarm_only_, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm_only_, &previous_mask_);
    Ignore(&previous_action_);
    deadline_end = end_run;
    deadline_position = position;
    struct sigaction action = {};
    action.sa_sigaction = EndAtDeadline;
    // Restarted, the resolver's reads go on after a SIGALRM that is passed over.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    alarm(kLookupDeadlineSeconds);
    sigprocmask(SIG_UNBLOCK, &alarm_only_, nullptr);
  }

  ~Deadline() {
    sigprocmask(SIG_BLOCK, &alarm_only_, nullptr);
    alarm(0);
    Ignore(nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  // Discards a pending SIGALRM; gives the action before into previous, when asked.
  static void Ignore(struct sigaction* previous) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &ignore, previous);
  }

  sigset_t alarm_only_;
  sigset_t previous_mask_;
  struct sigaction previous_action_;
};

}  // namespace

LookupResult LookupLocalAddress(RunEnd end_run) {
  LookupResult result;
  if (gethostname(host_name, sizeof host_name) != 0) {
    result.failure = CannotReadHostName(CodePosition()).Append(std::strerror(errno));
    return result;
  }
  // A name that fills the buffer may have been cut without its terminating NUL.
  if (std::find(std::begin(host_name), std::end(host_name), '\0') == std::end(host_name)) {
    result.failure = CannotReadHostName(CodePosition()).Append(std::strerror(ENAMETOOLONG));
    return result;
  }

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
  std::unique_ptr<char[]> allocated;
  char* buffer = first_buffer;
  std::size_t size = sizeof first_buffer;
  int error = 0;
  const void* position = nullptr;
  // A 64-bit size cannot grow past its end before memory does.
  static_assert(sizeof size >= 8, "the buffer's size must not outgrow its type before memory ends");
  {
    const Deadline deadline(end_run, CodePosition());
    for (;;) {
      position = CodePosition();
      error = gethostbyname_r(host_name, &host, buffer, size, &entry, &host_error);
      // A host listed with more names and addresses than the buffer holds: try again, four
      // times larger, for as long as memory lasts; operator new ends the run when it does not.
      if (error != ERANGE) break;
      size *= 4;
      allocated.reset(new char[size]);
      buffer = allocated.get();
    }
  }
  if (entry == nullptr) {
    // The resolver's own allocations failing is exhausted memory, not an unknown name. A source
    // that ran out and was passed over for the next leaves no sign of it: the next source's
    // failure overwrites errno too.
    if (error == ENOMEM) {
      result.failure = OutOfMemory(position);
      return result;
    }
    // DNS says the name exists without an IPv4 address (NO_DATA); a hosts file does not tell
    // such a name from an unknown one (HOST_NOT_FOUND for both).
    if (host_error == NO_DATA) {
      result.failure = NoIPv4Address(host_name, position);
      return result;
    }
    // The name service gives its own reason, or leaves it to the error number (a hosts file
    // that cannot be read, for one).
    const char* reason = host_error > 0 ? hstrerror(host_error)
                         : error != 0   ? std::strerror(error)
                                        : "no answer from the name service";
    result.failure = CannotResolve(host_name, reason, position);
    return result;
  }
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
    result.failure = NoIPv4Address(host_name, CodePosition());
    return result;
  }
  inet_ntop(AF_INET, entry->h_addr_list[0], result.address.data(), result.address.size());
  return result;
}

}  // namespace tarmiq
