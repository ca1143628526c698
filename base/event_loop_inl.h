// Template parts of event_loop.h.
#pragma once

#include <string>

#include "base/errors.h"
#include "base/promise.h"
#include "base/stop.h"

namespace tamrik {

template <typename T>
Task<T> withTimeout(EventLoop& loop, Duration limit, Task<T> task, std::string what) {
  auto answer = std::make_shared<Promise<T>>();
  Future<T> future = answer->future();
  // The timer lives in this coroutine's frame, so it is cancelled when the answer resumes the
  // coroutine and it returns. `answer` is shared because the detached forwarding can outlive that
  // frame.
  Timer timer = loop.startTimer(limit, [answer, what] {
    if (!answer->isAnswered()) answer->fail(TimeoutError(what + " timed out"));
  });
  detail::forwardOutcome(std::move(task), answer).detach();
  co_return co_await future;
}

}  // namespace tamrik
