#include "report/module.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

// The ELF header the linker places at the start of the program's image.
extern "C" [[gnu::visibility("hidden")]] const char __ehdr_start[];

namespace tarmiq {
namespace {

const char* invocation_name = nullptr;

// Gives whether path names the very file the process runs.
bool IsRunningFile(const char* path) {
  struct stat file;
  struct stat running;
  return stat(path, &file) == 0 && stat("/proc/self/exe", &running) == 0 &&
         file.st_dev == running.st_dev && file.st_ino == running.st_ino;
}

}  // namespace

void RememberInvocationName(const char* name) { invocation_name = name; }

std::string_view ModuleFileName() {
  static char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string_view name;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path - 1) {
    path[length] = '\0';
    name = {path, static_cast<std::size_t>(length)};
    // The kernel marks a program file replaced or removed while it runs, as an upgrade does; a
    // file of that name that is still there may be named so itself, or may be another file.
    if (constexpr std::string_view kDeleted = " (deleted)";
        name.ends_with(kDeleted) && !IsRunningFile(path)) {
      name.remove_suffix(kDeleted.size());
    }
  } else if (invocation_name != nullptr) {
    // No /proc, or a path longer than it gives: the name the program was started by.
    name = invocation_name;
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
