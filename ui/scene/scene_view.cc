#include "ui/scene/scene_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/log.h"

namespace tamrik::scene {

namespace {

// A frame after a long stall moves the animation on by at most this much, so it is seen to finish.
constexpr double kLongestStep = 0.1;

template <typename Body>
void guarded(const char* where, Body&& body) {
  // Exceptions never cross into GTK.
  try {
    body();
  } catch (const std::exception& error) {
    log::debug(std::string("SceneView ") + where + ": " + error.what());
  }
}

}  // namespace

SceneView::SceneView(Scene& scene) : scene_(scene), area_(gtk_drawing_area_new()) {
  g_object_ref_sink(area_);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_KEY_PRESS_MASK);
  // It takes the keyboard focus when pressed, so the page around it gets the keys (they bubble up).
  gtk_widget_set_can_focus(area_, TRUE);
  g_signal_connect(area_, "draw", G_CALLBACK(drawThunk), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(sizeThunk), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(pressThunk), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(motionThunk), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(releaseThunk), this);
  g_signal_connect(area_, "grab-broken-event", G_CALLBACK(grabBrokenThunk), this);
  g_signal_connect(area_, "realize", G_CALLBACK(realizeThunk), this);
  g_signal_connect(area_, "unrealize", G_CALLBACK(unrealizeThunk), this);
  scene_.onInvalidated = [this] { invalidated(); };
}

SceneView::~SceneView() {
  scene_.onInvalidated = nullptr;
  if (tickId_ != 0) gtk_widget_remove_tick_callback(area_, tickId_);
  unrealizeThunk(area_, this);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
}

void SceneView::invalidated() {
  if (clock_) {
    damagePending_ = true;
    gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_LAYOUT);
  } else {
    gtk_widget_queue_draw(area_);
  }
  if (scene_.isAnimating()) startTicking();
}

void SceneView::queueDamage() {
  const std::optional<std::vector<Rect>> damage = scene_.takeDamage();
  if (!damage) {
    gtk_widget_queue_draw(area_);
    return;
  }
  for (const Rect& r : *damage) {
    const int left = static_cast<int>(std::floor(r.x));
    const int top = static_cast<int>(std::floor(r.y));
    gtk_widget_queue_draw_area(area_, left, top, static_cast<int>(std::ceil(r.x + r.width)) - left,
                               static_cast<int>(std::ceil(r.y + r.height)) - top);
  }
}

void SceneView::realizeThunk(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  self->clock_ = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(widget)));
  self->layoutHandler_ = g_signal_connect(self->clock_, "layout", G_CALLBACK(layoutThunk), self);
}

void SceneView::unrealizeThunk(GtkWidget*, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  if (!self->clock_) return;
  g_signal_handler_disconnect(self->clock_, self->layoutHandler_);
  g_object_unref(self->clock_);
  self->clock_ = nullptr;
  self->layoutHandler_ = 0;
  // Changes not yet handed over are drawn whole once the widget is back.
  if (self->damagePending_) gtk_widget_queue_draw(self->area_);
  self->damagePending_ = false;
}

void SceneView::layoutThunk(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  if (!self->damagePending_) return;
  self->damagePending_ = false;
  guarded("damage", [&] { self->queueDamage(); });
  // A move that started unseen (the host was told of the first change only) still needs its ticks,
  // even when nothing is drawn this frame.
  if (self->scene_.isAnimating()) self->startTicking();
}

void SceneView::startTicking() {
  if (tickId_ != 0) return;
  lastFrameTime_ = -1;
  tickId_ = gtk_widget_add_tick_callback(area_, tickThunk, this, nullptr);
}

bool SceneView::tick(gint64 frameTime) {
  const double step = lastFrameTime_ < 0 ? 0 : std::min(kLongestStep, (frameTime - lastFrameTime_) / 1e6);
  lastFrameTime_ = frameTime;
  guarded("frame", [&] { scene_.advance(step); });
  if (scene_.isAnimating()) return true;
  tickId_ = 0;
  return false;
}

gboolean SceneView::drawThunk(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  guarded("draw", [&] {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    const Vec2 size = self->scene_.size();
    // Drawn whole: whatever damage is still owed is settled by this frame.
    if (left <= 0 && top <= 0 && right >= size.x && bottom >= size.y) self->scene_.takeDamage();
    self->scene_.paint(cr);
  });
  ++self->framesDrawn_;
  // A change made before the first frame started no tick; the first paint does.
  if (self->scene_.isAnimating()) self->startTicking();
  return TRUE;
}

void SceneView::sizeThunk(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  const Vec2 size{static_cast<double>(allocation->width), static_cast<double>(allocation->height)};
  if (size == self->scene_.size()) return;
  guarded("resize", [&] {
    self->scene_.setSize(size);
    if (self->onResize) self->onResize(size);
  });
}

gboolean SceneView::pressThunk(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  gtk_widget_grab_focus(self->area_);
  self->pressed_ = true;
  self->lastPointer_ = {event->x, event->y};
  bool taken = false;
  guarded("press", [&] { taken = self->scene_.press(self->lastPointer_); });
  return taken;
}

gboolean SceneView::motionThunk(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  if (!self->pressed_) return FALSE;
  const Vec2 now{event->x, event->y};
  const Vec2 delta = now - self->lastPointer_;
  self->lastPointer_ = now;
  guarded("drag", [&] { self->scene_.drag(delta); });
  return TRUE;
}

gboolean SceneView::releaseThunk(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  if (event->button != 1 || !self->pressed_) return FALSE;
  self->pressed_ = false;
  guarded("release", [&] { self->scene_.release({event->x, event->y}); });
  return TRUE;
}

gboolean SceneView::grabBrokenThunk(GtkWidget*, GdkEvent*, gpointer data) {
  // The press ended elsewhere (another window took the pointer): it ends without a release.
  auto* self = static_cast<SceneView*>(data);
  if (!self->pressed_) return FALSE;
  self->pressed_ = false;
  guarded("cancel", [&] { self->scene_.cancelPointer(); });
  return FALSE;
}

gboolean SceneView::tickThunk(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<SceneView*>(data);
  return self->tick(gdk_frame_clock_get_frame_time(clock)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace tamrik::scene
