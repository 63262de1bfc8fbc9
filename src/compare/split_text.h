#pragma once

#include <string_view>
#include <vector>

namespace tarmiq {

// An ordered list of texts, in the order they were appended; each piece views the text it
// was cut from, which must outlive the list.
using PartList = std::vector<std::string_view>;

// Appends the pieces of text cut at every occurrence of separator to list and returns list:
// n separators give n + 1 pieces, empty ones included; never fails.
PartList& SplitText(std::string_view text, char separator, PartList& list);

}  // namespace tarmiq
