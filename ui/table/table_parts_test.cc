#include "ui/table/table_parts.h"

#include <gtest/gtest.h>

namespace tamrik::table {
namespace {

TEST(MarksGaugeTest, LightsOneStrokePerMarkAndTurnsRedAtTwelve) {
  struct Case {
    int marks;
    int lit;
    scene::Color litColor;
  };
  const Case cases[] = {
      {0, 0, scene::Color::hex(0xE0A868)},  {1, 1, scene::Color::hex(0xE0A868)},
      {11, 11, scene::Color::hex(0xE0A868)}, {12, 12, scene::Color::hex(0xE2664A)},
      {15, 12, scene::Color::hex(0xE2664A)},
  };
  for (const Case& c : cases) {
    for (int stroke = 0; stroke < 12; ++stroke) {
      const StrokeStyle look = strokeStyle(stroke, c.marks);
      EXPECT_EQ(look.lit, stroke < c.lit) << c.marks << " " << stroke;
      if (look.lit) {
        EXPECT_EQ(look.width, 2);
        EXPECT_EQ(look.color, c.litColor);
      } else {
        EXPECT_EQ(look.width, 1);
        EXPECT_EQ(look.color, scene::Color::hex(0xE0A868, 0.13));
      }
    }
  }
  EXPECT_EQ(gaugeStrokes()[9].points.size(), 6u);
  EXPECT_EQ(gaugeStrokes()[9].points.front(), gaugeStrokes()[9].points.back());
}

}  // namespace
}  // namespace tamrik::table
