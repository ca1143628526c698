// ManualLoop: an EventLoop for tests, with a virtual clock that moves only when the test says so.
// No test waits in real time: animations, time limits and back-offs all run on this clock.
#pragma once

#include <deque>
#include <map>
#include <utility>

#include "base/event_loop.h"

namespace tamrik {

class ManualLoop final : public EventLoop {
 public:
  ManualLoop() = default;
  ManualLoop(const ManualLoop&) = delete;
  ManualLoop& operator=(const ManualLoop&) = delete;
  // Drops what is still scheduled; waits on dropped timers fail (see Promise).
  ~ManualLoop() override;

  void post(Callback callback) override;
  Duration now() const override { return now_; }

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

  Duration now_{0};
  TimerId nextId_ = 1;
  std::deque<Callback> posted_;
  // Keyed by (due time, id): ids grow, so equal due times fire in start order.
  std::map<std::pair<Duration, TimerId>, Callback> timers_;
};

}  // namespace tamrik
