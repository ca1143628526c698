#include "ui/shell/buttons.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"

namespace tamrik::ui {

// A refused tap leaves `last_` alone, so steady tapping still gets through: after 1000, a tap at
// 1499 is refused and one at 1500 accepted. An event time earlier than the last one is accepted,
// as the 32-bit input clock can wrap. `tapped_` keeps a first tap at a time below 500 from being
// measured against the initial zero.
bool TapCooldown::accept(Duration eventTime) {
  if (tapped_ && eventTime - last_ < kCooldown && eventTime >= last_) return false;
  tapped_ = true;
  last_ = eventTime;
  return true;
}

double pressOffset(bool pressed, double from, double depth, Duration sinceChange) {
  const double target = pressed ? depth : 0.0;
  const double progress = std::clamp(static_cast<double>(sinceChange.count()) / kPressMotion.count(), 0.0, 1.0);
  return from + (target - from) * progress;
}

namespace {

enum class Kind { menu, roundIcon, table };

constexpr char kStateKey[] = "tamrik-button";
constexpr double kDisabledOpacity = 0.45;

// Everything one button needs between events. The widget owns it through createButton, and the
// cooldown is per button, so a tap on one does not block another.
struct ButtonState {
  Kind kind;
  std::string label;
  std::string iconName;
  Colour colour;
  std::function<void()> onTap;
  bool enabled = true;
  bool pressed = false;
  bool inside = false;
  double offset = 0;      // how far the face has sunk
  double offsetFrom = 0;  // where the current motion started
  gint64 changedAt = 0;   // frame-clock time of the last press change, microseconds
  // Id of the running tick callback, 0 when the face is at rest; it prevents a second one from
  // being added.
  guint tick = 0;
  TapCooldown cooldown;
  GdkPixbuf* icon = nullptr;  // loaded on first draw, in the button's colour
  // The scale factor `icon` was loaded for; a different one on a later draw, say after a move to
  // another monitor, makes paintIcon load it again.
  int iconScale = 0;

  ButtonState(Kind kind, std::string label, std::string iconName, Colour colour, std::function<void()> onTap)
      : kind(kind), label(std::move(label)), iconName(std::move(iconName)), colour(colour), onTap(std::move(onTap)) {}
  // A copy would share the `icon` reference and release it twice.
  ButtonState(const ButtonState&) = delete;
  ButtonState& operator=(const ButtonState&) = delete;
  ~ButtonState() {
    if (icon) g_object_unref(icon);
  }

  // How far the face sinks. For the round button 52 + 4 fills its height of 56 exactly; 0 means no
  // motion, and the table button shows a press by a darker disc instead.
  double depth() const {
    switch (kind) {
      case Kind::menu: return MenuButton::kEdge;
      case Kind::roundIcon: return 4;
      case Kind::table: return 0;
    }
    return 0;
  }
};

// Null for a widget that createButton did not make; the callers check for it.
ButtonState* stateOf(GtkWidget* widget) {
  return static_cast<ButtonState*>(g_object_get_data(G_OBJECT(widget), kStateKey));
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // Corners larger than half a side would overlap, so the radius is capped there. The arcs run
  // clockwise from the top right, and Cairo joins them with the straight sides.
  radius = std::min({radius, width / 2, height / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setSource(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.opacity);
}

// Returns a new reference the caller must release, or null when the theme lacks the icon or
// loading fails. The pixbuf is in device pixels, so size 26 at scale 2 gives 52. The colour
// affects symbolic icons only; others keep their own.
GdkPixbuf* loadIcon(GtkWidget* widget, const std::string& name, int size, const Colour& colour) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget));
  const int scale = gtk_widget_get_scale_factor(widget);
  GtkIconInfo* info = gtk_icon_theme_lookup_icon_for_scale(theme, name.c_str(), size, scale,
                                                           GTK_ICON_LOOKUP_FORCE_SIZE);
  if (!info) return nullptr;
  const GdkRGBA rgba{colour.red, colour.green, colour.blue, colour.opacity};
  GdkPixbuf* pixbuf = gtk_icon_info_load_symbolic(info, &rgba, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(info);
  return pixbuf;
}

void paintIcon(cairo_t* cr, GtkWidget* widget, ButtonState& state, int size, double centreX, double centreY) {
  const int scale = gtk_widget_get_scale_factor(widget);
  // After a failed load `icon` stays null, so the lookup is repeated on the next draw and the
  // button appears without an icon meanwhile.
  if (!state.icon || state.iconScale != scale) {
    if (state.icon) g_object_unref(state.icon);
    state.icon = loadIcon(widget, state.iconName, size, state.colour);
    state.iconScale = scale;
  }
  if (!state.icon) return;
  cairo_save(cr);
  const double width = gdk_pixbuf_get_width(state.icon) / static_cast<double>(scale);
  const double height = gdk_pixbuf_get_height(state.icon) / static_cast<double>(scale);
  // Moving before scaling keeps the offsets in logical pixels; the scale then shrinks the 52
  // device pixels back to 26.
  cairo_translate(cr, centreX - width / 2, centreY - height / 2);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  gdk_cairo_set_source_pixbuf(cr, state.icon, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// A menu button's label: display font, size 20, weight 900, letter spacing 1.2, with this margin on
// either side.
constexpr int kMenuLabelMargin = 12;
// The label's layout in the widget's own Pango context, so that the width measured when the button is
// made is the width drawn (a Cairo context of its own may hint the text wider and cut it).
PangoLayout* menuLabelLayout(GtkWidget* widget, const std::string& label) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, std::string(themePalette().displayFont).c_str());
  pango_font_description_set_weight(font, PANGO_WEIGHT_HEAVY);
  pango_font_description_set_absolute_size(font, 20 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(1.2 * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_text(layout, label.c_str(), -1);
  return layout;
}

// The label's layout cut with an ellipsis to the room a button `width` wide leaves it.
PangoLayout* fittedMenuLabel(GtkWidget* widget, const std::string& label, double width) {
  PangoLayout* layout = menuLabelLayout(widget, label);
  pango_layout_set_width(layout, static_cast<int>((width - 2 * kMenuLabelMargin) * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  return layout;
}

bool labelIsWhole(GtkWidget* widget, const std::string& label, double width) {
  PangoLayout* layout = fittedMenuLabel(widget, label, width);
  const bool whole = !pango_layout_is_ellipsized(layout);
  g_object_unref(layout);
  return whole;
}

void paintMenuButton(cairo_t* cr, GtkWidget* widget, ButtonState& state) {
  const ThemePalette& palette = themePalette();
  const double width = gtk_widget_get_allocated_width(widget);
  const double face = MenuButton::kFaceHeight;
  const double radius = 18;
  // The edge, showing 6 pixels below the face.
  roundedRectangle(cr, 0, MenuButton::kEdge, width, face, radius);
  setSource(cr, palette.buttonEdge);
  cairo_fill(cr);
  // The face: accent light, middle, dark from top to bottom.
  const double top = state.offset;
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top, 0, top + face);
  const Colour stops[3] = {palette.accent[0], palette.accent[2], palette.accent[1]};
  for (int i = 0; i < 3; ++i) cairo_pattern_add_color_stop_rgb(gradient, i / 2.0, stops[i].red, stops[i].green, stops[i].blue);
  roundedRectangle(cr, 0, top, width, face, radius);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  // The label, one line with an ellipsis should the button be narrower than its label.
  PangoLayout* layout = fittedMenuLabel(widget, state.label, width);
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  const double x = kMenuLabelMargin, y = top + (face - textHeight) / 2;
  // A soft shadow 2 pixels down: the text smeared over a 3-pixel blur.
  const Colour shadow = palette.shadow;
  for (const auto& [dx, dy, share] : {std::tuple{0.0, 2.0, 0.5}, {-1.0, 2.5, 0.2}, {1.0, 2.5, 0.2}, {0.0, 3.5, 0.2}}) {
    cairo_move_to(cr, x + dx, y + dy);
    cairo_set_source_rgba(cr, shadow.red, shadow.green, shadow.blue, shadow.opacity * share);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_move_to(cr, x, y);
  setSource(cr, palette.white);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void paintRoundIconButton(cairo_t* cr, GtkWidget* widget, ButtonState& state) {
  const double diameter = RoundIconButton::kWidth;
  const double top = state.offset;
  // The radius is reduced by half the 1.5-pixel outline, so the stroke ends at the 52-pixel disc
  // and is not cut off at the widget's sides.
  cairo_arc(cr, diameter / 2, top + diameter / 2, diameter / 2 - 0.75, 0, 2 * M_PI);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top, 0, top + diameter);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0xF5 / 255.0, 0xF5 / 255.0, 0xF5 / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0xD0 / 255.0, 0xD0 / 255.0, 0xD0 / 255.0);
  cairo_set_source(cr, gradient);
  // Keeps the circle's path for the outline stroked below.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_line_width(cr, 1.5);
  cairo_set_source_rgb(cr, 0xBB / 255.0, 0xBB / 255.0, 0xBB / 255.0);
  cairo_stroke(cr);
  paintIcon(cr, widget, state, 26, diameter / 2, top + diameter / 2);
}

void paintTableButton(cairo_t* cr, GtkWidget* widget, ButtonState& state) {
  const double size = TableButton::kSize;
  cairo_arc(cr, size / 2, size / 2, size / 2, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0, 0, 0, state.pressed ? 0.5 : 0.35);
  cairo_fill(cr);
  paintIcon(cr, widget, state, 22, size / 2, size / 2);
}

// The keyboard focus ring: a 2.5-pixel line along the button's outline, over the face; shown only
// while the focus came by keyboard.
void paintFocusRing(cairo_t* cr, GtkWidget* widget, const ButtonState& state) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double inset = 1.25;
  switch (state.kind) {
    case Kind::menu: roundedRectangle(cr, inset, inset, width - 2 * inset, height - 2 * inset, 20); break;
    case Kind::roundIcon:
    case Kind::table:
      cairo_new_sub_path(cr);
      cairo_arc(cr, width / 2, std::min(width, height) / 2, std::min(width, height) / 2 - inset, 0, 2 * M_PI);
      break;
  }
  // Cream on the accent face; the accent on the light discs and over the table.
  setSource(cr, state.kind == Kind::menu ? themePalette().text : themePalette().accent[1]);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
}

gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  ButtonState* state = stateOf(widget);
  if (!state) return FALSE;
  const bool dim = !state->enabled;
  if (dim) cairo_push_group(cr);
  switch (state->kind) {
    case Kind::menu: paintMenuButton(cr, widget, *state); break;
    case Kind::roundIcon: paintRoundIconButton(cr, widget, *state); break;
    case Kind::table: paintTableButton(cr, widget, *state); break;
  }
  if (dim) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, kDisabledOpacity);
  }
  if (gtk_widget_has_visible_focus(widget)) paintFocusRing(cr, widget, *state);
  return TRUE;
}

// Runs once per frame while the face moves. Frame times are microseconds, hence the division by
// 1000.
gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer) {
  ButtonState* state = stateOf(widget);
  if (!state) return G_SOURCE_REMOVE;
  const Duration since{(gdk_frame_clock_get_frame_time(clock) - state->changedAt) / 1000};
  state->offset = pressOffset(state->pressed, state->offsetFrom, state->depth(), since);
  gtk_widget_queue_draw(widget);
  if (since >= kPressMotion) {
    // Cleared before the callback ends, or the next press would believe a motion is still running
    // and never start one.
    state->tick = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Starts from wherever the face is now, so a release halfway down does not jump. A tick already
// running is kept: it picks up the new start and time on its next frame.
void setPressed(GtkWidget* widget, ButtonState& state, bool pressed) {
  if (state.pressed == pressed) return;
  state.pressed = pressed;
  state.offsetFrom = state.offset;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  state.changedAt = clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
  // Without a frame clock, as before the widget is realised, or without a depth there is nothing
  // to animate, so the offset jumps to its end.
  if (state.depth() == 0 || !clock) {
    state.offset = pressed ? state.depth() : 0;
    gtk_widget_queue_draw(widget);
    return;
  }
  if (!state.tick) state.tick = gtk_widget_add_tick_callback(widget, onTick, nullptr, nullptr);
}

// Half-open bounds: in a 48-pixel button, x = 47.9 is inside and 48 is not. Coordinates can be
// negative because a held button keeps sending events from outside.
bool within(GtkWidget* widget, double x, double y) {
  return x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(widget) && y < gtk_widget_get_allocated_height(widget);
}

gboolean onPress(GtkWidget* widget, GdkEventButton* event, gpointer) {
  ButtonState* state = stateOf(widget);
  // GTK reports a double click as an extra event besides the two ordinary presses; the type check
  // drops it.
  if (!state || event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  // A disabled button still swallows the press, so it does not travel on to a parent widget.
  if (!state->enabled) return TRUE;
  state->inside = true;
  setPressed(widget, *state, true);
  return TRUE;
}

gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  ButtonState* state = stateOf(widget);
  if (!state || !state->pressed) return FALSE;
  state->inside = within(widget, event->x, event->y);
  return TRUE;
}

// Runs the tap once the cooldown allows it. The callback may destroy the button: it runs a copy, and
// nothing touches the button afterwards.
void activate(ButtonState& state, guint32 eventTime) {
  if (!state.cooldown.accept(Duration(eventTime))) return;
  std::function<void()> tap = state.onTap;
  try {
    if (tap) tap();
  } catch (const std::exception& error) {
    log::error(std::string("button action failed: ") + error.what());
  }
}

gboolean onRelease(GtkWidget* widget, GdkEventButton* event, gpointer) {
  ButtonState* state = stateOf(widget);
  if (!state || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (!state->pressed) return TRUE;
  setPressed(widget, *state, false);
  if (!state->enabled || !within(widget, event->x, event->y)) return TRUE;
  activate(*state, event->time);
  return TRUE;
}

// Return, Enter and Space act as a tap on the focused button; other keys go on (Tab, arrows move on).
gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
  ButtonState* state = stateOf(widget);
  if (!state || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (state->enabled) activate(*state, event->time);
      return TRUE;
    default:
      return FALSE;
  }
}

// The ring shows and goes with the keyboard focus.
gboolean onFocusChange(GtkWidget* widget, GdkEventFocus*, gpointer) {
  gtk_widget_queue_draw(widget);
  return FALSE;
}

GtkWidget* createButton(ButtonState* state, int width, int height, const std::string& tooltip) {
  GtkWidget* widget = gtk_drawing_area_new();
  g_object_set_data_full(G_OBJECT(widget), kStateKey, state, [](gpointer data) { delete static_cast<ButtonState*>(data); });
  gtk_widget_set_size_request(widget, width, height);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  // Reached by Tab and the arrow keys; a click does not take the focus (no ring after a mouse tap).
  gtk_widget_set_can_focus(widget, TRUE);
  gtk_widget_set_focus_on_click(widget, FALSE);
  g_signal_connect(widget, "draw", G_CALLBACK(onDraw), nullptr);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(onPress), nullptr);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(onRelease), nullptr);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(onMotion), nullptr);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(onKeyPress), nullptr);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(onFocusChange), nullptr);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(onFocusChange), nullptr);
  if (!tooltip.empty()) gtk_widget_set_tooltip_text(widget, tooltip.c_str());
  gtk_widget_show(widget);
  return widget;
}

}  // namespace

GtkWidget* MenuButton::create(std::string label, std::function<void()> onTap, int width) {
  auto* state = new ButtonState(Kind::menu, std::move(label), std::string(), Colour{}, std::move(onTap));
  GtkWidget* widget = createButton(state, width > 0 ? width : -1, kHeight, {});
  if (width > 0) {
    // A width too narrow for the label (a longer word in another language) grows to fit it whole: from
    // the label's measured width on, as far as the ellipsizing layout that draws it still cuts it (Pango
    // may want a pixel or two more than the measured width, as letter spacing rounds).
    PangoLayout* layout = menuLabelLayout(widget, state->label);
    int textWidth = 0;
    pango_layout_get_pixel_size(layout, &textWidth, nullptr);
    g_object_unref(layout);
    int grown = std::max(width, textWidth + 2 * kMenuLabelMargin + 1);
    for (int extra = 0; extra < kMenuLabelMargin && !labelIsWhole(widget, state->label, grown); ++extra) ++grown;
    gtk_widget_set_size_request(widget, grown, kHeight);
  }
  gtk_widget_set_name(widget, "menu-button");
  // The accessible name is the label, so a test or a screen reader finds the button by its text.
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible) atk_object_set_name(accessible, state->label.c_str());
  return widget;
}

bool MenuButton::showsWholeLabel(GtkWidget* button) {
  const ButtonState* state = stateOf(button);
  return state != nullptr && labelIsWhole(button, state->label, gtk_widget_get_allocated_width(button));
}

void MenuButton::setEnabled(GtkWidget* button, bool enabled) {
  if (ButtonState* state = stateOf(button)) {
    state->enabled = enabled;
    // Drops a press in progress, so the face rises and the coming release does nothing.
    if (!enabled) setPressed(button, *state, false);
    gtk_widget_queue_draw(button);
  }
}

GtkWidget* RoundIconButton::create(std::string iconName, Colour colour, std::string tooltip,
                                   std::function<void()> onTap) {
  auto* state = new ButtonState(Kind::roundIcon, std::string(), std::move(iconName), colour, std::move(onTap));
  return createButton(state, kWidth, kHeight, tooltip);
}

// The icon colour is copied from the palette here, at creation.
GtkWidget* TableButton::create(std::string iconName, std::string tooltip, std::function<void()> onTap) {
  auto* state = new ButtonState(Kind::table, std::string(), std::move(iconName), themePalette().text, std::move(onTap));
  return createButton(state, kSize, kSize, tooltip);
}

}  // namespace tamrik::ui
