// GLibLoop: the EventLoop of the app, on the default GLib main context (the GTK main loop).
// Posted callbacks run from an idle source, timers from timeout sources, callbacks of other threads
// from a source of their own, all at the default priority; the clock is GLib's monotonic clock.
// Exceptions never escape into GLib: a callback that throws is logged and dropped. Use from the GTK
// main thread only, except for the posters. Sources still pending when the loop is destroyed are
// removed, and its posters refuse from then on.
#pragma once

#include <glib.h>

#include <deque>
#include <map>
#include <memory>

#include "base/event_loop.h"

namespace tamrik::ui {

class GLibLoop final : public EventLoop {
 public:
  GLibLoop();
  ~GLibLoop() override;
  GLibLoop(const GLibLoop&) = delete;
  GLibLoop& operator=(const GLibLoop&) = delete;

  void post(Callback callback) override;
  LoopPoster poster() override { return LoopPoster(inbox_); }
  Duration now() const override;

 protected:
  TimerId schedule(Duration delay, Callback callback) override;
  void cancel(TimerId id) noexcept override;

 private:
  struct TimerSource;
  static gboolean runPostedThunk(gpointer self);
  static gboolean fireTimerThunk(gpointer source);
  static gboolean dispatchInbox(GSource* source, GSourceFunc, gpointer);
  void runPosted();
  void fireTimer(TimerId id);

  // Dispatched whenever its ready time is set, which a post to the inbox does from its own thread.
  GSource* const inboxSource_;
  const std::shared_ptr<CrossThreadInbox> inbox_;
  std::deque<Callback> posted_;
  guint idleSource_ = 0;
  TimerId nextId_ = 1;
  std::map<TimerId, TimerSource*> timers_;
};

// Runs `callback`, logging instead of propagating what it throws (the boundary to GLib).
void runGuarded(const EventLoop::Callback& callback) noexcept;

}  // namespace tamrik::ui
