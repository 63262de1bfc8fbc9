// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "compare/split_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarmiq {
namespace {

// Copies the views, not their characters, so the text that was split must still be alive when the
// result is compared.
std::vector<std::string_view> Pieces(const PartList& list) { return {list.begin(), list.end()}; }

// Pieces number one more than the separators, so "." gives two empty pieces and the empty text
// gives one. Blanks and tabs stay in their piece.
TEST(SplitText, CutsAtEverySeparatorKeepingEmptyPieces) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"172.1.1.255", {"172", "1", "1", "255"}},
      {"172.1.1.", {"172", "1", "1", ""}},
      {"172..1.255", {"172", "", "1", "255"}},
      {".", {"", ""}},
      {"", {""}},
      {"abc", {"abc"}},
      {" 1 .\t2", {" 1 ", "\t2"}},
  };
  for (const auto& c : cases) {
    PartList list;
    EXPECT_EQ(Pieces(SplitText(c.text, '.', list)), c.pieces) << c.text;
  }
}

TEST(SplitText, AppendsToWhatTheListHolds) {
  PartList list;
  SplitText("x", '.', list);
  // The second call must keep "x" in front and hand back the same list, not a new one.
  PartList& result = SplitText("a.b", '.', list);
  EXPECT_EQ(&result, &list);
  EXPECT_EQ(Pieces(list), (std::vector<std::string_view>{"x", "a", "b"}));
}

TEST(SplitText, CutsAtTheTruePositionOfAFarSeparator) {
  // The separator sits at index 255, after a first piece of 255 characters. The string is a named
  // variable because the list only views it.
  const std::string text = std::string(255, 'a') + "." + "b";
  PartList list;
  SplitText(text, '.', list);
  EXPECT_EQ(Pieces(list), (std::vector<std::string_view>{std::string_view(text).substr(0, 255), "b"}));
}

}  // namespace
}  // namespace tarmiq
