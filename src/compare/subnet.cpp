// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/subnet.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace tarmiq {
namespace {

// Accumulates the digits of kBase (10 or 16) from position until a character that is not one,
// or until the value already exceeds the base's guard before a digit; gives the value and
// whether the digits ran to the end of the text.
struct Digits {
  std::uint32_t value;
  bool reached_end;
};

template <unsigned kBase>
Digits ReadDigits(const char* position, const char* end) {
  constexpr std::uint32_t kLimit = kBase == 10 ? 214748364u : 0x0FFFFFFFu;
  std::uint32_t value = 0;
  for (; position != end; ++position) {
    const auto character = static_cast<unsigned char>(*position);
    std::uint32_t digit = character - unsigned{'0'};
    if constexpr (kBase == 16) {
      if (digit > 9) {
        const unsigned letter = (character | 0x20u) - unsigned{'a'};  // either case
        digit = letter < 6 ? letter + 10 : 16;
      }
    }
    // The guard compares the accumulated value as an unsigned 32-bit number: read as signed, a
    // value that has wrapped past 2^31 would be negative and slip under it.
    if (digit >= kBase || value > kLimit) return {value, false};
    value = value * kBase + digit;
  }
  return {value, true};
}

}  // namespace

std::int32_t ReadComponentValue(std::string_view component) {
  // Blanks before the number are skipped; a tab is not.
  const std::size_t start = component.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  const char* position = component.data() + start;
  const char* const end = component.data() + component.size();

  bool negative = false;
  bool hexadecimal = false;
  switch (*position) {
    case '-':
      negative = true;
      ++position;
      break;
    case '+':
      ++position;
      break;
    case '$':
    case 'x':
    case 'X':
      hexadecimal = true;
      ++position;
      break;
    case '0':
      if (end - position > 1 && (position[1] == 'x' || position[1] == 'X')) {
        hexadecimal = true;
        position += 2;
      }
      break;
  }
  const Digits digits =
      hexadecimal ? ReadDigits<16>(position, end) : ReadDigits<10>(position, end);
  // The sign counts only when the digits ran to the end of the text.
  const std::uint32_t value = negative && digits.reached_end ? 0u - digits.value : digits.value;
  return static_cast<std::int32_t>(value);
}

OwnedText BuildSubnetPrefix(const PartList& subnet_parts) {
  if (subnet_parts.empty()) return {};
  const std::int32_t first = ReadComponentValue(subnet_parts[0]);
  if (first == 255) return {};
  char digits[11];  // "-2147483648" at most
  const char* const digits_end = std::to_chars(std::begin(digits), std::end(digits), first).ptr;
  const auto digit_count = static_cast<std::size_t>(digits_end - digits);

  // Find where the prefix closes and how long it is, then copy the pieces into place: arguments
  // can be long, and growing the text piece by piece would copy it again at every step.
  const std::size_t count = subnet_parts.size();
  std::size_t closing = count;
  std::size_t length = digit_count + 1;
  for (std::size_t index = 1; index < count; ++index) {
    const std::string_view part = subnet_parts[index];
    if (ReadComponentValue(part) == 255) {
      closing = index;
      break;
    }
    length += part.size() + 1;
  }
  if (closing == count && count > 1) --length;  // the last component gets no full stop

  OwnedText prefix(length);
  char* const out = prefix.data();
  char* at = std::copy_n(digits, digit_count, out);
  *at++ = '.';
  for (std::size_t index = 1; index < closing; ++index) {
    at = std::copy(subnet_parts[index].begin(), subnet_parts[index].end(), at);
    if (index != count - 1) *at++ = '.';
  }
  return prefix;
}

bool MatchesSubnet(std::string_view subnet_prefix, std::string_view local_address) {
  return !subnet_prefix.empty() && local_address.starts_with(subnet_prefix);
}

}  // namespace tarmiq
