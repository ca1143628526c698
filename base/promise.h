// Promise<T>: a one-shot completion with awaitable futures.
//
// `complete` or `fail` answers it once; every coroutine awaiting one of its futures resumes at once, in
// the order it started waiting. Answering a second time is a programming error: it throws StateError and
// keeps the first answer. A Promise destroyed unanswered fails its waiters with StateError, so nobody
// waits forever on a promise that nobody can answer any more.
//
// Not thread-safe: created, answered and awaited on one thread.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace tamrik {

namespace detail {

template <typename T>
struct PromiseValue {
  std::optional<T> value;
  T get() const { return *value; }
};
template <>
struct PromiseValue<void> {
  void get() const {}
};

template <typename T>
struct PromiseState : PromiseValue<T> {
  bool answered = false;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  void resumeWaiters() {
    std::vector<std::coroutine_handle<>> ready = std::move(waiters);
    waiters.clear();
    for (std::coroutine_handle<> waiter : ready) waiter.resume();
  }
};

}  // namespace detail

// The awaiting side of a Promise. Copyable; all copies see the same answer.
template <typename T>
class Future {
 public:
  explicit Future(std::shared_ptr<detail::PromiseState<T>> state) : state_(std::move(state)) {}

  bool isReady() const noexcept { return state_->answered; }

  auto operator co_await() const noexcept {
    struct Awaiter {
      std::shared_ptr<detail::PromiseState<T>> state;
      std::coroutine_handle<> waiting;

      bool await_ready() const noexcept { return state->answered; }
      void await_suspend(std::coroutine_handle<> handle) {
        waiting = handle;
        state->waiters.push_back(handle);
      }
      T await_resume() {
        waiting = {};
        if (state->error) std::rethrow_exception(state->error);
        return state->get();
      }
      // A suspended coroutine whose frame is destroyed must not be resumed later.
      ~Awaiter() {
        if (!waiting) return;
        std::erase(state->waiters, waiting);
      }
    };
    return Awaiter{state_, {}};
  }

 private:
  std::shared_ptr<detail::PromiseState<T>> state_;
};

template <typename T = void>
class Promise {
 public:
  Promise() : state_(std::make_shared<detail::PromiseState<T>>()) {}
  Promise(Promise&&) noexcept = default;
  Promise& operator=(Promise&& other) noexcept {
    if (this != &other) {
      abandon();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  ~Promise() { abandon(); }

  Future<T> future() const { return Future<T>(state_); }
  bool isAnswered() const noexcept { return state_->answered; }

  template <typename... Value>
  void complete(Value&&... value) {
    markAnswered();
    if constexpr (!std::is_void_v<T>) state_->value.emplace(std::forward<Value>(value)...);
    resume();
  }

  void fail(std::exception_ptr error) {
    markAnswered();
    state_->error = std::move(error);
    resume();
  }
  template <typename Error>
  void fail(Error error) {
    fail(std::make_exception_ptr(std::move(error)));
  }

 private:
  void markAnswered() {
    if (state_->answered) throw StateError("promise answered twice");
    state_->answered = true;
  }
  void resume() {
    auto state = state_;  // a waiter may destroy this Promise
    state->resumeWaiters();
  }
  void abandon() noexcept {
    if (!state_ || state_->answered) return;
    state_->answered = true;
    state_->error = std::make_exception_ptr(StateError("promise abandoned before it was answered"));
    auto state = std::move(state_);
    state->resumeWaiters();
  }

  std::shared_ptr<detail::PromiseState<T>> state_;
};

}  // namespace tamrik
