#include "server/net/frame_rate_limit.h"

#include <gtest/gtest.h>

namespace tamrik::server {
namespace {

using std::chrono::milliseconds;

TEST(FrameRateLimit, ABurstOfOneSecondsFramesPassesThenTheRateRefills) {
  const FrameRateLimit::Clock::time_point start{};
  FrameRateLimit limit(4, start);
  struct Step {
    int atMilliseconds;
    bool allowed;
  };
  const Step steps[] = {
      {0, true},    {0, true},    {0, true},    {0, true},   {0, false},     // the burst, then empty
      {100, false}, {250, true},  {250, false},                             // a quarter second: one frame
      {2000, true}, {2000, true}, {2000, true}, {2000, true}, {2000, false},  // a long pause fills it, no more
      {1000, false},                                                        // the clock going back adds nothing
  };
  for (const Step& step : steps) {
    EXPECT_EQ(limit.take(start + milliseconds(step.atMilliseconds)), step.allowed) << step.atMilliseconds;
  }
}

}  // namespace
}  // namespace tamrik::server
