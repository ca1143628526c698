#include "ui/shell/glib_loop.h"

#include <exception>
#include <string>

#include "base/log.h"

namespace tamrik::ui {

struct GLibLoop::TimerSource {
  GLibLoop* loop;
  TimerId id;
  guint sourceId;
  Callback callback;
};

void runGuarded(const EventLoop::Callback& callback) noexcept {
  try {
    callback();
  } catch (const std::exception& error) {
    log::error(std::string("uncaught error in a loop callback: ") + error.what());
  } catch (...) {
    log::error("uncaught error in a loop callback");
  }
}

GLibLoop::GLibLoop() = default;

GLibLoop::~GLibLoop() {
  if (idleSource_ != 0) g_source_remove(idleSource_);
  for (auto& [id, source] : timers_) {
    g_source_remove(source->sourceId);
    delete source;
  }
}

void GLibLoop::post(Callback callback) {
  posted_.push_back(std::move(callback));
  if (idleSource_ == 0) idleSource_ = g_idle_add_full(G_PRIORITY_DEFAULT, runPostedThunk, this, nullptr);
}

Duration GLibLoop::now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::microseconds(g_get_monotonic_time()));
}

gboolean GLibLoop::runPostedThunk(gpointer self) {
  static_cast<GLibLoop*>(self)->runPosted();
  return G_SOURCE_REMOVE;
}

void GLibLoop::runPosted() {
  idleSource_ = 0;
  // Only what was posted before this run; callbacks posted meanwhile get the next idle turn, so a
  // callback that re-posts itself never starves the rest of the main loop.
  std::deque<Callback> batch;
  batch.swap(posted_);
  for (const Callback& callback : batch) runGuarded(callback);
}

EventLoop::TimerId GLibLoop::schedule(Duration delay, Callback callback) {
  const TimerId id = nextId_++;
  auto* source = new TimerSource{this, id, 0, std::move(callback)};
  const auto milliseconds = static_cast<guint>(std::max<Duration::rep>(0, delay.count()));
  source->sourceId = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, fireTimerThunk, source, nullptr);
  timers_.emplace(id, source);
  return id;
}

void GLibLoop::cancel(TimerId id) noexcept {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  g_source_remove(found->second->sourceId);
  delete found->second;
  timers_.erase(found);
}

gboolean GLibLoop::fireTimerThunk(gpointer data) {
  auto* source = static_cast<TimerSource*>(data);
  source->loop->fireTimer(source->id);
  return G_SOURCE_REMOVE;
}

void GLibLoop::fireTimer(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // The source ends by returning G_SOURCE_REMOVE; forget it first so a cancel from inside the
  // callback (or the Timer's destructor) finds nothing left to remove.
  TimerSource* source = found->second;
  timers_.erase(found);
  Callback callback = std::move(source->callback);
  delete source;
  runGuarded(callback);
}

}  // namespace tamrik::ui
