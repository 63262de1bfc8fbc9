// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <string_view>

namespace tarmiq {

// One character at the start of a name from outside (a host name, a file name): its length in
// bytes, and whether a report shows it as it is; otherwise each of its bytes is escaped.
struct Character {
  std::size_t length;
  bool shown;
};

// Reads the character text starts with; text is not empty.
using CharacterReader = Character (*)(std::string_view text);

// A character of UTF-8, as POSIX names are: a valid sequence is one character, shown unless it
// is a C1 control (U+0080 to U+009F), a line or paragraph separator (U+2028, U+2029), which
// a Unicode-aware reader takes for line breaks, or a bidirectional control (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069), which reorders how the line shows; each byte of
// an invalid sequence is a character of its own, not shown.
Character Utf8Character(std::string_view text);

// A character of a Windows ANSI code page: a lead byte, as is_lead_byte tells, and a byte after
// it that is_trail_byte allows are one character (a double-byte code page's trail byte may be
// 0x5C, "\"), shown. A lead byte without such a byte after it (a control character, a double
// quote, the end of the text) is a character of its own, not shown, so that a reader's code
// page cannot pair it with what follows; every other byte is a character, shown.
Character AnsiCharacter(std::string_view text, bool (*is_lead_byte)(unsigned char byte),
                        bool (*is_trail_byte)(unsigned char byte));

// Whether byte may follow a lead byte in the double-byte ANSI code page code_page: the trail
// bytes of code pages 932 (Japanese), 936 (Simplified Chinese), 949 (Korean) and 950
// (Traditional Chinese) as each defines them; for another, 0x40 to 0xFE but 0x7F. None is a
// control character or a double quote.
bool IsTrailByte(unsigned code_page, unsigned char byte);

// Reads a character of the names this platform gives: UTF-8 on POSIX, the ANSI code page
// (GetModuleFileNameA, gethostname) on Windows.
Character PlatformCharacter(std::string_view text);

// Gives the last part of path, after its last "/" or "\" that is a character of its own (not
// the trail byte of a double-byte character).
std::string_view FileNameOf(std::string_view path, CharacterReader read = PlatformCharacter);

}  // namespace tarmiq
