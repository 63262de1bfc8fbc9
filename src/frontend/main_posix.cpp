#include <signal.h>

#include "address/local_address.h"
#include "frontend/program.h"
#include "frontend/system.h"

int main(int argc, char** argv) {
  // A closed pipe must come back as a write error to report, not end the process silently.
  signal(SIGPIPE, SIG_IGN);
  const auto read_arguments = [argc, argv] {
    return tarmiq::StripQuotes({argv + 1, static_cast<std::size_t>(argc - 1)});
  };
  return tarmiq::RunTarmiq(read_arguments, tarmiq::LookupLocalAddress, tarmiq::StandardOutput(),
                           tarmiq::StandardError());
}
