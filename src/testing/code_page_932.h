// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <string_view>

#include "report/characters.h"

namespace tarmiq {

// Code page 932 (Japanese), a double-byte ANSI code page whose characters' second byte may be
// 0x5C: for tests of the Windows reading of names on any machine.
inline bool IsCodePage932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

// The trail bytes code page 932 defines, written out here apart from the program's table, for
// the escaping fuzzer's own reading.
inline bool IsCodePage932TrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Read as the Windows program reads its ANSI code page when that is 932.
inline Character CodePage932Character(std::string_view text) {
  return AnsiCharacter(text, IsCodePage932LeadByte, [](unsigned char byte) { return IsTrailByte(932, byte); });
}

}  // namespace tarmiq
