#include "compare/split_text.h"

namespace tarmiq {

PartList& SplitText(std::string_view text, char separator, PartList& list) {
  for (;;) {
    const auto position = text.find(separator);
    if (position == std::string_view::npos) {
      list.push_back(text);
      return list;
    }
    list.push_back(text.substr(0, position));
    text.remove_prefix(position + 1);
  }
}

}  // namespace tarmiq
