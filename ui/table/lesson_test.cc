/*
 * Checks the lesson's chips, their wrapping and the panel's blocks as plain values, with nothing
 * drawn. The chip lists are compared with each other as well as with fixed expectations, so a
 * change to one language's list must be matched in the other.
 */
#include "ui/table/lesson.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tamrik::table {
namespace {

using i18n::Language;

TEST(LessonTest, ChipsAreTheTwelveTrumpsWeakestFirstRedForDiamondsAndHearts) {
  struct Case {
    Language language;
    std::vector<std::string_view> red;
    std::string_view weakest;
  };
  const Case cases[] = {{Language::english, {"J♦", "J♥", "Q♦", "Q♥"}, "K♣"},
                        {Language::russian, {"В♦", "В♥", "Д♦", "Д♥"}, "К♣"}};
  for (const Case& c : cases) {
    const auto chips = lessonTrumpChips(c.language);
    // Fatal on a wrong size, since front() and back() below need a chip to read.
    ASSERT_EQ(chips.size(), 12u);
    int redCount = 0;
    for (std::string_view chip : chips) {
      const bool expected = std::find(c.red.begin(), c.red.end(), chip) != c.red.end();
      EXPECT_EQ(chipIsRed(chip), expected) << chip;
      redCount += expected;
    }
    // Catches a misspelt entry in `red`: such an entry would match no chip and leave the count
    // below 4.
    EXPECT_EQ(redCount, 4);
    EXPECT_EQ(chips.front(), c.weakest);
    EXPECT_EQ(chips.back(), "6♣");
  }
  // Not a trump, so the colour is shown to follow the suit in the text and not the list of chips.
  EXPECT_FALSE(chipIsRed("10♠"));
}

// The Russian cards are lettered В, Д, К, Т: the lesson names them the same way, in the same order
// and suits as the English chips.
TEST(LessonTest, RussianChipsUseTheRussianIndicesOfTheSameTrumps) {
  const auto english = lessonTrumpChips(Language::english);
  const auto russian = lessonTrumpChips(Language::russian);
  const std::pair<std::string_view, std::string_view> letters[] = {{"J", "В"}, {"Q", "Д"}, {"K", "К"}, {"A", "Т"}};
  for (std::size_t i = 0; i < english.size(); ++i) {
    std::string expected(english[i]);
    for (const auto& [latin, cyrillic] : letters) {
      // "J♦" becomes "В♦", while "10♣" and "6♣" match no letter and stay as they are. A replaced
      // string starts with a Cyrillic letter, so no later pair changes it again.
      if (expected.starts_with(latin)) expected.replace(0, latin.size(), cyrillic);
    }
    EXPECT_EQ(russian[i], expected) << i;
  }
}

TEST(LessonTest, ChipsWrapIntoLinesThatFitTheRoom) {
  struct Case {
    std::vector<double> widths;
    double room;
    std::vector<int> lines;
  };
  // The gap is 6 throughout. In the third case a third chip would need 96 + 6 + 40 = 142 of 100,
  // so it starts the second line, which then holds 40 + 6 + 40 = 86.
  const Case cases[] = {
      {{40, 40, 40}, 132, {3}},         // 40 + 6 + 40 + 6 + 40 = 132 fits exactly
      {{40, 40, 40}, 131, {2, 1}},
      {{40, 50, 40, 40}, 100, {2, 2}},  // 40 + 6 + 50 = 96
      {{120, 40}, 100, {1, 1}},         // too wide for any line: alone on its own
      {{40, 120, 40}, 100, {1, 1, 1}},
      {{}, 100, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chipLines(c.widths, c.room, 6), c.lines) << "room " << c.room;
  }
}

TEST(LessonTest, PanelBlocksComeInOrderWithTheirGaps) {
  using Kind = LessonBlock::Kind;
  const std::vector<LessonBlock> blocks = lessonBlocks(Language::english);
  ASSERT_EQ(blocks.size(), 5u);
  const Kind kinds[] = {Kind::title, Kind::body, Kind::chips, Kind::order, Kind::gotIt};
  // Compared exactly: these small whole numbers have exact double values.
  const double gaps[] = {0, 10, 14, 8, 16};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].kind, kinds[i]) << i;
    EXPECT_EQ(blocks[i].gapAbove, gaps[i]) << i;
  }
  EXPECT_EQ(blocks[0].text, "Twelve trumps, one suit");
  EXPECT_EQ(blocks[3].text, "Weakest to strongest. The six of clubs beats everything.");
  EXPECT_EQ(blocks[4].text, "Got it");
  const auto chips = lessonTrumpChips(Language::english);
  EXPECT_EQ(blocks[2].chips, (std::vector<std::string_view>(chips.begin(), chips.end())));
  const std::vector<LessonBlock> russian = lessonBlocks(Language::russian);
  EXPECT_EQ(russian[4].text, "Понятно");
  EXPECT_EQ(russian[2].chips.front(), "К♣");
}

}  // namespace
}  // namespace tamrik::table
