// Driving a test's ManualLoop while the Redis client's threads answer: what they post runs as it
// arrives, and the virtual clock moves on by `step` after each wait, so that pauses timed on the loop
// (a retry after an error reply) pass as well.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>

#include "base/manual_loop.h"
#include "base/task.h"

namespace tamrik::server::cluster::testing {

// Runs the loop until `done`, for at most 10 s of real time; false when that passed first.
inline bool pumpUntil(ManualLoop& loop, const std::function<bool()>& done, Duration step = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.waitForThreadPosts(std::chrono::milliseconds(20));
    if (step.count() > 0) loop.advance(step);
  }
  return true;
}

// The outcome of `task` once the loop has completed it; throws std::runtime_error after 10 s.
template <typename T>
T awaited(ManualLoop& loop, Task<T>& task, Duration step = {}) {
  if (!pumpUntil(loop, [&] { return task.isReady(); }, step)) throw std::runtime_error("no answer within 10 s");
  return task.result();
}
template <typename T>
T awaited(ManualLoop& loop, Task<T>&& task, Duration step = {}) {
  return awaited(loop, task, step);
}

}  // namespace tamrik::server::cluster::testing
