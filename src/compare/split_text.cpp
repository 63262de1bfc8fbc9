// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/split_text.h"

#include <algorithm>

namespace tarmiq {

PartList& SplitText(std::string_view text, char separator, PartList& list) {
  const char* piece = text.data();
  const char* const end = piece + text.size();
  // The final number of pieces: those already held, one per separator, and one more. A list
  // holding "x" that is given "a.b" needs 1 + 1 + 1 = 3.
  const auto count = list.count_ + static_cast<std::size_t>(std::count(piece, end, separator)) + 1;
  if (count > list.in_place_.size()) {
    std::unique_ptr<std::string_view[]> pieces(new std::string_view[count]);
    // The old pieces are copied before allocated_ is replaced, because that assignment frees the
    // array they may lie in.
    std::copy(list.begin(), list.end(), pieces.get());
    list.allocated_ = std::move(pieces);
    list.pieces_ = list.allocated_.get();
  }
  std::string_view* out = list.pieces_ + list.count_;
  for (const char* position = piece; position != end; ++position) {
    if (*position == separator) {
      *out++ = {piece, static_cast<std::size_t>(position - piece)};
      piece = position + 1;
    }
  }
  *out = {piece, static_cast<std::size_t>(end - piece)};
  // Set last, as the copy and the write position above rely on the old count.
  list.count_ = count;
  return list;
}

}  // namespace tarmiq
