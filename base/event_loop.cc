#include "base/event_loop.h"

#include <utility>

#include "base/promise.h"

namespace tamrik {

bool LoopPoster::post(EventLoop::Callback callback) const {
  return inbox_ && inbox_->push(std::move(callback));
}

bool CrossThreadInbox::push(EventLoop::Callback callback) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      const bool wasEmpty = queued_.empty();
      queued_.push_back(std::move(callback));
      if (wasEmpty) {
        if (wake_) wake_();
        arrived_.notify_all();
      }
      return true;
    }
  }
  // Refused: the callback is destroyed on return, outside the lock, since its destructor may post.
  return false;
}

std::deque<EventLoop::Callback> CrossThreadInbox::takeAll() {
  std::lock_guard lock(mutex_);
  return std::exchange(queued_, {});
}

bool CrossThreadInbox::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [this] { return !queued_.empty(); });
}

void CrossThreadInbox::close() {
  std::deque<EventLoop::Callback> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queued_);
  }
}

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
