// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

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

}  // namespace

void RememberInvocationName(const char* name) { invocation_name = name; }

std::string_view ModuleFileName() {
  static char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string_view name;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path - 1) {
    path[length] = '\0';
    name = {path, static_cast<std::size_t>(length)};
    // The kernel marks a program file replaced or removed while it runs, as an upgrade does: no
    // file of that name is there (nor, maybe, its folder). A file that is there is named so
    // itself. (Under qemu-user, /proc/self/exe is the emulator, so the path is the only witness.)
    struct stat file;
    if (constexpr std::string_view kDeleted = " (deleted)";
        name.ends_with(kDeleted) && stat(path, &file) != 0) {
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
