// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "address/local_address.h"
#include "frontend/program.h"
#include "output/standard_streams.h"
#include "report/module.h"

namespace {

// A standard descriptor closed at start would be the number the next file or socket the program
// opens takes: the resolver's socket would become standard output. Each is held by /dev/null
// opened for reading only, so that a write to it fails as a write to a closed descriptor does
// (EBADF) and the report still goes to standard error. Without /dev/null it stays closed.
void HoldClosedStandardDescriptors() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
  }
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
  // Exhausted memory, anywhere in the run, and a lookup past its deadline end it through the
  // same delivery as every run.
  tarmiq::EndRunsThrough(output, tarmiq::StandardError());
  // A process may be started with no arguments at all, not even its own name.
  const auto count = static_cast<std::size_t>(argc > 1 ? argc - 1 : 0);
  const auto lookup = [] { return tarmiq::LookupLocalAddress(tarmiq::EndRun); };
  return tarmiq::RunTarmiq(tarmiq::StripQuotes({argv + 1, count}), lookup, output,
                           tarmiq::StandardError());
}
