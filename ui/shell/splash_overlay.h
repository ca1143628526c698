// The start-up splash: drawn over the whole app until it has faded out, once per run.
//
// Timeline: it starts loading the launch image at once. When the image has loaded, or after 1000 ms
// if it has not (whichever comes first, once), the platform's launch screen is released (the runner
// shows its window); 900 ms later a 600 ms fade runs; then the overlay is removed for good.
// While present it paints #303A23 with the icon, 256 × 256, scaled to fit and centred.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "base/event_loop.h"

namespace tamrik::ui {

// How the splash looks at fade progress t (0..1).
struct SplashLook {
  double iconScale;       // 1 + 0.08 × ease-out-cubic(t)
  double iconOpacity;     // 1 − ease-out over the first 55 % of the fade
  double overlayOpacity;  // 1 − ease-in-out-cubic(t)
};
SplashLook splashLookAt(double t);

// The timeline on an event loop, apart from any drawing, so it is tested on a virtual clock.
class SplashSchedule {
 public:
  static constexpr Duration kImageWait{1000};
  static constexpr Duration kHold{900};
  static constexpr Duration kFade{600};

  struct Callbacks {
    std::function<void()> releaseLaunch;  // once
    std::function<void()> startFade;      // once, kHold after the release
    std::function<void()> remove;         // once, kFade after the fade began
  };

  // Starts the 1000 ms wait for the image. REQUIRES: `loop` outlives the schedule.
  SplashSchedule(EventLoop& loop, Callbacks callbacks);
  // The image is ready (or failed to load: then the wait runs out by itself).
  void imageLoaded();
  // Fade progress 0..1 at the loop's current time; nothing before the fade began.
  std::optional<double> fadeProgress() const;
  bool released() const { return released_; }

 private:
  void release();

  EventLoop& loop_;
  Callbacks callbacks_;
  Timer timer_;
  bool released_ = false;
  std::optional<Duration> fadeStart_;
};

// Puts the splash over `overlay` (as its top layer) and runs its timeline. `releaseLaunch` is called
// once, when the launch screen may go. The overlay widget removes itself when done.
void addSplashOverlay(GtkOverlay* overlay, EventLoop& loop, std::function<void()> releaseLaunch);

}  // namespace tamrik::ui
