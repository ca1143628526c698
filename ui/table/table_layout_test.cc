/*
 * Checks positions and text fitting against values worked out by hand. Many cases use a 738 x 470
 * scene, where the scale is exactly 1 and the layout constants apply unscaled; the position tests
 * build a TableLayout, run tableGrid and hand the grid to the function under test. The text tests
 * replace real font measuring with tenPerCharacter, so widths are simple multiples. The cache test
 * counts calls to its measure function to tell hits from misses.
 */
#include "ui/table/table_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"

namespace tamrik::table {
namespace {

TableLayout sized(double width, double height) {
  TableLayout layout;
  layout.width = width;
  layout.height = height;
  return layout;
}

// The cases cover both clamps and the switch between the rules: 500 x 200 gives 0.43, raised to
// 0.62, while 300 x 1000 gives 2.13 from the height alone and is cut to 1.0.
TEST(TableScaleTest, FollowsTheSmallerSideAboveTheReferenceAndTheHeightBelowIt) {
  struct Case {
    double width, height, scale;
  };
  const Case cases[] = {
      {738, 470, 1.0},   {1476, 940, 1.2},  {700, 470, 1.0},  {738, 300, 300.0 / 470},
      {2000, 470, 1.0},  {1000, 1000, 1.2}, {900, 517, 1.1},  {500, 200, 0.62},
      {300, 1000, 1.0},  {1280, 720, 1.2},
  };
  for (const Case& c : cases) EXPECT_NEAR(tableScale(c.width, c.height), c.scale, 1e-9) << c.width << "x" << c.height;
}

TEST(TableGridTest, OpponentsMoveBelowButtonsAndBelowAnOverlappingScorePanel) {
  struct Case {
    TableLayout layout;
    double opponentsTop, opponentsBottom;
  };
  // The scale is 1.2 here, so the fan ends at 320 + 36 = 356, left of the panel's edge at 640 -
  // 126 = 514. opponentsTop stays at 5 * 1.2 = 6, and the panel only sets the area's bottom, 128 +
  // 6 = 134.
  TableLayout wide = sized(1280, 720);
  wide.panelWidth = 252;
  wide.panelHeight = 128;
  TableLayout narrow = sized(600, 600);
  narrow.panelWidth = 252;
  narrow.panelHeight = 128;
  TableLayout inset = sized(738, 470);
  inset.top = 20;
  const Case cases[] = {
      // The panel clears seat 1's fan: only the area's bottom moves below it.
      {wide, 6, 134},
      // The panel reaches over seat 1's fan: the opponents move below it (ph + 6).
      {narrow, 134 + 5, 139 + 44},
      // Seat 1's fan would reach into the buttons' reserve: 52 down.
      {sized(400, 470), 52 + 5, 57 + 44},
      {sized(738, 470), 5, 49},
      {inset, 25, 69},
  };
  for (const Case& c : cases) {
    const TableGrid grid = tableGrid(c.layout);
    EXPECT_NEAR(grid.opponentsTop, c.opponentsTop, 1e-9) << c.layout.width;
    EXPECT_NEAR(grid.opponentsBottom, c.opponentsBottom, 1e-9) << c.layout.width;
  }
}

TEST(TableGridTest, HandSitsAtTheBottomUnlessThatCrowdsTheCentreRow) {
  struct Case {
    TableLayout layout;
    double handTop, centerRowTop;
  };
  TableLayout lifted = sized(738, 470);
  lifted.bottom = 100;  // 470 - 100 - 140 = 230 < 49 + 135 + 62
  // The opponents' area ends at 249, but 62 + 135 above the hand at 330 is only 133. The bounds
  // would cross, so the row is held at 249.
  TableLayout cramped = sized(738, 470);
  cramped.top = 200;  // the centre row is held between the opponents and the hand
  const Case cases[] = {
      {sized(738, 470), 330, 119.5},
      {lifted, 246, 49},
      {cramped, 330, 249},
  };
  for (const Case& c : cases) {
    const TableGrid grid = tableGrid(c.layout);
    EXPECT_NEAR(grid.handTop, c.handTop, 1e-9);
    EXPECT_NEAR(grid.centerRowTop, c.centerRowTop, 1e-9);
  }
}

// Six slots need 565. In the 738 wide scene they fit and start at 369 - 282.5 = 86.5; in the 400
// wide one the step falls to 58 and they fill 10 to 390 exactly.
TEST(CenterSlotTest, SlotsStepACardAndFiveApartAndCloseUpToFit) {
  struct Case {
    TableLayout layout;
    int count, index;
    double x;
  };
  const Case cases[] = {
      {sized(738, 470), 3, 0, 229}, {sized(738, 470), 3, 2, 419}, {sized(738, 470), 6, 0, 86.5},
      {sized(738, 470), 1, 0, 324}, {sized(400, 470), 6, 0, 10},  {sized(400, 470), 6, 5, 300},
  };
  for (const Case& c : cases) {
    const TableGrid grid = tableGrid(c.layout);
    const scene::Vec2 slot = centerSlot(grid, c.count, c.index);
    EXPECT_NEAR(slot.x, c.x, 1e-9) << c.layout.width << " " << c.count << " " << c.index;
    EXPECT_EQ(slot.y, grid.centerRowTop);
  }
}

TEST(HandFanTest, TenCardsLoseTheirGroupGapsThenOverlapMore) {
  const std::vector<int> groups{0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
  struct Case {
    double width;
    double firstX, step, gap;
  };
  const Case cases[] = {
      {900, 36, 72, 30},             // room for everything
      {800, 10, 72, 14},             // the gaps shrink to fit the inner width
      {738, 10, (718.0 - 90) / 9, 0}, // no gaps, and the cards overlap more
  };
  for (const Case& c : cases) {
    const TableGrid grid = tableGrid(sized(c.width, 470));
    // The expected steps and gaps hold only at scale 1. The height of 470 ensures that for these
    // widths, since the smaller ratio cannot exceed 1.
    ASSERT_EQ(grid.scale, 1);
    const std::vector<double> xs = handCardXs(grid, groups);
    ASSERT_EQ(xs.size(), groups.size());
    EXPECT_NEAR(xs[0], c.firstX, 1e-9) << c.width;
    EXPECT_NEAR(xs[1] - xs[0], c.step, 1e-9) << c.width;
    // Cards 1 and 2 are the first neighbours from different groups, so their distance includes one
    // gap; cards 0 and 1 show the bare step.
    EXPECT_NEAR(xs[2] - xs[1], c.step + c.gap, 1e-9) << c.width;
  }
}

TEST(HandFanTest, NeverLeavesTheInnerWidth) {
  const std::vector<int> groups{0, 1, 1, 2, 2, 2, 3, 3, 3, 3};
  // The sweep passes through overlapping cards, shrinking gaps and a hand with room to spare, and
  // through scales from 1.0 to 1.2. The unequal insets show that the limits are L + 10 and W - R -
  // 10, not distances from the scene's edges.
  for (double width = 300; width <= 1600; width += 7) {
    TableLayout layout = sized(width, 600);
    layout.left = 30;
    layout.right = 12;
    const TableGrid grid = tableGrid(layout);
    const std::vector<double> xs = handCardXs(grid, groups);
    EXPECT_GE(xs.front(), layout.left + 10 - 1e-9) << width;
    EXPECT_LE(xs.back() + kCardWidth * grid.scale, width - layout.right - 10 + 1e-9) << width;
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]) << width;
  }
}

TEST(HandFanTest, OneCardIsCentredAndNoneGivesNothing) {
  const TableGrid grid = tableGrid(sized(738, 470));
  EXPECT_EQ(handCardXs(grid, {3}), std::vector<double>{324});
  EXPECT_TRUE(handCardXs(grid, {}).empty());
}

TEST(OpponentFanTest, CardsStepThreeScaledPixelsAroundTheSeatsCentre) {
  const TableGrid grid = tableGrid(sized(738, 470));
  // Eight cards take 30 + 3 * 8 = 54, so the first starts 27 left of the centre at 184.5. These
  // values are exact in a double, which allows EXPECT_EQ.
  EXPECT_EQ(opponentCardPosition(grid, 1, 8, 0), (scene::Vec2{157.5, 5}));
  EXPECT_EQ(opponentCardPosition(grid, 1, 8, 7), (scene::Vec2{178.5, 5}));
  EXPECT_EQ(opponentCardPosition(grid, 2, 1, 0), (scene::Vec2{537, 5}));
  // ADD_FAILURE is reached only when nothing was thrown, and it does not end the test, so the
  // remaining seats are still tried.
  for (int seat : {0, 3, -1}) {
    try {
      opponentCardPosition(grid, seat, 8, 0);
      ADD_FAILURE() << seat;
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.argument(), "seat");
      EXPECT_STREQ(error.what(), "not an opponent seat");
    }
  }
}

TEST(PlateTest, PlatesLineUpWithTheHandAndStayInTheirHalves) {
  const TableLayout layout = sized(738, 470);
  const TableGrid grid = tableGrid(layout);
  struct Case {
    int seat;
    double width;
    double x, y;
  };
  // The hand row's top is 330 and the opponents' is 5, giving plate tops of 330 - 18 - 24 = 288
  // and 5 + 39 + 10 = 54. A width of 400 is first cut to the 350 a half allows.
  const Case cases[] = {
      {0, 120, 63, 330 - 18 - 24},
      {1, 100, 134.5, 54},
      {1, 400, 10, 54},    // wider than its half: starts at L + 10
      {2, 100, 503.5, 54},
      {2, 400, 378, 54},   // no further left than C + 9
  };
  for (const Case& c : cases) {
    const PlatePlacement placement = platePlacement(layout, grid, c.seat, c.width, 24);
    EXPECT_NEAR(placement.topLeft.x, c.x, 1e-9) << c.seat << " " << c.width;
    EXPECT_NEAR(placement.topLeft.y, c.y, 1e-9) << c.seat << " " << c.width;
  }
  EXPECT_EQ(platePlacement(layout, grid, 2, 100, 24).maxWidth, 350);
  EXPECT_EQ(tallyBottomRight(grid), (scene::Vec2{675, 312}));
}

TEST(BannerTest, SitsAboveTheCentreRowButBelowTheScorePanel) {
  TableLayout layout = sized(738, 470);
  EXPECT_EQ(bannerCenter(layout, tableGrid(layout), 40), (scene::Vec2{369, 83.5}));
  // Without a panel the banner's centre is 119.5 - 20 - 16 = 83.5. With it the centre row moves to
  // 134, which would put the banner at 98, but staying 16 below the panel needs 128 + 16 + 20 =
  // 164.
  layout.panelWidth = 252;
  layout.panelHeight = 128;
  EXPECT_EQ(bannerCenter(layout, tableGrid(layout), 40).y, 164);
}

TEST(BadgeTest, CentredOnTheSeatBelowThePlateWithinTheScene) {
  const TableLayout layout = sized(738, 470);
  const TableGrid grid = tableGrid(layout);
  EXPECT_EQ(badgeCenter(layout, grid, 2, {60, 30}, 80), (scene::Vec2{553.5, 103}));
  TableLayout insetRight = layout;
  // Seat 2's centre moves to 3 * 488 / 4 = 366, where a badge 300 wide would cross the right
  // margin, so it is held at 328.
  insetRight.right = 250;
  EXPECT_EQ(badgeCenter(insetRight, tableGrid(insetRight), 2, {300, 30}, 80).x, 738 - 250 - 10 - 150);
}

// Ten pixels per character (UTF-8 code point), so widths are easy to read.
double tenPerCharacter(std::string_view text) {
  double width = 0;
  // Continuation bytes add nothing, so a two-byte Cyrillic letter and the three-byte ellipsis each
  // count as one character.
  for (unsigned char c : text) width += (c & 0xC0) != 0x80 ? 10 : 0;
  return width;
}

// With 39 of room "Ann…" needs 40 and fails, so "An…" is shown. A room of 10 holds just the
// ellipsis, and 5 holds nothing.
TEST(TruncateTest, CutsToTheLongestPrefixThatFitsWithAnEllipsis) {
  struct Case {
    std::string text;
    double room;
    std::string shown;
  };
  const Case cases[] = {
      {"Anna", 40, "Anna"},
      {"Anna", 39, "An…"},
      {"Ann Lee", 50, "Ann…"},  // the space before the cut goes
      {"Пётр Ильич", 40, "Пёт…"},
      {"Anna", 10, "…"},
      {"Anna", 5, ""},
      {"Anna", 0, ""},
      {"", -1, ""},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(truncateToWidth(c.text, c.room, tenPerCharacter), c.shown) << c.text << " " << c.room;
}

// Both the text and the size are compared, since a cut name must come back at the floor. At 43.9,
// size 11 needs 44 and 10.5 needs 42.
TEST(FitTest, ShrinksTheSizeToTheFloorBeforeCuttingAtTheFloor) {
  // One pixel per character and point of size.
  const MeasureAtSize perSize = [](std::string_view text, double size) { return tenPerCharacter(text) / 10 * size; };
  struct Case {
    std::string text;
    double room;
    FittedText shown;
  };
  const Case cases[] = {
      {"Anna", 44, {"Anna", 11}},          // fits at the full size
      {"Anna", 43.9, {"Anna", 10.5}},      // half a step smaller
      {"Anna", 32, {"Anna", 8}},           // at the floor, whole
      {"Anna", 31.9, {"An…", 8}},          // below the floor's width: cut at the floor
      {"Пётр Ильич", 80, {"Пётр Ильич", 8}},
      {"Пётр Ильич", 79, {"Пётр Иль…", 8}},
      {"Anna", 0, {"", 8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitToWidth(c.text, c.room, 11, 8, perSize), c.shown) << c.text << " " << c.room;
  }
}

// "Ann Bo Lee Ho" has 13 bytes and spaces at 3, 6 and 10; the one at 6 is nearest to 6.5. Each
// half has six characters, so 60 of room allows size 10.
TEST(FitTest, ANameThatDoesNotFitOneLineTakesTwoBeforeItShrinksFurther) {
  const MeasureAtSize perSize = [](std::string_view text, double size) { return tenPerCharacter(text) / 10 * size; };
  struct Case {
    std::string text;
    double room;
    bool twoLines;
    FittedLines shown;
  };
  const Case cases[] = {
      {"Anna Lee", 88, true, {{"Anna Lee"}, 11}},
      {"Anna Lee", 80, true, {{"Anna Lee"}, 10}},           // shrinks to the one-line floor first
      {"Anna Lee", 79, true, {{"Anna", "Lee"}, 11}},        // then two lines at the full size
      {"Anna Lee", 79, false, {{"Anna Lee"}, 9.5}},         // or, with one line only, smaller still
      {"Ann Bo Lee Ho", 60, true, {{"Ann Bo", "Lee Ho"}, 10}},  // split at the middle space
      {"Annabella", 70, true, {{"Annabel…"}, 8}},           // one word cannot split: cut at the floor
      {"Maximilian Worthington", 60, true, {{"Maximilia…"}, 6}},
  };
  for (const Case& c : cases) {
    // The longest name gets a floor of 6, yet "Worthington" still needs 66 there, so even two
    // lines fail and the name is cut on one.
    EXPECT_EQ(fitToLines(c.text, c.room, 11, 10, c.text.size() > 15 ? 6 : 8, c.twoLines, perSize), c.shown)
        << c.text << " " << c.room;
  }
}

TEST(WidthCacheTest, RemembersTheLastTenTextsAndDropsTheOldest) {
  int measured = 0;
  WidthCache cache([&](std::string_view text) {
    ++measured;
    return tenPerCharacter(text);
  });
  EXPECT_EQ(cache.width("Anna"), 40);
  EXPECT_EQ(cache.width("Anna"), 40);
  EXPECT_EQ(measured, 1);
  // With "Anna" already held, the tenth new name makes eleven entries and pushes "Anna" out. Ten
  // misses bring the count to 11.
  for (int i = 0; i < 10; ++i) cache.width("name " + std::to_string(i));
  EXPECT_EQ(cache.size(), WidthCache::kCapacity);
  EXPECT_EQ(measured, 11);
  cache.width("name 9");  // still held
  EXPECT_EQ(measured, 11);
  // Has to come after the "name 9" check, because this miss stores "Anna" again and drops another
  // entry.
  cache.width("Anna");  // the oldest, dropped by the tenth new name
  EXPECT_EQ(measured, 12);
}

}  // namespace
}  // namespace tamrik::table
