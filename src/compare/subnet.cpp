#include "compare/subnet.h"

#include <charconv>
#include <cstring>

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

inline std::int32_t ComponentValue(std::string_view component) {
  const char* position = component.data();
  const char* const end = position + component.size();
  while (position != end && *position == ' ') ++position;
  if (position == end) return 0;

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

// Gives false for a component too short to read as 255: without wrap-around, which the
// overflow guards rule out, 255 takes the digits "255" or "FF" and a hexadecimal prefix.
inline bool CanRead255(std::string_view component) { return component.size() >= 3; }

}  // namespace

std::int32_t ReadComponentValue(std::string_view component) { return ComponentValue(component); }

void BuildSubnetPrefix(const PartList& subnet_parts, std::string& subnet_prefix, bool& prefix_closed) {
  if (subnet_parts.empty() || prefix_closed) return;
  const std::int32_t first = ComponentValue(subnet_parts[0]);
  if (first == 255) {
    prefix_closed = true;
    return;
  }
  char digits[12];
  const char* const digits_end = std::to_chars(digits, digits + sizeof digits, first).ptr;

  // Find where the prefix closes and how long it is, then copy the pieces into place at once:
  // arguments can be long, and growing the text piece by piece would cost more than the copy.
  const std::size_t count = subnet_parts.size();
  std::size_t closing = count;
  std::size_t length = static_cast<std::size_t>(digits_end - digits) + 1;
  for (std::size_t index = 1; index < count; ++index) {
    if (CanRead255(subnet_parts[index]) && ComponentValue(subnet_parts[index]) == 255) {
      closing = index;
      prefix_closed = true;
      break;
    }
    length += subnet_parts[index].size() + 1;
  }
  if (closing == count && count > 1) --length;  // the last component gets no full stop

  std::size_t at = subnet_prefix.size();
  subnet_prefix.resize(at + length);
  char* const out = subnet_prefix.data();
  const auto put = [&](std::string_view text) {
    if (text.size() <= 4) {  // most pieces are an address component: a call would cost more
      for (const char character : text) out[at++] = character;
    } else {
      std::memcpy(out + at, text.data(), text.size());
      at += text.size();
    }
  };
  put({digits, static_cast<std::size_t>(digits_end - digits)});
  out[at++] = '.';
  for (std::size_t index = 1; index < closing; ++index) {
    put(subnet_parts[index]);
    if (index != count - 1) out[at++] = '.';
  }
}

bool MatchesSubnet(std::string_view subnet_prefix, std::string_view local_address) {
  return !subnet_prefix.empty() && local_address.starts_with(subnet_prefix);
}

}  // namespace tarmiq
