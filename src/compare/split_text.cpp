#include "compare/split_text.h"

namespace tarmiq {

PartList& SplitText(std::string_view text, char separator, PartList& list) {
  // One pass over the text: pieces are mostly a few bytes long, too short for a search call
  // per piece to pay.
  const char* piece = text.data();
  const char* const end = piece + text.size();
  for (const char* position = piece; position != end; ++position) {
    if (*position == separator) {
      list.emplace_back(piece, static_cast<std::size_t>(position - piece));
      piece = position + 1;
    }
  }
  list.emplace_back(piece, static_cast<std::size_t>(end - piece));
  return list;
}

}  // namespace tarmiq
