// AsioLoop: the EventLoop of the server's game side, on an io_context of its own run by one thread.
// Posted callbacks, timers (on the steady clock) and the callbacks of other threads all run on that
// thread, in the order Asio queues them; a callback that throws is logged and dropped. Everything but
// the posters and stop() is for the loop's own thread. Timers and posts still pending when the loop is
// destroyed are dropped unrun, and its posters refuse from then on.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <map>
#include <memory>
#include <optional>

#include "base/event_loop.h"

namespace tamrik::server {

class AsioLoop final : public EventLoop {
 public:
  AsioLoop();
  ~AsioLoop() override;
  AsioLoop(const AsioLoop&) = delete;
  AsioLoop& operator=(const AsioLoop&) = delete;

  // Runs the loop on the calling thread until stop(), also when nothing is scheduled.
  void run();
  // Makes run() return once the callback in progress ends, or at once if it is called later: a stopped
  // loop does not run again. Safe from any thread; what is still scheduled stays scheduled.
  void stop();

  void post(Callback callback) override;
  LoopPoster poster() override { return LoopPoster(inbox_); }
  Duration now() const override;

 protected:
  TimerId schedule(Duration delay, Callback callback) override;
  void cancel(TimerId id) noexcept override;

 private:
  struct ScheduledTimer {
    boost::asio::steady_timer timer;
    Callback callback;
  };
  void takeInbox();
  void fire(TimerId id);

  // Destroyed explicitly first thing in the destructor's body, so that the handlers it drops find the
  // rest of the loop still there.
  std::optional<boost::asio::io_context> io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keepRunning_;
  const std::shared_ptr<CrossThreadInbox> inbox_;
  TimerId nextId_ = 1;
  std::map<TimerId, std::unique_ptr<ScheduledTimer>> timers_;
};

}  // namespace tamrik::server
