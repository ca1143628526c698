/*
 * Draws one radial gradient whose shape and colours are read from the palette on each draw, and
 * wraps that painting in a drawing area.
 */
#include "ui/shell/page_background.h"

#include <algorithm>

#include "ui/shell/theme_palette.h"

namespace tamrik::ui {

void paintPageBackground(cairo_t* cr, double width, double height) {
  const ThemePalette& palette = themePalette();
  // Alignment 0 is the middle and -1 the left or top edge: at height 800 a pageCentreY of -0.45
  // gives 400 × 0.55 = 220.
  const double centreX = width / 2 * (1 + palette.pageCentreX);
  const double centreY = height / 2 * (1 + palette.pageCentreY);
  const double radius = palette.pageRadius * std::min(width, height);
  cairo_pattern_t* gradient = cairo_pattern_create_radial(centreX, centreY, 0, centreX, centreY, radius);
  cairo_pattern_add_color_stop_rgb(gradient, 0, palette.pageCentre.red, palette.pageCentre.green, palette.pageCentre.blue);
  cairo_pattern_add_color_stop_rgb(gradient, 1, palette.pageEdge.red, palette.pageEdge.green, palette.pageEdge.blue);
  cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  // The context holds its own ref to the source, so this releases only ours.
  cairo_pattern_destroy(gradient);
}

GtkWidget* createPageBackground() {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, gpointer) -> gboolean {
                     paintPageBackground(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
                     return FALSE;
                   }),
                   nullptr);
  return area;
}

}  // namespace tamrik::ui
