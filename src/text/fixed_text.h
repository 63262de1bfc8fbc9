// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace tarmiq {

// A text of at most kCapacity bytes, held in place: making, copying and appending to one never
// allocates, so a failure can be told while memory is exhausted or from any thread. What does
// not fit is cut, never written past the end.
template <std::size_t kCapacity>
class FixedText {
 public:
  static constexpr std::size_t kRoom = kCapacity;

  FixedText() = default;
  explicit FixedText(std::string_view text) { Append(text); }

  // Appends text, cut to the room left.
  FixedText& Append(std::string_view text) {
    const std::size_t count = std::min(text.size(), Free());
    std::copy_n(text.data(), count, bytes_.data() + length_);
    length_ += count;
    return *this;
  }

  // Appends number in decimal, "-" before a negative one.
  FixedText& AppendNumber(long long number) {
    char digits[20];  // "-9223372036854775808"
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    return Append({digits, static_cast<std::size_t>(end - digits)});
  }

  // Appends what write puts at the end: write(destination, room) writes at most room bytes
  // and gives how many it wrote.
  template <typename Writer>
  FixedText& AppendWritten(Writer write, std::size_t room) {
    length_ += write(bytes_.data() + length_, std::min(room, Free()));
    return *this;
  }

  std::size_t Free() const { return kCapacity - length_; }
  std::string_view View() const { return {bytes_.data(), length_}; }

 private:
  std::array<char, kCapacity> bytes_;
  std::size_t length_ = 0;
};

}  // namespace tarmiq
