// Stopping work that is no longer wanted: a match put down, a screen gone, a search cut short.
//
// The owner of some work holds a StopSource and hands its StopToken to the work. Requesting the stop
// is idempotent and thread-safe; it runs the registered callbacks at once, on the requesting thread.
// Code on the event loop awaits with `untilStopped`, so that every wait fails with StopSignal as soon
// as its owner stops, and checks `stop_requested()` after any other wait before touching its owner.
// A thread polls `stop_requested()` between steps; a stop that ends a wait on the loop is requested on
// the loop's thread, since the waiter resumes there and then. These are the standard library's types;
// this header adds the await.
#pragma once

#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "base/errors.h"
#include "base/promise.h"
#include "base/task.h"

namespace tamrik {

using StopSource = std::stop_source;
using StopToken = std::stop_token;

namespace detail {

// Hands the outcome of `task` to `answer` unless something else (a stop, a time limit) answered first.
template <typename T>
Task<void> forwardOutcome(Task<T> task, std::shared_ptr<Promise<T>> answer) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      if (!answer->isAnswered()) answer->complete();
    } else {
      T value = co_await std::move(task);
      if (!answer->isAnswered()) answer->complete(std::move(value));
    }
  } catch (...) {
    if (!answer->isAnswered()) answer->fail(std::current_exception());
  }
}

}  // namespace detail

// Awaits `task` unless `stop` is requested first. A stop requested before the task completes fails the
// wait with StopSignal at once; the task goes on by itself and its late outcome is dropped. With the
// stop already requested, fails with StopSignal without awaiting (the task has run to its first
// suspension, as every Task does when called). A token that can never stop just awaits the task.
template <typename T>
Task<T> untilStopped(Task<T> task, StopToken stop) {
  if (stop.stop_requested()) throw StopSignal();
  if (!stop.stop_possible() || task.isReady()) co_return co_await std::move(task);
  auto answer = std::make_shared<Promise<T>>();
  Future<T> future = answer->future();
  const std::stop_callback onStop(stop, [answer] {
    if (!answer->isAnswered()) answer->fail(StopSignal());
  });
  detail::forwardOutcome(std::move(task), answer).detach();
  co_return co_await future;
}

}  // namespace tamrik
