// EventLoop: the one loop a program's game logic runs on (GLib in the app, Asio in the server, a
// ManualLoop with a virtual clock in tests). Everything here is called on the loop's own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/task.h"

namespace tamrik {

using Duration = std::chrono::milliseconds;

class Timer;

class EventLoop {
 public:
  using Callback = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~EventLoop() = default;

  // Runs `callback` on the loop soon, after the callbacks posted before it.
  virtual void post(Callback callback) = 0;

  // Runs `callback` once `delay` has passed on this loop's clock. The timer is cancelled when the
  // returned Timer is destroyed or cancelled; a cancelled timer never fires.
  [[nodiscard]] Timer startTimer(Duration delay, Callback callback);

  // Time on the loop's monotonic clock since an arbitrary start.
  virtual Duration now() const = 0;

 protected:
  friend class Timer;
  virtual TimerId schedule(Duration delay, Callback callback) = 0;
  virtual void cancel(TimerId id) noexcept = 0;
};

// Owner of one scheduled callback; move-only.
class Timer {
 public:
  Timer() = default;
  Timer(Timer&& other) noexcept
      : loop_(std::exchange(other.loop_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      cancel();
      loop_ = std::exchange(other.loop_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  bool isActive() const noexcept { return loop_ != nullptr; }

  // Stops the timer if it has not fired yet. Safe to call from its own callback.
  void cancel() noexcept {
    if (loop_) std::exchange(loop_, nullptr)->cancel(id_);
  }

 private:
  friend class EventLoop;
  Timer(EventLoop* loop, EventLoop::TimerId id) : loop_(loop), id_(id) {}

  EventLoop* loop_ = nullptr;
  EventLoop::TimerId id_ = 0;
};

inline Timer EventLoop::startTimer(Duration delay, Callback callback) {
  return Timer(this, schedule(delay, std::move(callback)));
}

// Completes after `delay` on the loop's clock. REQUIRES: the loop outlives the wait.
Task<void> sleepFor(EventLoop& loop, Duration delay);

// Awaits `task` but fails with TimeoutError("<what> timed out") once `limit` has passed; an answer
// that arrives after the limit is dropped. The task itself is not cancelled (it is detached).
template <typename T>
Task<T> withTimeout(EventLoop& loop, Duration limit, Task<T> task, std::string what = "the step");

}  // namespace tamrik

#include "base/event_loop_inl.h"
