#include "report/module.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

// The ELF header the linker places at the start of the program's image.
extern "C" [[gnu::visibility("hidden")]] const char __ehdr_start[];

namespace tarmiq {

std::string_view ModuleFileName() {
  static char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  std::string_view name;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    name = {path, static_cast<std::size_t>(length)};
    // The kernel marks a program file replaced or removed while it runs, as an upgrade does;
    // a file that is still there may be named so itself.
    struct stat status;
    if (constexpr std::string_view kDeleted = " (deleted)";
        name.ends_with(kDeleted) && stat("/proc/self/exe", &status) == 0 && status.st_nlink == 0) {
      name.remove_suffix(kDeleted.size());
    }
  } else {
    // No /proc, or a path longer than it gives: the name the program was started by.
    name = program_invocation_name;
  }
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  return name.empty() ? "tarmiq" : name;
}

std::uint32_t CodeOffset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(__ehdr_start));
}

}  // namespace tarmiq
