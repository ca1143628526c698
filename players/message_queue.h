// MessageQueue: the receiving endpoint of one side of a two-thread conversation. Values are moved in
// and out whole, so the two threads share nothing but the queue itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tamrik::players {

template <typename T>
class MessageQueue {
 public:
  // Adds a message; false (the message dropped) when the queue is closed.
  bool push(T message) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      messages_.push_back(std::move(message));
    }
    changed_.notify_one();
    return true;
  }

  // The oldest message, or nothing when none is waiting.
  std::optional<T> tryPop() {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    T message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

  // Waits for the oldest message; nothing once the queue is closed.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (closed_) return std::nullopt;
    T message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

  // Waits until a message is waiting or the queue is closed, without taking anything; false when
  // `limit` passed first.
  bool waitForMessage(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return closed_ || !messages_.empty(); });
  }

  // Refuses what comes from now on and wakes every waiter; returns what was still waiting, so that
  // nothing sent before the close is lost unseen.
  std::deque<T> close() {
    std::deque<T> left;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      left.swap(messages_);
    }
    changed_.notify_all();
    return left;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> messages_;
  bool closed_ = false;
};

}  // namespace tamrik::players
