// Template parts of event_loop.h.
#pragma once

#include <string>

#include "base/errors.h"
#include "base/promise.h"

namespace tamrik {
namespace detail {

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

template <typename T>
Task<T> withTimeout(EventLoop& loop, Duration limit, Task<T> task, std::string what) {
  auto answer = std::make_shared<Promise<T>>();
  Future<T> future = answer->future();
  Timer timer = loop.startTimer(limit, [answer, what] {
    if (!answer->isAnswered()) answer->fail(TimeoutError(what + " timed out"));
  });
  detail::forwardOutcome(std::move(task), answer).detach();
  co_return co_await future;
}

}  // namespace tamrik
