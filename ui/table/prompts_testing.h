// Helpers of the panels' window tests: pumping pending GTK events, a plain button standing in for the
// shell's MenuButton, and walking a panel's widgets.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tamrik::table::testing {

inline void pump() {
  for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

inline GtkWidget* plainButton(const std::string& label, int width, std::function<void()> onTap) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_size_request(button, width, 48);
  auto* tap = new std::function<void()>(std::move(onTap));
  g_signal_connect_data(
      button, "clicked",
      G_CALLBACK(+[](GtkButton*, gpointer data) {
        const std::function<void()> run = *static_cast<std::function<void()>*>(data);
        run();
      }),
      tap, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags{});
  return button;
}

// `widget` and everything inside it, depth first.
inline void collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr; child = child->next) collect(GTK_WIDGET(child->data), out);
  g_list_free(children);
}

}  // namespace tamrik::table::testing
