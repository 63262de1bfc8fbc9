// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/characters.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tarmiq {
namespace {

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

bool IsAnsiTrailByte(unsigned char byte) { return IsTrailByte(GetACP(), byte); }

}  // namespace

// GetModuleFileNameA and gethostname give names in the ANSI code page, which Windows 10 and later
// may be told to make UTF-8 (code page 65001): then they are read as UTF-8 is on POSIX.
Character PlatformCharacter(std::string_view text) {
  return GetACP() == CP_UTF8 ? Utf8Character(text) : AnsiCharacter(text, IsAnsiLeadByte, IsAnsiTrailByte);
}

}  // namespace tarmiq
