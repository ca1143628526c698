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
