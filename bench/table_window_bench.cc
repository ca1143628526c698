// Frame figures of the table in a live window. A 1280 × 720 GtkWindow shows a table in the middle of a
// round through a SceneView, whose frame clock drives the effects, while a trick of three cards is
// gathered to a winner's pile again and again with the table's own moves on the GLib loop. Per frame
// it measures the window's draw (of the parts that changed), the frame's work on the clock (effects
// step, layout and paint) and the interval between drawn frames (by the clock's frame times and by the
// monotonic clock at the end of each frame; nothing is drawn while the cards cover their last stretch
// off the table, so each gather leaves one long interval); afterwards it checks that the still table draws nothing
// for two seconds. Without --scale it runs at the display's scale when GDK_SCALE is set, else at
// scales 1 and 2 (set on the X11 display).
//
// A plain program on the GTK main loop, so it needs a display: xvfb-run serves.
//   table_window_bench [--gathers N] [--scale S]...
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/asset_paths.h"
#include "ui/scene/scene_view.h"
#include "ui/shell/fonts.h"
#include "ui/shell/glib_loop.h"
#include "bench/busy_table.h"

namespace tamrik::table {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMoveSeconds = 0.28 * 1.3;  // a card's move at the default speed factor
constexpr gint64 kStillMicros = 2'000'000;   // how long the still table is watched
constexpr gint64 kPassLimitMicros = 120'000'000;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& message) {
  // Leaves at once: the table's moves may still be running, so nothing is torn down on the way.
  std::fprintf(stderr, "table_window_bench: %s\n", message.c_str());
  std::exit(1);
}

gboolean setFlag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean keepAwake(gpointer) { return G_SOURCE_CONTINUE; }

// Runs the GLib main context until `done` holds, failing when the pass takes far too long (a slow
// wake-up source makes sure the deadline is looked at even when nothing else happens).
template <typename Done>
void pumpUntil(Done done, gint64 deadline, const char* what) {
  const guint awake = g_timeout_add(250, keepAwake, nullptr);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) fail(std::string("timed out ") + what);
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(awake);
}

void pumpPending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Lays the trick out and sends it to the seats' piles in turn, as a round's tricks are gathered.
Task<void> gatherTricks(TableScene* table, int gathers, bool* done) {
  for (int gather = 0; gather < gathers; ++gather) {
    putTrick(*table);
    const scene::Vec2 pile = table->pileTarget(gather % 3);
    std::vector<Task<void>> moves;
    for (int number : kBusyTrick) moves.push_back(table->moveCard(cardOf(number), pile, kMoveSeconds));
    for (Task<void>& move : moves) co_await std::move(move);
    for (int number : kBusyTrick) table->setZone(cardOf(number), Zone::gone, 0);
    table->relayout();
  }
  *done = true;
}

struct Spread {
  double median = 0;
  double p95 = 0;
};

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 95 / 100)]};
}

// Collects the figures of the frames the view draws while `recording` is on. Hooked to the window's
// draw, before and after its handlers, so the view's paint of the table is inside (the view's own draw
// handler ends the emission, so nothing connected after it on the view would run), and to the frame
// clock's phases.
struct FrameRecorder {
  const scene::SceneView* view = nullptr;
  bool recording = false;
  std::vector<double> drawMs;
  std::vector<double> workMs;
  std::vector<double> intervalMs;      // between the clock's frame times
  std::vector<double> wallIntervalMs;  // between the ends of the frames on the monotonic clock
  long partialFrames = 0;  // frames whose clip left part of the window out
  double deviceScale = 0;  // of the surface the view drew into

  Clock::time_point workStart;
  Clock::time_point drawStart;
  long drawnBefore = 0;
  bool drew = false;
  bool fullClip = false;
  double drawnMs = 0;
  double workedMs = 0;
  gint64 lastFrameTime = -1;
  gint64 lastFrameEnd = -1;

  static void beforePaint(GdkFrameClock*, gpointer self) { static_cast<FrameRecorder*>(self)->workStart = Clock::now(); }

  static void paintDone(GdkFrameClock*, gpointer self) {
    auto* recorder = static_cast<FrameRecorder*>(self);
    recorder->workedMs = millisSince(recorder->workStart);
  }

  static void afterPaint(GdkFrameClock* clock, gpointer self) {
    auto* recorder = static_cast<FrameRecorder*>(self);
    if (!recorder->drew) return;
    recorder->drew = false;
    if (!recorder->recording) return;
    recorder->drawMs.push_back(recorder->drawnMs);
    recorder->workMs.push_back(recorder->workedMs);
    if (!recorder->fullClip) ++recorder->partialFrames;
    const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
    const gint64 frameEnd = g_get_monotonic_time();
    if (recorder->lastFrameTime >= 0) {
      recorder->intervalMs.push_back((frameTime - recorder->lastFrameTime) / 1000.0);
      recorder->wallIntervalMs.push_back((frameEnd - recorder->lastFrameEnd) / 1000.0);
    }
    recorder->lastFrameTime = frameTime;
    recorder->lastFrameEnd = frameEnd;
  }

  static gboolean drawBegins(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* recorder = static_cast<FrameRecorder*>(self);
    GdkRectangle clip;
    recorder->fullClip = gdk_cairo_get_clip_rectangle(cr, &clip) && clip.x <= 0 && clip.y <= 0 &&
                         clip.x + clip.width >= kBusyWidth && clip.y + clip.height >= kBusyHeight;
    double scaleX = 0;
    double scaleY = 0;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    recorder->deviceScale = scaleX;
    recorder->drawnBefore = recorder->view->framesDrawn();
    recorder->drawStart = Clock::now();
    return FALSE;
  }

  static gboolean drawEnds(GtkWidget*, cairo_t*, gpointer self) {
    auto* recorder = static_cast<FrameRecorder*>(self);
    recorder->drawnMs = millisSince(recorder->drawStart);
    recorder->drew = recorder->view->framesDrawn() > recorder->drawnBefore;
    return FALSE;
  }
};

void printSpread(const char* what, const std::vector<double>& values) {
  const Spread spread = spreadOf(values);
  std::printf("  %-44s median %6.2f ms   p95 %6.2f ms\n", what, spread.median, spread.p95);
}

// One pass at the display's current scale; answers whether the still table stayed still.
bool measurePass(int gathers) {
  const gint64 deadline = g_get_monotonic_time() + kPassLimitMicros;
  ui::GLibLoop loop;
  TableScene table(loop);
  scene::SceneView view(table.scene());
  view.onResize = [&table](scene::Vec2 size) { table.resize(size.x, size.y); };

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tamrik table frames");
  gtk_window_set_default_size(GTK_WINDOW(window), kBusyWidth, kBusyHeight);
  gtk_container_add(GTK_CONTAINER(window), view.widget());
  gtk_widget_realize(window);
  const int scale = gtk_widget_get_scale_factor(window);
  cards::SvgTexts texts;
  setUpBusyTable(table, std::make_shared<const cards::FaceSet>(cards::buildFaceSet(assetPath("assets"), "en", scale, texts)),
                 std::make_shared<const cards::Atlas>(cards::buildAtlas(assetPath("assets"))));

  FrameRecorder recorder;
  recorder.view = &view;
  g_signal_connect(window, "draw", G_CALLBACK(FrameRecorder::drawBegins), &recorder);
  g_signal_connect_after(window, "draw", G_CALLBACK(FrameRecorder::drawEnds), &recorder);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  g_signal_connect(clock, "before-paint", G_CALLBACK(FrameRecorder::beforePaint), &recorder);
  g_signal_connect_after(clock, "paint", G_CALLBACK(FrameRecorder::paintDone), &recorder);
  g_signal_connect_after(clock, "after-paint", G_CALLBACK(FrameRecorder::afterPaint), &recorder);

  gtk_widget_show_all(window);
  const auto settled = [&] { return view.framesDrawn() > 0 && !view.isTicking() && !table.scene().needsPaint(); };
  pumpUntil(settled, deadline, "waiting for the first frame");
  pumpPending();
  GtkAllocation allocation;
  gtk_widget_get_allocation(view.widget(), &allocation);

  bool done = false;
  recorder.recording = true;
  const Clock::time_point start = Clock::now();
  Task<void> gathering = gatherTricks(&table, gathers, &done);
  pumpUntil([&] { return done && settled(); }, deadline, "gathering the tricks");
  const double seconds = millisSince(start) / 1000;
  recorder.recording = false;
  gathering.result();

  pumpPending();
  const long stillFrames = view.framesDrawn();
  bool watched = false;
  g_timeout_add(kStillMicros / 1000, setFlag, &watched);
  pumpUntil([&] { return watched; }, deadline, "watching the still table");
  const long drawnWhileStill = view.framesDrawn() - stillFrames;
  const bool ticking = view.isTicking();

  std::printf("scale %d: view %d × %d, drawn at device scale %.0f\n", scale, allocation.width, allocation.height,
              recorder.deviceScale);
  std::printf("  frames: %zu over %.2f s, %ld of them repainting only part of the window\n", recorder.drawMs.size(),
              seconds, recorder.partialFrames);
  printSpread("draw (window draw with the table's paint)", recorder.drawMs);
  printSpread("frame work (effects step, layout, paint)", recorder.workMs);
  printSpread("interval between frames (clock frame times)", recorder.intervalMs);
  printSpread("interval between frames (after-paint, wall)", recorder.wallIntervalMs);
  std::printf("  still afterwards: %ld frames drawn in %.1f s, %s\n", drawnWhileStill, kStillMicros / 1e6,
              ticking ? "still ticking" : "not ticking");

  g_signal_handlers_disconnect_by_data(clock, &recorder);
  g_signal_handlers_disconnect_by_data(window, &recorder);
  gtk_widget_destroy(window);
  pumpPending();
  return drawnWhileStill == 0 && !ticking;
}

struct Options {
  int gathers = 30;
  std::vector<int> scales;  // set on the display before each pass; none: the display's own
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
    if (arg == "--gathers" && value > 0) {
      options.gathers = value;
    } else if (arg == "--scale" && value > 0) {
      options.scales.push_back(value);
    } else {
      fail("usage: table_window_bench [--gathers N] [--scale S]...");
    }
  }
  if (options.scales.empty() && !g_getenv("GDK_SCALE")) options.scales = {1, 2};
  return options;
}

int run(int argc, char** argv) {
  const Options options = parse(argc, argv);
  // No accessibility bridge: it wants a session bus that a virtual display usually lacks.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "table_window_bench: no display (set DISPLAY or run it under xvfb-run)\n");
    return 2;
  }
  ui::registerAppFonts();
  GdkDisplay* display = gdk_display_get_default();
  std::printf("table_window_bench: %d × %d window, %d gathers of a 3-card trick, %.3f s per move\n", kBusyWidth, kBusyHeight,
              options.gathers, kMoveSeconds);
  bool still = true;
  if (options.scales.empty()) {
    still = measurePass(options.gathers);
  } else if (!GDK_IS_X11_DISPLAY(display)) {
    fail("the scale can be set only on an X11 display; set GDK_SCALE instead");
  } else {
    for (int scale : options.scales) {
      gdk_x11_display_set_window_scale(display, scale);
      still = measurePass(options.gathers) && still;
    }
  }
  if (!still) {
    std::fprintf(stderr, "table_window_bench: the still table went on drawing\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tamrik::table

int main(int argc, char** argv) { return tamrik::table::run(argc, argv); }
