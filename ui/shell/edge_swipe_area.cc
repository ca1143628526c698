/*
 * Wraps a page in an event box and runs a callback when a drag from the left edge becomes a swipe.
 * The box owns a SwipeState, which the gesture's handlers share: drag-begin rearms it and
 * drag-update tests the drag and fires at most once.
 */
#include "ui/shell/edge_swipe_area.h"

#include <cmath>
#include <string>

#include "base/log.h"

namespace tamrik::ui {

bool EdgeSwipe::isSwipe(double startX, double startY, double x, double y) {
  // From (10, 100) to (80, 130) is 70 across and 30 down, so it counts; ending at y = 180 it does
  // not, as 80 exceeds 70.
  const double across = x - startX;
  return startX >= 0 && startX <= kEdgeWidth && across >= kTravel && across > std::abs(y - startY);
}

namespace {

constexpr char kSwipeKey[] = "tamrik-edge-swipe";

struct SwipeState {
  std::function<void()> onSwipe;
  GtkGesture* gesture = nullptr;
  bool fired = false;

  ~SwipeState() {
    // The widget does not own a gesture made for it, so the state holds and releases that
    // reference.
    if (gesture) g_object_unref(gesture);
  }
};

void onDragUpdate(GtkGestureDrag* gesture, double offsetX, double offsetY, gpointer data) {
  auto* swipe = static_cast<SwipeState*>(data);
  double startX = 0;
  double startY = 0;
  gtk_gesture_drag_get_start_point(gesture, &startX, &startY);
  if (swipe->fired || !EdgeSwipe::isSwipe(startX, startY, startX + offsetX, startY + offsetY)) return;
  swipe->fired = true;
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  // Destroying the area deletes the state and its onSwipe, so a copy is run and swipe is not
  // touched afterwards.
  std::function<void()> act = swipe->onSwipe;  // may destroy the area
  // An exception must not unwind through GTK's C frames.
  try {
    if (act) act();
  } catch (const std::exception& error) {
    log::error(std::string("edge swipe failed: ") + error.what());
  }
}

}  // namespace

GtkWidget* EdgeSwipeArea::create(GtkWidget* child, std::function<void()> onSwipe) {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_container_add(GTK_CONTAINER(box), child);
  auto* state = new SwipeState{.onSwipe = std::move(onSwipe)};
  g_object_set_data_full(G_OBJECT(box), kSwipeKey, state, [](gpointer data) { delete static_cast<SwipeState*>(data); });
  // Watched in the capture phase, so the table below still gets its presses; claimed only once the
  // drag has become a swipe.
  state->gesture = gtk_gesture_drag_new(box);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(state->gesture), GTK_PHASE_CAPTURE);
  g_signal_connect(state->gesture, "drag-begin", G_CALLBACK(+[](GtkGestureDrag*, double, double, gpointer data) {
                     static_cast<SwipeState*>(data)->fired = false;
                   }),
                   state);
  g_signal_connect(state->gesture, "drag-update", G_CALLBACK(onDragUpdate), state);
  gtk_widget_show(box);
  return box;
}

}  // namespace tamrik::ui
