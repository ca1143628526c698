#include "base/event_loop.h"

#include "base/promise.h"

namespace tamrik {

Task<void> sleepFor(EventLoop& loop, Duration delay) {
  // Only the timer's callback holds the promise: a loop that is destroyed with the timer pending
  // destroys it unanswered, which fails this wait instead of leaving it suspended for ever.
  auto done = std::make_shared<Promise<void>>();
  Future<void> future = done->future();
  Timer timer = loop.startTimer(delay, [done] { done->complete(); });
  done.reset();
  co_await future;
}

}  // namespace tamrik
