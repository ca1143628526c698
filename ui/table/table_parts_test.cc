/*
 * Checks the table's components and their drawing helpers against exact colours, sizes and pixels.
 * Components are built on their own, changed through setters and read back at once, so the layout
 * must be up to date when a setter returns. Only the gradient test goes through a scene, since it
 * needs rendered pixels. Widths that depend on text are derived from measured text, so they don't
 * rest on the font's exact metrics. The tests share no state.
 */
#include "ui/table/table_parts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamrik::table {
namespace {

TEST(MarksGaugeTest, LightsOneStrokePerMarkAndTurnsRedAtTwelve) {
  struct Case {
    int marks;
    int lit;
    scene::Colour litColour;
  };
  // The rows sit on both sides of the change at 12 marks: 11 keeps the ordinary colour, 12
  // switches it for all lit strokes, and 15 still lights only the twelve that exist.
  const Case cases[] = {
      {0, 0, scene::Colour::rgb(0xE0A868)},  {1, 1, scene::Colour::rgb(0xE0A868)},
      {11, 11, scene::Colour::rgb(0xE0A868)}, {12, 12, scene::Colour::rgb(0xE2664A)},
      {15, 12, scene::Colour::rgb(0xE2664A)},
  };
  for (const Case& c : cases) {
    for (int stroke = 0; stroke < 12; ++stroke) {
      const StrokeStyle look = strokeStyle(stroke, c.marks);
      // Strokes count from 0, so one mark lights stroke 0 alone.
      EXPECT_EQ(look.lit, stroke < c.lit) << c.marks << " " << stroke;
      if (look.lit) {
        EXPECT_EQ(look.width, 2);
        EXPECT_EQ(look.colour, c.litColour);
      } else {
        EXPECT_EQ(look.width, 1);
        EXPECT_EQ(look.colour, scene::Colour::rgb(0xE0A868, 0.13));
      }
    }
  }
  EXPECT_EQ(gaugeStrokes()[9].points.size(), 6u);
  // The tenth stroke is a closed outline: its sixth point repeats the first.
  EXPECT_EQ(gaugeStrokes()[9].points.front(), gaugeStrokes()[9].points.back());
}

TEST(FeltTest, EachFeltHasItsTwoColours) {
  struct Case {
    TableFelt felt;
    std::uint32_t centre, edge;
  };
  // A felt added to the enum goes unchecked until it gets a row here.
  const Case cases[] = {{TableFelt::moss, 0x515B39, 0x262E18},
                        {TableFelt::green, 0x0EC451, 0x098C37},
                        {TableFelt::blue, 0x217AE5, 0x0C459D},
                        {TableFelt::charcoal, 0x40454C, 0x23262B}};
  for (const Case& c : cases) {
    EXPECT_EQ(feltColours(c.felt).centre, scene::Colour::rgb(c.centre));
    EXPECT_EQ(feltColours(c.felt).edge, scene::Colour::rgb(c.edge));
  }
}

TEST(FeltTest, PaintsTheCentreColourAtTheGradientsCentreAndTheEdgeFarAway) {
  scene::Scene scene;
  auto* felt = scene.root().emplace<FeltBackground>();
  felt->setSize({1400, 1000});
  felt->setFelt(TableFelt::blue);
  const scene::Image image = scene::renderScene(scene, 1400, 1000);
  // The gradient's centre is at (W/2, 200), which is (700, 200) for this width, not the middle of
  // the box.
  const scene::Colour centre = image.pixel(700, 200);
  EXPECT_NEAR(centre.blue, 0xE5 / 255.0, 0.01);
  EXPECT_NEAR(centre.red, 0x21 / 255.0, 0.01);
  // (0, 999) is 1065 from the centre, beyond the radius max(1400 / 1.7, 600) = 823.5.
  EXPECT_NEAR(image.pixel(0, 999).blue, 0x9D / 255.0, 0.01);
}

TEST(GrainTest, PixelsAreFaintDarkOrLightSpecksWithinTheClampedSize) {
  // 0.2 rounds to 0 and is raised to 1; 5000 is cut to the upper limit.
  EXPECT_EQ(grainSide(0.2), 1);
  EXPECT_EQ(grainSide(799.5), 800);
  EXPECT_EQ(grainSide(5000), 1600);
  const scene::Image grain = makeGrain(64, 32);
  ASSERT_EQ(grain.width(), 64);
  // Of 2048 pixels about 146 should be clear; the 35 % tolerance accepts 96 to 197.
  int clear = 0;
  int strongest = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int alpha = static_cast<int>(std::lround(grain.pixel(x, y).opacity * 255));
      // e − 7 runs from −7 to 6, so only e = 0 reaches the strongest opacity, 7.
      EXPECT_LE(alpha, 7);
      strongest = std::max(strongest, alpha);
      clear += alpha == 0;
    }
  }
  EXPECT_EQ(strongest, 7);
  // e = 7 (one value in fourteen) gives a clear pixel.
  EXPECT_NEAR(clear, 64 * 32 / 14.0, 64 * 32 / 14.0 * 0.35);
  // The same seed gives the same grain.
  const scene::Image again = makeGrain(64, 32);
  EXPECT_EQ(again.pixel(10, 10), grain.pixel(10, 10));
  EXPECT_EQ(again.pixel(63, 31), grain.pixel(63, 31));
}

TEST(SeatPlateTest, TheNameStartsFurtherWhenTheOwnerDotShows) {
  SeatPlate plate;
  plate.setName("Ann");
  const double nameWidth = scene::measureText([] {
    scene::TextStyle style;
    style.family = kBodyFont;
    style.size = 15;
    return style;
  }(), "Ann").x;
  // Without the dot the name starts 6 past the counter box, so subtracting both leaves the box's
  // width. With the dot it starts 20 past, 14 further.
  const double box = plate.size().x - 6 - nameWidth;
  plate.setOwner(true);
  EXPECT_NEAR(plate.size().x, box + 20 + nameWidth, 1e-9);
  EXPECT_TRUE(plate.ownerDot().isVisible());
  EXPECT_EQ(plate.ownerDot().position().x, box + 6);
  plate.setTurn(true);
  EXPECT_EQ(plate.glow().fill(), scene::Colour::rgb(0xE0A868, 0.6));
  // The glow reaches beyond the plate on every side, so the name's end lies inside it too.
  EXPECT_EQ(plate.glow().position(), (scene::Vec2{-6, -3}));
  // Twice the offset of (6, 3), so the glow's margin is the same on opposite sides.
  EXPECT_EQ(plate.glow().size(), (plate.size() + scene::Vec2{12, 6}));
  // Room for half the name. The cut text may end short of the limit, hence "at most" below.
  plate.setMaxWidth(box + 20 + nameWidth / 2);
  EXPECT_LE(plate.size().x, box + 20 + nameWidth / 2);
  // Narrower than the counter box alone: no room is left, and not even an ellipsis stays.
  plate.setMaxWidth(1);
  EXPECT_EQ(plate.shownName(), "");
}

TEST(TextBoxTest, BadgeAndBannerPadTheirTextAndHideWhenEmpty) {
  SeatBadge badge;
  EXPECT_FALSE(badge.isVisible());
  badge.show("Take", false);
  EXPECT_TRUE(badge.isVisible());
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(badge.size(), (badge.label().size() + scene::Vec2{24, 14}));
  EXPECT_EQ(badge.anchor(), scene::kCenter);
  EXPECT_EQ(badge.priority(), 900);
  StatusBanner banner;
  banner.setText("You take the widow");
  EXPECT_EQ(banner.size(), (banner.label().size() + scene::Vec2{32, 16}));
  EXPECT_EQ(banner.priority(), 950);
  banner.setText("");
  EXPECT_FALSE(banner.isVisible());
}

TEST(ScoreBoardTest, ThreeCellsOfEqualWidthAndCompactLeavesOutTheGauges) {
  ScoreBoard board;
  EXPECT_FALSE(board.isVisible());
  board.setPanel(252, false);
  board.setMarks({0, 5, 12});
  EXPECT_TRUE(board.isVisible());
  // 28 is two gaps of 14 between the cells and 26 the rest of the panel's width outside them: 198
  // / 3 = 66 per cell.
  const double cell = (252 - 26 - 28) / 3.0;
  for (int seat = 0; seat < 3; ++seat) {
    EXPECT_EQ(board.gauge(seat).size(), (scene::Vec2{cell, 44}));
    EXPECT_EQ(board.marksText(seat).size().x, cell);
  }
  EXPECT_EQ(board.gauge(1).position().x - board.gauge(0).position().x, cell + 14);
  EXPECT_EQ(board.marksText(2).text(), "12");
  EXPECT_EQ(board.marksText(2).style().colour, scene::Colour::rgb(0xE2664A));
  EXPECT_EQ(board.marksText(1).style().colour, scene::Colour::rgb(0xF2EFE2));
  EXPECT_EQ(board.gauge(1).marks(), 5);
  const double tall = board.size().y;
  board.setPanel(174, true);
  EXPECT_FALSE(board.gauge(0).isVisible());
  // Compact saves the gauge's 44 and 3 pixels more.
  EXPECT_NEAR(board.size().y, tall - 47, 1e-9);
  // A name too long even at the smallest size is cut to its cell and 5 pixels into each gap beside it.
  board.setName(1, "Maximilian Worthington");
  // The cell is 120 / 3 = 40 wide here, so the name may take 50.
  EXPECT_LE(board.nameText(1).size().x, (174 - 54) / 3.0 + 10);
  EXPECT_EQ(board.nameText(1).style().size, 8);
  EXPECT_NE(board.nameText(1).text(), "Maximilian Worthington");
  EXPECT_NEAR(board.size().y, tall - 47, 1e-9) << "a shrunk name keeps the board's height";
}

}  // namespace
}  // namespace tamrik::table
