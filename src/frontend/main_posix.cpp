// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "address/local_address.h"
#include "frontend/program.h"
#include "output/standard_streams.h"
#include "report/module.h"

namespace {

// A standard descriptor closed at start would be the number the next file or socket the program
// opens takes: the resolver's socket would become standard output. Each is held by a descriptor
// opened for reading only, so that a write to it fails as a write to a closed descriptor does
// (EBADF) and the report still goes to standard error: /dev/null, or, in a root without it (a
// chroot, a minimal container), the root folder. poll, asked for no events, marks a closed one
// POLLNVAL and touches none; open gives the lowest free number, so the first that is not a
// standard one shows that all three are taken, and is closed again. Where neither can be opened
// (no descriptor free under the caller's limit), no socket can be opened in their place either.
int OpenHolder() {
  const int descriptor = open("/dev/null", O_RDONLY);
  return descriptor >= 0 ? descriptor : open("/", O_RDONLY | O_DIRECTORY);
}

void HoldClosedStandardDescriptors() {
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (poll(standard, 3, 0) == 0) return;
  int descriptor;
  while ((descriptor = OpenHolder()) >= 0 && descriptor <= STDERR_FILENO) {
  }
  if (descriptor > STDERR_FILENO) close(descriptor);
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  // A closed pipe or a file-size limit must come back as a write error to report, not end the
  // process silently.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  tarmiq::RememberInvocationName(argc > 0 ? argv[0] : nullptr);
  tarmiq::LineOutput output(tarmiq::StandardOutput());
  // Exhausted memory, anywhere in the run, ends it through the same delivery as every run.
  tarmiq::EndRunsThrough(output, tarmiq::StandardError());
  // A process may be started with no arguments at all, not even its own name.
  const auto count = static_cast<std::size_t>(argc > 1 ? argc - 1 : 0);
  return tarmiq::RunAndDeliver(tarmiq::StripQuotes({argv + 1, count}), tarmiq::FindLocalAddress, output,
                           tarmiq::StandardError());
}
