// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include <signal.h>

#include "address/local_address.h"
#include "frontend/program.h"
#include "output/standard_streams.h"
#include "report/module.h"

int main(int argc, char** argv) {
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
