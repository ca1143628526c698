// EventLoop: the one loop a program's game logic runs on (GLib in the app, Asio in the server, a
// ManualLoop with a virtual clock in tests). Everything here is called on the loop's own thread, except
// LoopPoster::post, the one way for another thread to hand work to the loop.
//
// Why a poster beside post() rather than a thread-safe post(): a thread that holds the loop itself
// cannot tell whether the loop still exists when its work ends, and the game code's many posts on the
// loop's thread need no lock. A LoopPoster holds the loop's inbox instead of the loop: it stays safe
// to use after the loop is gone, and posts then are refused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/task.h"

namespace tamrik {

using Duration = std::chrono::milliseconds;

class Timer;
class LoopPoster;

class EventLoop {
 public:
  using Callback = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~EventLoop() = default;

  // Runs `callback` on the loop soon, after the callbacks posted before it.
  virtual void post(Callback callback) = 0;

  // A poster for other threads onto this loop. Its callbacks keep their own order; how they interleave
  // with post() and timers is the implementation's.
  virtual LoopPoster poster() = 0;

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

class CrossThreadInbox;

// How a thread hands work to a loop: copyable, cheap, usable from any thread, and safe to keep after the
// loop is gone.
class LoopPoster {
 public:
  // A poster of no loop: it refuses every post.
  LoopPoster() = default;
  explicit LoopPoster(std::shared_ptr<CrossThreadInbox> inbox) : inbox_(std::move(inbox)) {}

  // Queues `callback` to run on the loop's thread after every callback that reached the loop's posters
  // before it, so that the posts of one thread arrive in the order they were made. Returns false once
  // the loop is gone; the callback is then destroyed on the calling thread, unrun. A callback still
  // queued when the loop goes is destroyed on the loop's thread, unrun. So a callback should hold only
  // what may be destroyed on either thread, and check that what it touches still lives.
  bool post(EventLoop::Callback callback) const;

 private:
  std::shared_ptr<CrossThreadInbox> inbox_;
};

// The queue behind a loop's posters, for EventLoop implementations: any thread adds, the loop's thread
// takes. The implementation closes it first thing in its destructor.
class CrossThreadInbox {
 public:
  // `wake` nudges the loop to take from the inbox. It is called on the posting thread, under the inbox's
  // lock, whenever a post finds the inbox empty, and never after close(); so it must not touch the
  // inbox itself.
  explicit CrossThreadInbox(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
  CrossThreadInbox(const CrossThreadInbox&) = delete;
  CrossThreadInbox& operator=(const CrossThreadInbox&) = delete;

  // LoopPoster::post.
  bool push(EventLoop::Callback callback);

  // The loop's thread: every callback queued, oldest first; the inbox is empty afterwards.
  std::deque<EventLoop::Callback> takeAll();

  // The loop's thread: waits, at most `limit` of real time, until a callback is queued. False when the
  // limit passed first.
  bool waitFor(std::chrono::milliseconds limit);

  // The loop's thread: refuses every later post, and destroys here, unrun, what is still queued.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<EventLoop::Callback> queued_;
  bool closed_ = false;
  const std::function<void()> wake_;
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
