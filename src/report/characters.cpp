// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/characters.h"

namespace tarmiq {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Character Utf8Character(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return {1, true};
  // The sequence's length by its first byte, and the range its second byte must lie in, which
  // rules out overlong forms, surrogates and code points past U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length) return {1, false};
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return {1, false};
  for (std::size_t index = 2; index < length; ++index) {
    if (!IsContinuation(static_cast<unsigned char>(text[index]))) return {1, false};
  }
  const bool c1_control = first == 0xC2 && second <= 0x9F;
  const auto third = length >= 3 ? static_cast<unsigned char>(text[2]) : 0;
  // U+2028 and U+2029, which a Unicode-aware reader takes for line breaks; and the bidirectional
  // controls, which make a terminal or log viewer show the line's bytes in another order: U+061C,
  // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
  const bool reorders = (first == 0xD8 && second == 0x9C) ||
                        (first == 0xE2 && second == 0x80 &&
                         (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE))) ||
                        (first == 0xE2 && second == 0x81 && third >= 0xA6 && third <= 0xA9);
  return {length, !c1_control && !reorders};
}

Character AnsiCharacter(std::string_view text, bool (*is_lead_byte)(unsigned char byte),
                        bool (*is_trail_byte)(unsigned char byte)) {
  if (!is_lead_byte(static_cast<unsigned char>(text[0]))) return {1, true};
  if (text.size() >= 2 && is_trail_byte(static_cast<unsigned char>(text[1]))) return {2, true};
  return {1, false};
}

bool IsTrailByte(unsigned code_page, unsigned char byte) {
  const auto in = [byte](unsigned char low, unsigned char high) { return byte >= low && byte <= high; };
  switch (code_page) {
    case 932: return in(0x40, 0x7E) || in(0x80, 0xFC);
    case 936: return in(0x40, 0x7E) || in(0x80, 0xFE);
    case 949: return in(0x41, 0x5A) || in(0x61, 0x7A) || in(0x81, 0xFE);
    case 950: return in(0x40, 0x7E) || in(0xA1, 0xFE);
    default: return in(0x40, 0x7E) || in(0x80, 0xFE);
  }
}

std::string_view FileNameOf(std::string_view path, CharacterReader read) {
  std::string_view name = path;
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t length = read(rest).length;
    const bool separator = length == 1 && (rest[0] == '/' || rest[0] == '\\');
    rest.remove_prefix(length);
    if (separator) name = rest;
  }
  return name;
}

}  // namespace tarmiq
