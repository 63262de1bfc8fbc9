#include "compare/subnet.h"

#include <charconv>

namespace tarmiq {
namespace {

constexpr int DigitValue(char character, unsigned base) {
  int digit = -1;
  if (character >= '0' && character <= '9') digit = character - '0';
  else if (base == 16 && character >= 'A' && character <= 'F') digit = character - 'A' + 10;
  else if (base == 16 && character >= 'a' && character <= 'f') digit = character - 'a' + 10;
  return digit;
}

}  // namespace

std::int32_t ReadComponentValue(std::string_view component) {
  std::size_t index = 0;
  while (index < component.size() && component[index] == ' ') ++index;
  const std::string_view text = component.substr(index);

  bool negative = false;
  unsigned base = 10;
  std::size_t start = 0;
  if (text.starts_with('-') || text.starts_with('+')) {
    negative = text[0] == '-';
    start = 1;
  } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    base = 16;
    start = 1;
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    start = 2;
  }

  // The guard stops before the digit that could carry the value past 32 bits; arithmetic is
  // unsigned so that a value which has already wrapped still counts as over the limit.
  const std::uint32_t limit = base == 10 ? 214748364u : 0x0FFFFFFFu;
  std::uint32_t value = 0;
  for (std::size_t position = start; position < text.size(); ++position) {
    const int digit = DigitValue(text[position], base);
    if (digit < 0 || value > limit) return static_cast<std::int32_t>(value);
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

void BuildSubnetPrefix(const PartList& subnet_parts, std::string& subnet_prefix, bool& prefix_closed) {
  const std::size_t last = subnet_parts.size() - 1;
  for (std::size_t index = 0; index < subnet_parts.size() && !prefix_closed; ++index) {
    const std::string_view part = subnet_parts[index];
    const std::int32_t value = ReadComponentValue(part);
    if (value == 255) {
      prefix_closed = true;
    } else if (index == 0) {
      char digits[12];
      const auto written = std::to_chars(digits, digits + sizeof digits, value).ptr;
      subnet_prefix.append(digits, written).push_back('.');
    } else {
      subnet_prefix.append(part);
      if (index != last) subnet_prefix.push_back('.');
    }
  }
}

bool MatchesSubnet(std::string_view subnet_prefix, std::string_view local_address) {
  return !subnet_prefix.empty() && local_address.starts_with(subnet_prefix);
}

}  // namespace tarmiq
