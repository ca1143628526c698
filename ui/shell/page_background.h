// The page gradient every screen is painted on: radial, from the palette's centre colour to its edge
// colour, centred at (0, −0.45) in alignment units, radius 1.25 of the shorter side, clamped.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

namespace tamrik::ui {

// Paints the gradient over a `width` × `height` area at the origin.
void paintPageBackground(cairo_t* cr, double width, double height);

// A widget that fills its allocation with the gradient (a page's bottom layer).
GtkWidget* createPageBackground();

}  // namespace tamrik::ui
