// Listeners: the callbacks that observers of a value registered, each kept for as long as the
// Subscription it was given lives. The settings and the game client's status and messages use it.
// Single-threaded; the owner of the Listeners outlives every Subscription it handed out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tamrik {

// Keeps one registered listener; move-only. Destroying or resetting it unregisters the listener.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() noexcept {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

template <typename... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  Listeners() = default;
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  [[nodiscard]] Subscription subscribe(Listener listener) {
    const std::uint64_t id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return Subscription([this, id] { listeners_.erase(id); });
  }

  // Calls the listeners in the order they subscribed. A listener may subscribe or unsubscribe others
  // or itself: one unsubscribed meanwhile is not called any more, one subscribed meanwhile not yet.
  // Each is called through a copy, so that unsubscribing itself does not destroy what is running.
  void notify(const Args&... args) {
    std::vector<std::uint64_t> ids;
    ids.reserve(listeners_.size());
    for (const auto& entry : listeners_) ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
      const auto found = listeners_.find(id);
      if (found == listeners_.end()) continue;
      const Listener listener = found->second;
      listener(args...);
    }
  }

 private:
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t nextId_ = 1;
};

}  // namespace tamrik
