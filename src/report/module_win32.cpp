#include "report/module.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

// The image header the linker places at the start of the program's image.
extern "C" const IMAGE_DOS_HEADER __ImageBase;

namespace tarmiq {

std::string_view ModuleFileName() {
  // Room for the longest path Windows knows, not only MAX_PATH: a longer one would be cut
  // before its file name.
  static char path[32768];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "TARMIQ.EXE";
  std::string_view name(path, length);
  if (const std::size_t separator = name.find_last_of("\\/"); separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  }
  return name;
}

std::uint32_t CodeOffset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

}  // namespace tarmiq
