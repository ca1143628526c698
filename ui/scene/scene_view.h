// SceneView: shows a Scene in a GtkDrawingArea.
//
// The view gives the scene the widget's size, draws it when GTK asks, turns mouse presses, motion and
// releases of the first button into Scene::press/drag/release (a broken grab into cancelPointer),
// and drives Scene::advance from the widget's frame clock. It ticks only while the scene animates:
// the tick callback is added when the scene reports a change while an effect runs and is removed at
// the first frame with nothing moving, so a still scene costs no frames and no redraws. Redraws are
// queued only when the scene changed. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "ui/scene/scene.h"

namespace tamrik::scene {

class SceneView {
 public:
  // REQUIRES: `scene` outlives the view. The view takes over the scene's onInvalidated callback.
  explicit SceneView(Scene& scene);
  SceneView(const SceneView&) = delete;
  SceneView& operator=(const SceneView&) = delete;
  // Removes the tick callback and the signal handlers and drops the view's reference to the widget.
  ~SceneView();

  // The drawing area (the view holds a reference; pack it into a container to show it).
  GtkWidget* widget() const { return area_; }
  // Whether the frame-clock tick callback is installed right now.
  bool isTicking() const { return tickId_ != 0; }
  // Frames drawn so far (for the still-table check and figures).
  long framesDrawn() const { return framesDrawn_; }

  // Called after the scene took a new size from the widget, before it is drawn at that size.
  std::function<void(Vec2 size)> onResize;

 private:
  static gboolean drawThunk(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void sizeThunk(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean pressThunk(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean motionThunk(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean releaseThunk(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean tickThunk(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static gboolean grabBrokenThunk(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void realizeThunk(GtkWidget* widget, gpointer self);
  static void unrealizeThunk(GtkWidget* widget, gpointer self);
  static void layoutThunk(GdkFrameClock* clock, gpointer self);
  // Asks GTK to draw again only what the scene says changed.
  void queueDamage();

  void invalidated();
  void startTicking();
  bool tick(gint64 frameTime);

  Scene& scene_;
  GtkWidget* area_ = nullptr;
  guint tickId_ = 0;
  // The frame clock while the widget is realized: the damage is taken in its layout phase, after the
  // frame's ticks and before its paint.
  GdkFrameClock* clock_ = nullptr;
  gulong layoutHandler_ = 0;
  bool damagePending_ = false;
  gint64 lastFrameTime_ = -1;
  bool pressed_ = false;
  Vec2 lastPointer_;
  long framesDrawn_ = 0;
};

}  // namespace tamrik::scene
