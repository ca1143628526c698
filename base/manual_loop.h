// ManualLoop: an EventLoop for tests and command-line tools, with a virtual clock that moves only when
// its driver says so. No test waits in real time for an animation, a time limit or a back-off: they all
// run on this clock. What other threads post arrives only when the driver waits for it
// (waitForThreadPosts), so that the driver decides where another thread's work lands.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "base/event_loop.h"

namespace tamrik {

class ManualLoop final : public EventLoop {
 public:
  ManualLoop() = default;
  ManualLoop(const ManualLoop&) = delete;
  ManualLoop& operator=(const ManualLoop&) = delete;
  // Drops what is still scheduled or posted, from this thread or others; waits on dropped timers fail
  // (see Promise).
  ~ManualLoop() override;

  void post(Callback callback) override;
  LoopPoster poster() override { return LoopPoster(inbox_); }
  Duration now() const override { return now_; }

  // Waits, at most `limit` of real time, until another thread has posted through a poster of this
  // loop; then runs every callback that has arrived, oldest first, and the callbacks they post(). The
  // clock does not move and no timer fires. Returns false, having run nothing, when the limit passed
  // first.
  bool waitForThreadPosts(std::chrono::milliseconds limit);

  // Runs posted callbacks (and those they post) until none is left.
  void runPosted();

  // Moves the clock forward by `delay`, firing every timer that falls due on the way, in due-time
  // order (then in the order they were started), with the clock set to each timer's due time.
  void advance(Duration delay);

  // Runs posted callbacks and fires timers, jumping the clock, until nothing is scheduled or `limit`
  // of virtual time has passed. Returns true when the loop ran dry.
  bool runUntilIdle(Duration limit = std::chrono::hours(24));

  std::size_t pendingTimers() const { return timers_.size(); }

 protected:
  TimerId schedule(Duration delay, Callback callback) override;
  void cancel(TimerId id) noexcept override;

 private:
  bool fireNextDueBy(Duration deadline);

  const std::shared_ptr<CrossThreadInbox> inbox_ = std::make_shared<CrossThreadInbox>();
  Duration now_{0};
  TimerId nextId_ = 1;
  std::deque<Callback> posted_;
  // Keyed by (due time, id): ids grow, so equal due times fire in start order.
  std::map<std::pair<Duration, TimerId>, Callback> timers_;
};

}  // namespace tamrik
