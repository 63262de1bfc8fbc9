// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// Escaping a name from outside into a report: whatever the bytes and the room, the output fits
// the room; no byte that could break the report (a control character, a backslash or double
// quote not part of an escape, a character the encoding does not show) stands raw in it; and
// undoing the escapes gives the name back, or, when the output ends in the shortening mark, a
// start of it. Both encodings are checked: UTF-8, and a double-byte ANSI code page (932), where a
// character is never cut between its two bytes.
//
// Input: a byte giving the room, then the name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "report/characters.h"
#include "report/failure.h"
#include "testing/code_page_932.h"

namespace {

using tarmiq::CodePage932Character;
using tarmiq::IsCodePage932LeadByte;
using tarmiq::IsCodePage932TrailByte;

// How long the raw character at the start of text may be, by the encoding's own rules and not
// the program's reader: 0 when it must not stand raw. UTF-8: a valid sequence, shortest form,
// no surrogate, at most U+10FFFF, none of the C0 and C1 controls, DEL, U+2028, U+2029 and the
// bidirectional controls.
std::size_t RawUtf8(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return first < 32 || first == 127 || first == '"' ? 0 : 1;
  const std::size_t length = first >= 0xF8 ? 0 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (length == 0 || length > text.size()) return 0;
  std::uint32_t point = first & (0x7Fu >> length);
  for (std::size_t index = 1; index < length; ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if ((byte & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte & 0x3Fu);
  }
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  if (point <= 0x9F || point == 0x2028 || point == 0x2029) return 0;
  // The bidirectional controls.
  if (point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
      (point >= 0x2066 && point <= 0x2069)) {
    return 0;
  }
  return length;
}

// Code page 932: a lead byte and a trail byte the code page defines after it; a lead byte
// without one must not stand raw, as a reader would pair it with the next byte of the report;
// or one byte that is no control character and no double quote.
std::size_t RawCodePage932(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (IsCodePage932LeadByte(first)) {
    return text.size() >= 2 && IsCodePage932TrailByte(static_cast<unsigned char>(text[1])) ? 2 : 0;
  }
  return first < 32 || first == 127 || first == '"' ? 0 : 1;
}

using RawReader = std::size_t (*)(std::string_view text);

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Undoes the escapes of written; gives nothing when an escape is malformed or a raw character
// should have been escaped.
std::optional<std::string> Unescape(std::string_view written, RawReader raw) {
  std::string name;
  while (!written.empty()) {
    if (written[0] != '\\') {
      const std::size_t length = raw(written);
      if (length == 0) return std::nullopt;
      name.append(written.substr(0, length));
      written.remove_prefix(length);
      continue;
    }
    if (written.size() < 2) return std::nullopt;
    switch (written[1]) {
      case 'r': name += '\r'; break;
      case 'n': name += '\n'; break;
      case 't': name += '\t'; break;
      case '\\': name += '\\'; break;
      case '"': name += '"'; break;
      case 'x': {
        if (written.size() < 4 || HexValue(written[2]) < 0 || HexValue(written[3]) < 0) return std::nullopt;
        name += static_cast<char>(HexValue(written[2]) * 16 + HexValue(written[3]));
        written.remove_prefix(2);
        break;
      }
      default: return std::nullopt;
    }
    written.remove_prefix(2);
  }
  return name;
}

void Check(std::string_view name, std::size_t room, tarmiq::CharacterReader read, RawReader raw) {
  std::string whole(4 * 4 * name.size() + 3, '\0');
  whole.resize(tarmiq::WriteEscaped(name, whole.data(), whole.size(), read));
  std::string written(room, '\0');
  written.resize(tarmiq::WriteEscaped(name, written.data(), room, read));
  FUZZ_CHECK(written.size() <= room);
  if (whole.size() <= room) {
    FUZZ_CHECK(written == whole);
    const std::optional<std::string> undone = Unescape(written, raw);
    FUZZ_CHECK(undone && *undone == name);
    return;
  }
  // Shortened: the mark, or as much of it as there is room for, ends the output.
  const std::size_t mark = std::min<std::size_t>(room, 3);
  FUZZ_CHECK(std::string_view(written).substr(written.size() - mark) == std::string(mark, '.'));
  const std::optional<std::string> undone = Unescape(std::string_view(written).substr(0, written.size() - mark), raw);
  FUZZ_CHECK(undone && name.starts_with(*undone));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t room = data[0];
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);
  Check(name, room, tarmiq::Utf8Character, RawUtf8);
  Check(name, room, CodePage932Character, RawCodePage932);
  return 0;
}
