/*
 * Checks the chip colours, the wrapping of chips into lines and the order, gaps and texts of the
 * panel blocks. The wrapping cases sit in a table around the exact limit, where one unit less of
 * room moves a chip to the next line.
 */
#include "ui/table/lesson.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tamrik::table {
namespace {

using i18n::Language;

TEST(LessonTest, ChipsAreTheTwelveTrumpsWeakestFirstRedForDiamondsAndHearts) {
  const std::vector<std::string_view> red{"J♦", "J♥", "Q♦", "Q♥"};
  int redCount = 0;
  for (std::string_view chip : kLessonTrumpChips) {
    // The expected colour comes from a fixed list and not from the suit signs, so the check does
    // not repeat the code it tests.
    const bool expected = std::find(red.begin(), red.end(), chip) != red.end();
    EXPECT_EQ(chipIsRed(chip), expected) << chip;
    redCount += expected;
  }
  EXPECT_EQ(redCount, 4);
  EXPECT_EQ(kLessonTrumpChips.front(), "K♣");
  EXPECT_EQ(kLessonTrumpChips.back(), "6♣");
  // A spade outside the lesson's own list: the rule looks at the suit sign and not at the set of
  // trumps.
  EXPECT_FALSE(chipIsRed("10♠"));
}

TEST(LessonTest, ChipsWrapIntoLinesThatFitTheRoom) {
  struct Case {
    std::vector<double> widths;
    double room;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {{40, 40, 40}, 132, {3}},         // 40 + 6 + 40 + 6 + 40 = 132 fits exactly
      {{40, 40, 40}, 131, {2, 1}},
      {{40, 50, 40, 40}, 100, {2, 2}},  // 40 + 6 + 50 = 96
      {{120, 40}, 100, {1, 1}},         // too wide for any line: alone on its own
      {{40, 120, 40}, 100, {1, 1, 1}},
      {{}, 100, {}},
  };
  for (const Case& c : cases) {
    // The gap is 6 in every case; the room in the message tells which case failed.
    EXPECT_EQ(chipLines(c.widths, c.room, 6), c.lines) << "room " << c.room;
  }
}

TEST(LessonTest, PanelBlocksComeInOrderWithTheirGaps) {
  using Kind = LessonBlock::Kind;
  const std::vector<LessonBlock> blocks = lessonBlocks(Language::english);
  // Stops the test here on a wrong count, since the lines below index the blocks directly.
  ASSERT_EQ(blocks.size(), 5u);
  const Kind kinds[] = {Kind::title, Kind::body, Kind::chips, Kind::order, Kind::gotIt};
  const double gaps[] = {0, 10, 14, 8, 16};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].kind, kinds[i]) << i;
    EXPECT_EQ(blocks[i].gapAbove, gaps[i]) << i;
  }
  EXPECT_EQ(blocks[0].text, "Twelve trumps, one suit");
  EXPECT_EQ(blocks[3].text, "Weakest to strongest. The six of clubs beats everything.");
  EXPECT_EQ(blocks[4].text, "Got it");
  EXPECT_EQ(blocks[2].chips, (std::vector<std::string_view>(kLessonTrumpChips.begin(), kLessonTrumpChips.end())));
  EXPECT_EQ(lessonBlocks(Language::russian)[4].text, "Понятно");
}

}  // namespace
}  // namespace tamrik::table
