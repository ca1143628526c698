// How many frames a connection may send: a token bucket that holds one second's worth of frames and
// refills at that rate, so that a short burst passes and a steady flood does not.
#pragma once

#include <chrono>

namespace tamrik::server {

class FrameRateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FrameRateLimit(int framesPerSecond, Clock::time_point start = Clock::now());

  // Whether one more frame at `now` is allowed; it uses up a token when it is.
  bool take(Clock::time_point now);

 private:
  float perSecond_;
  float tokens_;
  Clock::time_point last_;
};

}  // namespace tamrik::server
