// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace tarmiq {

// A text that owns its bytes: held in place up to the length of a dotted quad and its full
// stop, allocated once at its final length beyond that.
class OwnedText {
 public:
  OwnedText() = default;
  // Takes room for length bytes, to be filled through data(); exhausted memory ends the run.
  explicit OwnedText(std::size_t length)
      : allocated_(length > in_place_.size() ? new char[length] : nullptr), length_(length) {}
  OwnedText(OwnedText&& other) noexcept { *this = std::move(other); }
  OwnedText& operator=(OwnedText&& other) noexcept {
    in_place_ = other.in_place_;
    allocated_ = std::move(other.allocated_);
    length_ = other.length_;
    other.length_ = 0;
    return *this;
  }

  char* data() { return allocated_ ? allocated_.get() : in_place_.data(); }
  std::string_view View() const {
    return {allocated_ ? allocated_.get() : in_place_.data(), length_};
  }

 private:
  std::array<char, 16> in_place_{};
  std::unique_ptr<char[]> allocated_;
  std::size_t length_ = 0;
};

}  // namespace tarmiq
