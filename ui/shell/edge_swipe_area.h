// EdgeSwipeArea: wraps a page so that a drag starting at its left edge and travelling right opens
// something (the game screen's menu). A drag counts when it starts within kEdgeWidth of the left edge
// and moves at least kTravel to the right, more sideways than up or down.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace tamrik::ui {

struct EdgeSwipe {
  static constexpr double kEdgeWidth = 24;
  static constexpr double kTravel = 64;
  // Whether a drag from (startX, startY) to (x, y) is a swipe in from the left edge.
  static bool isSwipe(double startX, double startY, double x, double y);
};

struct EdgeSwipeArea {
  // A container holding `child` that calls `onSwipe` once per qualifying drag.
  static GtkWidget* create(GtkWidget* child, std::function<void()> onSwipe);
};

}  // namespace tamrik::ui
