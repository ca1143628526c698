/*
 * Checks the splash timeline on a manually advanced loop and the look at chosen points of the
 * fade. A recorder notes each callback with the loop's time, so order, moment and number of calls
 * are compared in one go. No widget is created.
 */
#include "ui/shell/splash_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/manual_loop.h"

namespace tamrik::ui {
namespace {

using std::chrono::milliseconds;

// The callbacks capture this recorder, so it is declared before the schedule and outlives it.
struct Recorder {
  ManualLoop loop;
  std::vector<std::pair<std::string, long>> steps;
  SplashSchedule::Callbacks callbacks() {
    auto note = [this](std::string step) { return [this, step] { steps.emplace_back(step, loop.now().count()); }; };
    return {.releaseLaunch = note("release"), .startFade = note("fade"), .remove = note("remove")};
  }
};

TEST(SplashScheduleTest, WithoutItsImageTheSplashStillGoesAfterTheWaitHoldAndFade) {
  Recorder recorder;
  SplashSchedule schedule(recorder.loop, recorder.callbacks());
  recorder.loop.runUntilIdle();
  // The wait ends at 1000, the hold at 1000 + 900 = 1900 and the fade at 1900 + 600 = 2500.
  const std::vector<std::pair<std::string, long>> expected = {{"release", 1000}, {"fade", 1900}, {"remove", 2500}};
  EXPECT_EQ(recorder.steps, expected);
}

TEST(SplashScheduleTest, ALoadedImageReleasesAtOnceAndOnlyOnce) {
  Recorder recorder;
  SplashSchedule schedule(recorder.loop, recorder.callbacks());
  recorder.loop.advance(milliseconds(120));
  schedule.imageLoaded();
  // The second report must add no further steps and must not move the later ones.
  schedule.imageLoaded();
  EXPECT_FALSE(schedule.fadeProgress());
  // The time is now 120 + 900 + 300 = 1320. The fade began at 1020, so 300 of its 600 ms are over.
  recorder.loop.advance(milliseconds(900 + 300));
  ASSERT_TRUE(schedule.fadeProgress());
  EXPECT_DOUBLE_EQ(*schedule.fadeProgress(), 0.5);
  recorder.loop.runUntilIdle();
  const std::vector<std::pair<std::string, long>> expected = {{"release", 120}, {"fade", 1020}, {"remove", 1620}};
  EXPECT_EQ(recorder.steps, expected);
}

TEST(SplashLookTest, IconGrowsAndFadesEarlyWhileTheOverlayFadesOverTheWholeAnimation) {
  const SplashLook start = splashLookAt(0), end = splashLookAt(1);
  EXPECT_DOUBLE_EQ(start.iconScale, 1.0);
  EXPECT_DOUBLE_EQ(start.iconOpacity, 1.0);
  EXPECT_DOUBLE_EQ(start.overlayOpacity, 1.0);
  EXPECT_DOUBLE_EQ(end.iconScale, 1.08);
  EXPECT_DOUBLE_EQ(end.overlayOpacity, 0.0);
  // The icon is gone at 55 % while the overlay is still partly there.
  const SplashLook past = splashLookAt(0.55);
  EXPECT_DOUBLE_EQ(past.iconOpacity, 0.0);
  EXPECT_GT(past.overlayOpacity, 0.2);
  // Half-way through the icon's own fade: ease-out (0, 0, 0.58, 1) at 0.5 is 0.6846.
  EXPECT_NEAR(splashLookAt(0.275).iconOpacity, 1 - 0.6846, 1e-3);
  // The eased value at half time is 0.8751, so the icon has already grown to about 1.07.
  EXPECT_NEAR(splashLookAt(0.5).iconScale, 1 + 0.08 * 0.8751, 1e-3);
}

}  // namespace
}  // namespace tamrik::ui
