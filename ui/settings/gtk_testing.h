// Helpers for the screens' window tests: a display check, pumping the GLib main context until a
// condition holds (bounded, never sleeping), and finding widgets by name.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tamrik::ui::testing {

// True when GTK could open a display (tests skip themselves otherwise).
// The accessibility bridge is left off: tests talk to no session bus.
inline bool displayAvailable() {
  static const bool available = [] {
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return available;
}

// Runs the main context until `condition` holds or `limitSeconds` of real time have passed; true
// when the condition held. Frame-clock animations advance while it runs.
inline bool pumpUntil(const std::function<bool()>& condition, double limitSeconds = 10.0) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * 1e6);
  while (!condition()) {
    if (g_get_monotonic_time() > deadline) return false;
    // Wakes at least every 10 ms, so the deadline is seen even when nothing happens.
    guint timeout = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    if (GSource* source = g_main_context_find_source_by_id(nullptr, timeout)) g_source_destroy(source);
  }
  return true;
}

// Runs whatever is ready now.
inline void pumpPending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Every widget named `name` under `root` (itself included), in tree order, internal children too.
inline std::vector<GtkWidget*> findAll(GtkWidget* root, const std::string& name) {
  std::vector<GtkWidget*> found;
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
    if (name == gtk_widget_get_name(widget)) found.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
        (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
      }, &visit);
    }
  };
  visit(root);
  return found;
}

inline GtkWidget* find(GtkWidget* root, const std::string& name) {
  auto found = findAll(root, name);
  return found.empty() ? nullptr : found.front();
}

// The first widget under `root` whose accessible name is `name` (buttons drawn by the shell carry
// their label there), or whose tooltip is `name`.
inline GtkWidget* findByText(GtkWidget* root, const std::string& name) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
    if (found != nullptr) return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    const char* accessibleName = accessible ? atk_object_get_name(accessible) : nullptr;
    gchar* tooltip = gtk_widget_get_tooltip_text(widget);
    if ((accessibleName && name == accessibleName) || (tooltip && name == tooltip)) found = widget;
    g_free(tooltip);
    if (found == nullptr && GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
        (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
      }, &visit);
    }
  };
  visit(root);
  return found;
}

// True once `widget` is on screen with its real size (not the 1 × 1 of a widget not yet allocated).
inline bool laidOut(GtkWidget* widget) {
  return gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) > 1 &&
         gtk_widget_get_allocated_height(widget) > 1;
}

// The window whose pointer events reach `widget`: its own, or the input-only window a windowless
// widget such as GtkButton keeps over its allocation (the one covering it that it owns).
inline GdkWindow* inputWindow(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (gtk_widget_get_has_window(widget)) return window;
  for (GList* child = gdk_window_peek_children(window); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == widget) return GDK_WINDOW(child->data);
  }
  return window;
}

// A primary-button press and release in the middle of `widget`, on the window its pointer events
// arrive on.
inline void tap(GtkWidget* widget) {
  GdkWindow* window = inputWindow(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.button = GDK_BUTTON_PRIMARY;
    event->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    event->button.x = gtk_widget_get_allocated_width(widget) / 2.0;
    event->button.y = gtk_widget_get_allocated_height(widget) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

// The texts of every label under `root`, in tree order.
inline std::vector<std::string> labelTexts(GtkWidget* root) {
  std::vector<std::string> texts;
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
        (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
      }, &visit);
    }
  };
  visit(root);
  return texts;
}

// A shown top-level window holding `page`; destroyed (with the page) by the caller.
inline GtkWidget* showInWindow(GtkWidget* page) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_container_add(GTK_CONTAINER(window), page);
  gtk_widget_show(window);
  return window;
}

}  // namespace tamrik::ui::testing
