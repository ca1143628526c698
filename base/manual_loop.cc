/*
 * Runs posted callbacks and timers on a virtual clock. advance and runUntilIdle both repeat
 * fireNextDueBy, which drains the posts, jumps the clock to the earliest due timer, fires it and
 * drains again. Posts from other threads stay in the inbox until waitForThreadPosts takes them.
 */
#include "base/manual_loop.h"

#include <algorithm>

namespace tamrik {

ManualLoop::~ManualLoop() {
  inbox_->close();
  // Callbacks destroyed here may resume coroutines that cancel their timers on this loop.
  auto timers = std::move(timers_);
  // A cancel() made during the destruction below then searches this empty map, not the one being
  // torn down.
  timers_.clear();
  timers.clear();
  auto posted = std::move(posted_);
  posted_.clear();
  posted.clear();
}

void ManualLoop::post(Callback callback) { posted_.push_back(std::move(callback)); }

void ManualLoop::runPosted() {
  while (!posted_.empty()) {
    Callback callback = std::move(posted_.front());
    posted_.pop_front();
    callback();
  }
}

bool ManualLoop::waitForThreadPosts(std::chrono::milliseconds limit) {
  if (!inbox_->waitFor(limit)) return false;
  for (const Callback& callback : inbox_->takeAll()) {
    callback();
    runPosted();
  }
  return true;
}

EventLoop::TimerId ManualLoop::schedule(Duration delay, Callback callback) {
  const TimerId id = nextId_++;
  timers_.emplace(std::pair{now_ + std::max(delay, Duration{0}), id}, std::move(callback));
  return id;
}

void ManualLoop::cancel(TimerId id) noexcept {
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

bool ManualLoop::fireNextDueBy(Duration deadline) {
  runPosted();
  if (timers_.empty() || timers_.begin()->first.first > deadline) return false;
  // Taken out of the map before it runs, so the callback can cancel its own id while the node
  // keeps it alive.
  auto node = timers_.extract(timers_.begin());
  now_ = node.key().first;
  node.mapped()();
  runPosted();
  return true;
}

void ManualLoop::advance(Duration delay) {
  const Duration deadline = now_ + delay;
  while (fireNextDueBy(deadline)) {
  }
  now_ = deadline;
}

bool ManualLoop::runUntilIdle(Duration limit) {
  const Duration deadline = now_ + limit;
  while (fireNextDueBy(deadline)) {
  }
  return timers_.empty() && posted_.empty();
}

}  // namespace tamrik
