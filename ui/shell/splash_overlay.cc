/*
 * Draws a full-window splash and fades it away on a fixed timeline. The drawing area owns its
 * state, which holds the schedule, the image and the idle source; the schedule's callbacks point
 * back to that state. An idle callback loads the image and reports it to the schedule, which moves
 * on through hold, fade and removal. Each draw reads the fade progress from the schedule and turns
 * it into scale and opacities, so the drawing keeps no clock of its own.
 */
#include "ui/shell/splash_overlay.h"

#include <algorithm>
#include <memory>

#include "base/asset_paths.h"
#include "base/log.h"
#include "ui/shell/curves.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {

// Clamping t first keeps both opacities defined for progress outside 0..1. The icon runs through
// its own fade within the first 55 %: at t = 0.275 it is half-way, and its opacity is about 1 -
// 0.6846 = 0.315.
SplashLook splashLookAt(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return SplashLook{
      .iconScale = 1.0 + 0.08 * kEaseOutCubic.at(t),
      .iconOpacity = 1.0 - interval(kEaseOut, 0.0, 0.55, t),
      .overlayOpacity = 1.0 - kEaseInOutCubic.at(t),
  };
}

// The timer callbacks capture `this`, so a schedule must stay at one address while a timer is
// pending.
SplashSchedule::SplashSchedule(EventLoop& loop, Callbacks callbacks) : loop_(loop), callbacks_(std::move(callbacks)) {
  timer_ = loop_.startTimer(kImageWait, [this] { release(); });
}

void SplashSchedule::imageLoaded() { release(); }

void SplashSchedule::release() {
  // Both the wait timer and imageLoaded() end here, and the second to arrive must not restart the
  // hold. An image at 120 ms gives release at 120, fade at 1020 and removal at 1620.
  if (released_) return;
  released_ = true;
  timer_ = loop_.startTimer(kHold, [this] {
    // Set before startFade is called, so a draw caused by that callback already finds a progress
    // value.
    fadeStart_ = loop_.now();
    timer_ = loop_.startTimer(kFade, [this] {
      if (callbacks_.remove) callbacks_.remove();
    });
    if (callbacks_.startFade) callbacks_.startFade();
  });
  if (callbacks_.releaseLaunch) callbacks_.releaseLaunch();
}

std::optional<double> SplashSchedule::fadeProgress() const {
  if (!fadeStart_) return std::nullopt;
  // Both counts are in the unit of Duration, so the quotient needs no conversion; as doubles, 300
  // / 600 gives 0.5 and not 0.
  const double elapsed = static_cast<double>((loop_.now() - *fadeStart_).count());
  return std::clamp(elapsed / static_cast<double>(kFade.count()), 0.0, 1.0);
}

namespace {

constexpr double kIconSize = 256;
constexpr char kSplashKey[] = "tamrik-splash";

// Belongs to the drawing area as object data and is deleted with it. `image` holds one reference
// and stays null until the load succeeds.
struct Splash {
  GtkWidget* area = nullptr;
  GdkPixbuf* image = nullptr;
  std::unique_ptr<SplashSchedule> schedule;
  guint tick = 0;
  guint loadSource = 0;

  ~Splash() {
    // The pending idle callback holds a raw pointer to this object, so it must not run after the
    // deletion.
    if (loadSource) g_source_remove(loadSource);
    if (image) g_object_unref(image);
  }
};

gboolean drawSplash(GtkWidget* area, cairo_t* cr, gpointer) {
  auto* splash = static_cast<Splash*>(g_object_get_data(G_OBJECT(area), kSplashKey));
  const double width = gtk_widget_get_allocated_width(area);
  const double height = gtk_widget_get_allocated_height(area);
  // Before the fade there is no progress, and 0.0 gives the full-size, opaque look.
  const SplashLook look = splashLookAt(splash->schedule->fadeProgress().value_or(0.0));
  // Background and icon are gathered in a group and painted once with the overlay's opacity.
  // Fading them one by one would let the background show through the icon.
  cairo_push_group(cr);
  const Colour background = themePalette().pageCentre;
  cairo_set_source_rgb(cr, background.red, background.green, background.blue);
  cairo_paint(cr);
  if (splash->image) {
    const double pixels = std::max(gdk_pixbuf_get_width(splash->image), gdk_pixbuf_get_height(splash->image));
    // The longer side of the image is mapped to `side`. A 512-pixel square in a 1000 × 800 window
    // gets 256, a scale of 0.5, and grows to 276.48 at the end of the fade.
    const double side = std::min({kIconSize, width, height}) * look.iconScale;
    cairo_save(cr);
    cairo_translate(cr, (width - side) / 2, (height - side) / 2);
    cairo_scale(cr, side / pixels, side / pixels);
    gdk_cairo_set_source_pixbuf(cr, splash->image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, look.iconOpacity);
    cairo_restore(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, look.overlayOpacity);
  return TRUE;
}

}  // namespace

void addSplashOverlay(GtkOverlay* overlay, EventLoop& loop, std::function<void()> releaseLaunch) {
  GtkWidget* area = gtk_drawing_area_new();
  auto* splash = new Splash;
  splash->area = area;
  g_object_set_data_full(G_OBJECT(area), kSplashKey, splash, [](gpointer data) { delete static_cast<Splash*>(data); });
  g_signal_connect(area, "draw", G_CALLBACK(drawSplash), nullptr);
  splash->schedule = std::make_unique<SplashSchedule>(
      loop, SplashSchedule::Callbacks{
                .releaseLaunch = std::move(releaseLaunch),
                .startFade =
                    [splash] {
                      // Redraws on every frame are needed only once the fade runs; until then the
                      // picture changes just when the image arrives.
                      splash->tick = gtk_widget_add_tick_callback(
                          splash->area,
                          [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
                            gtk_widget_queue_draw(widget);
                            return G_SOURCE_CONTINUE;
                          },
                          nullptr, nullptr);
                    },
                .remove =
                    [splash] {
                      log::debug("splash removed");
                      gtk_widget_destroy(splash->area);
                    },
            });
  gtk_overlay_add_overlay(overlay, area);
  gtk_widget_show(area);
  // The image loads on the next turn of the loop, so the root is in place first.
  splash->loadSource = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* splash = static_cast<Splash*>(data);
        // The source ends when this callback returns, so its id is cleared to keep the destructor
        // from removing it again.
        splash->loadSource = 0;
        const std::string path = assetPath("assets/icon/tamrik_splash_launch.png").string();
        GError* error = nullptr;
        splash->image = gdk_pixbuf_new_from_file(path.c_str(), &error);
        // A failed load does not tell the schedule: the 1000 ms wait runs out and the splash goes
        // on without an icon.
        if (!splash->image) {
          log::debug(std::string("splash image unavailable: ") + (error ? error->message : path));
          g_clear_error(&error);
          return G_SOURCE_REMOVE;
        }
        gtk_widget_queue_draw(splash->area);
        splash->schedule->imageLoaded();
        return G_SOURCE_REMOVE;
      },
      splash);
}

}  // namespace tamrik::ui
