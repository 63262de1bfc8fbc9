// The Windows command-line cutter on any line: no argument is empty or holds a quote, and
// quoting every argument and cutting again gives the same arguments.

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "frontend/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const tarmiq::ArgumentList arguments = tarmiq::SplitCommandLine(line);
  std::string requoted = "TARMIQ.EXE";
  for (const std::string& argument : arguments) {
    FUZZ_CHECK(!argument.empty());
    FUZZ_CHECK(argument.find('"') == std::string::npos);
    FUZZ_CHECK(argument.find('\0') == std::string::npos);
    requoted += " \"" + argument + "\"";
  }
  FUZZ_CHECK(tarmiq::SplitCommandLine(requoted) == arguments);
  return 0;
}
