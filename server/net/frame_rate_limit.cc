/*
 * Adds tokens for the time since the last call, then spends one for each frame allowed.
 */
#include "server/net/frame_rate_limit.h"

#include <algorithm>

namespace tamrik::server {

FrameRateLimit::FrameRateLimit(int framesPerSecond, Clock::time_point start)
    : perSecond_(static_cast<float>(framesPerSecond)), tokens_(perSecond_), last_(start) {}

bool FrameRateLimit::take(Clock::time_point now) {
  if (now > last_) {
    const float seconds = std::chrono::duration<float>(now - last_).count();
    // At 4 frames a second, 250 ms adds 0.25 * 4 = 1 token.
    tokens_ = std::min(perSecond_, tokens_ + seconds * perSecond_);
    last_ = now;
  }
  if (tokens_ < 1.0F) return false;
  tokens_ -= 1.0F;
  return true;
}

}  // namespace tamrik::server
