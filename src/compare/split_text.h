// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace tarmiq {

// An ordered list of texts, in the order they were appended; each piece views the text it
// was cut from, which must outlive the list. The pieces of a dotted quad are held in place;
// a longer list is allocated once per SplitText, at the size counted first.
class PartList {
 public:
  PartList() = default;
  PartList(const PartList&) = delete;
  PartList& operator=(const PartList&) = delete;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t index) const { return pieces_[index]; }
  const std::string_view* begin() const { return pieces_; }
  const std::string_view* end() const { return pieces_ + count_; }

 private:
  friend PartList& SplitText(std::string_view text, char separator, PartList& list);

  std::array<std::string_view, 4> in_place_;
  std::unique_ptr<std::string_view[]> allocated_;
  std::string_view* pieces_ = in_place_.data();
  std::size_t count_ = 0;
};

// Appends the pieces of text cut at every occurrence of separator to list and returns list:
// n separators give n + 1 pieces, empty ones included. Counts the separators first, so the
// list grows by one allocation at most; exhausted memory ends the run.
PartList& SplitText(std::string_view text, char separator, PartList& list);

}  // namespace tarmiq
