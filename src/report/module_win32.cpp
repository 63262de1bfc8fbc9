// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/module.h"

#include "report/characters.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>

// The image header the linker places at the start of the program's image.
extern "C" const IMAGE_DOS_HEADER __ImageBase;

namespace tarmiq {

// Windows always knows the program's file.
void RememberInvocationName(const char*) {}

std::string_view ModuleFileName() {
  // The path gets room for the longest Windows knows, not only MAX_PATH, as a longer one would
  // be cut before its file name; on the stack, as a static buffer that size would weigh on the
  // file. Only the file name is kept: at most 255 characters, two bytes each in a DBCS code page.
  char path[32768];
  static char file_name[512];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "TARMIQ.EXE";
  // The path is in the ANSI code page, where a double-byte character's second byte may be
  // 0x5C: the last separator is found character by character.
  const std::string_view name = FileNameOf({path, length});
  const std::size_t kept = std::min(name.size(), sizeof file_name);
  std::copy_n(name.data(), kept, file_name);
  return {file_name, kept};
}

std::uint32_t CodeOffset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

}  // namespace tarmiq
