#include "server/net/asio_loop.h"

#include <boost/asio/post.hpp>

#include "base/log.h"

namespace tamrik::server {

namespace {

void runGuarded(const EventLoop::Callback& callback) noexcept {
  log::runCatching("uncaught error in a loop callback", callback);
}

}  // namespace

AsioLoop::AsioLoop()
    : io_(std::in_place, 1),
      keepRunning_(std::in_place, io_->get_executor()),
      // io_context::post is thread-safe, and the inbox never wakes after close(), which comes before
      // the io_context goes.
      inbox_(std::make_shared<CrossThreadInbox>([this] { boost::asio::post(*io_, [this] { takeInbox(); }); })) {}

AsioLoop::~AsioLoop() {
  inbox_->close();
  // Callbacks destroyed here may resume coroutines that cancel their timers on this loop: they find
  // none left.
  auto timers = std::exchange(timers_, {});
  timers.clear();
  keepRunning_.reset();
  io_.reset();
  timers_.clear();
}

void AsioLoop::run() { io_->run(); }

void AsioLoop::stop() { io_->stop(); }

void AsioLoop::post(Callback callback) {
  boost::asio::post(*io_, [callback = std::move(callback)] { runGuarded(callback); });
}

void AsioLoop::takeInbox() {
  for (const Callback& callback : inbox_->takeAll()) runGuarded(callback);
}

Duration AsioLoop::now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

EventLoop::TimerId AsioLoop::schedule(Duration delay, Callback callback) {
  const TimerId id = nextId_++;
  auto entry = std::make_unique<ScheduledTimer>(ScheduledTimer{boost::asio::steady_timer(*io_), std::move(callback)});
  entry->timer.expires_after(std::max(delay, Duration{0}));
  // The handler holds only the id: a cancelled timer's entry is gone when its aborted wait completes.
  entry->timer.async_wait([this, id](const boost::system::error_code& error) {
    if (!error) fire(id);
  });
  timers_.emplace(id, std::move(entry));
  return id;
}

void AsioLoop::cancel(TimerId id) noexcept { timers_.erase(id); }

void AsioLoop::fire(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // Forgotten before it runs, so that a cancel from inside the callback finds nothing left.
  const std::unique_ptr<ScheduledTimer> entry = std::move(found->second);
  timers_.erase(found);
  runGuarded(entry->callback);
}

}  // namespace tamrik::server
