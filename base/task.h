// Task<T>: the coroutine type of every asynchronous step.
//
// A Task is eager: calling the coroutine runs it up to its first suspension. Awaiting a Task suspends
// the awaiter until the task completes, then yields its value or rethrows its exception. A Task that is
// destroyed before it completes is detached: the coroutine goes on and frees its own frame when it ends,
// so dropping a Task never cancels work and never leaks it (a failure of a detached task is logged).
// Coroutines end because every suspension waits on a Promise, and a Promise destroyed unanswered fails
// its waiters.
//
// An answer known at once needs no coroutine: `Task<T>::ready(value)` (or `Task<>::ready()`) is a task
// that has already completed, with no frame to allocate, and awaiting it does not suspend. Computer
// seats and quiet observers answer this way, which is most of what a bot match awaits.
//
// The idiom `Task<T> step = f(); co_await std::move(step);` names the task before awaiting it: GCC 12
// mishandles temporaries with destructors inside a co_await expression, and the name keeps the operand
// a plain move.
//
// Not thread-safe: a Task is created, awaited and resumed on one thread.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/frame_pool.h"

namespace tamrik {

template <typename T>
class Task;

namespace detail {

void logDetachedFailure(std::exception_ptr error) noexcept;

// Storage of a task's outcome: a value (or nothing, for void) or an exception.
template <typename T>
class TaskResult {
 public:
  template <typename U>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }
  T take() {
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

 protected:
  std::optional<T> value_;
  std::exception_ptr error_;
};

template <>
class TaskResult<void> {
 public:
  void return_void() noexcept {}
  void take() {
    if (error_) std::rethrow_exception(error_);
  }

 protected:
  std::exception_ptr error_;
};

template <typename T>
class TaskPromise : public TaskResult<T>, public FramePooled {
 public:
  using Handle = std::coroutine_handle<TaskPromise>;

  Task<T> get_return_object() noexcept;
  std::suspend_never initial_suspend() noexcept { return {}; }

  auto final_suspend() noexcept {
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle self) noexcept {
        TaskPromise& promise = self.promise();
        if (promise.continuation_) return promise.continuation_;
        if (promise.detached_) {
          if (promise.error_) logDetachedFailure(promise.error_);
          self.destroy();
        }
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    return FinalAwaiter{};
  }

  void unhandled_exception() noexcept { this->error_ = std::current_exception(); }

  std::coroutine_handle<> continuation_;
  bool detached_ = false;
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
  // The value of a ready task; nothing for void.
  using ReadyValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  using promise_type = detail::TaskPromise<T>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})), ready_(std::move(other.ready_)) {
    other.ready_.reset();
  }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
      ready_ = std::move(other.ready_);
      other.ready_.reset();
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  // A task that has already completed with `value` (or, for void, with nothing).
  template <typename... Value>
  static Task ready(Value&&... value) {
    Task task;
    task.ready_.emplace(std::forward<Value>(value)...);
    return task;
  }

  // Lets the coroutine run on by itself; it frees its frame when it ends and logs a failure.
  void detach() && noexcept { release(); }

  // True when the task has finished (with a value or an exception).
  bool isReady() const noexcept { return ready_.has_value() || (handle_ && handle_.done()); }

  // The outcome of a finished task: its value, or its exception rethrown. REQUIRES: isReady().
  T result() {
    if (ready_) {
      if constexpr (!std::is_void_v<T>) return std::move(*ready_);
      else return;
    }
    return handle_.promise().take();
  }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Task& task;
      bool await_ready() const noexcept { return task.isReady(); }
      void await_suspend(std::coroutine_handle<> awaiting) noexcept {
        task.handle_.promise().continuation_ = awaiting;
      }
      T await_resume() { return task.result(); }
    };
    return Awaiter{*this};
  }

 private:
  friend promise_type;
  explicit Task(typename promise_type::Handle handle) noexcept : handle_(handle) {}

  void release() noexcept {
    if (!handle_) return;
    if (handle_.done()) {
      handle_.destroy();
    } else {
      handle_.promise().detached_ = true;
    }
    handle_ = {};
  }

  typename promise_type::Handle handle_;
  std::optional<ReadyValue> ready_;
};

template <typename T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(Handle::from_promise(*this));
}

}  // namespace tamrik
