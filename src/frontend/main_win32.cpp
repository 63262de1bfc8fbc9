#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "address/local_address.h"
#include "frontend/program.h"
#include "frontend/system.h"

// The whole command line is cut here, by the program's own rules; the C runtime's argv has
// backslash rules of its own.
int main() {
  const auto read_arguments = [] { return tarmiq::SplitCommandLine(GetCommandLineA()); };
  return tarmiq::RunTarmiq(read_arguments, tarmiq::LookupLocalAddress, tarmiq::StandardOutput(),
                           tarmiq::StandardError());
}
