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
  log::runCatching("uncaught error in a loop callback", callback);
}

namespace {

// The inbox's source: no file to poll, dispatched by its ready time alone. It carries the inbox as
// its own field so that its dispatch needs nothing else.
struct InboxSource {
  GSource source;
  CrossThreadInbox* inbox;
};

}  // namespace

gboolean GLibLoop::dispatchInbox(GSource* source, GSourceFunc, gpointer) {
  // Reset before taking: a post that comes after the take sets it again and gets the next turn.
  g_source_set_ready_time(source, -1);
  for (const Callback& callback : reinterpret_cast<InboxSource*>(source)->inbox->takeAll()) runGuarded(callback);
  return G_SOURCE_CONTINUE;
}

GLibLoop::GLibLoop()
    : inboxSource_([] {
        static GSourceFuncs funcs{nullptr, nullptr, &GLibLoop::dispatchInbox, nullptr, nullptr, nullptr};
        return g_source_new(&funcs, sizeof(InboxSource));
      }()),
      // Setting a source's ready time is safe from any thread: it takes the context's lock and wakes
      // the context, as GLib's own cancellable sources rely on.
      inbox_(std::make_shared<CrossThreadInbox>([source = inboxSource_] { g_source_set_ready_time(source, 0); })) {
  reinterpret_cast<InboxSource*>(inboxSource_)->inbox = inbox_.get();
  g_source_set_priority(inboxSource_, G_PRIORITY_DEFAULT);
  g_source_set_ready_time(inboxSource_, -1);
  g_source_attach(inboxSource_, nullptr);
}

GLibLoop::~GLibLoop() {
  // First: from here on no other thread touches the source, and what the inbox drops may still use
  // the rest of this loop.
  inbox_->close();
  g_source_destroy(inboxSource_);
  g_source_unref(inboxSource_);
  if (idleSource_ != 0) g_source_remove(idleSource_);
  // Callbacks destroyed here may resume coroutines that cancel their timers on this loop: they find
  // none left.
  const std::map<TimerId, TimerSource*> timers = std::exchange(timers_, {});
  for (const auto& [id, source] : timers) g_source_remove(source->sourceId);
  for (const auto& [id, source] : timers) delete source;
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
