/*
 * Checks the timing curves against fixed reference values, at and beyond their ends, and when
 * applied to only part of an animation.
 */
#include "ui/shell/curves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamrik::ui {
namespace {

// Reference values of the CSS timing functions (computed independently by Newton's method).
TEST(CurvesTest, NamedCurvesMatchTheirReferenceValues) {
  struct Case {
    CubicCurve curve;
    double t, expected;
  };
  const Case cases[] = {
      {kEaseOutCubic, 0.5, 0.8751},   {kEaseOutCubic, 0.25, 0.6003}, {kEaseOut, 0.5, 0.6846},
      {kEaseInOutCubic, 0.5, 0.5169}, {kEaseInOutCubic, 0.25, 0.0872},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve.at(c.t), c.expected, 2e-3) << "t=" << c.t;
}

TEST(CurvesTest, CurvesAreExactAtTheEndsAndClampOutside) {
  for (const CubicCurve& curve : {kEaseOut, kEaseOutCubic, kEaseInOutCubic}) {
    // Exact equality holds here because at() clamps t and returns 0 or 1 before any bisection.
    EXPECT_EQ(curve.at(0.0), 0.0);
    EXPECT_EQ(curve.at(1.0), 1.0);
    EXPECT_EQ(curve.at(-0.5), 0.0);
    EXPECT_EQ(curve.at(1.5), 1.0);
    double previous = 0.0;
    for (int step = 1; step <= 100; ++step) {
      const double value = curve.at(step / 100.0);
      // The curve must not fall between neighbouring hundredths; the 1e-9 slack absorbs the tiny
      // error bisection leaves in each value.
      EXPECT_GE(value, previous - 1e-9);
      previous = value;
    }
  }
}

TEST(CurvesTest, IntervalAppliesTheCurveOnlyInsideItsPart) {
  EXPECT_EQ(interval(kEaseOut, 0.0, 0.55, 0.0), 0.0);
  // 0.275 is halfway through 0 to 0.55, so the curve is read at 0.275 / 0.55 = 0.5.
  EXPECT_NEAR(interval(kEaseOut, 0.0, 0.55, 0.275), kEaseOut.at(0.5), 1e-12);
  EXPECT_EQ(interval(kEaseOut, 0.0, 0.55, 0.55), 1.0);
  EXPECT_EQ(interval(kEaseOut, 0.0, 0.55, 0.9), 1.0);
  EXPECT_EQ(interval(kEaseOut, 0.2, 0.6, 0.1), 0.0);
}

}  // namespace
}  // namespace tamrik::ui
