/*
 * Keeps one label in the overlay for the note's whole life; showing fills it and starts a timer,
 * whose end hides and empties it.
 */
#include "ui/shell/quiet_note.h"

#include "base/log.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {

QuietNote::QuietNote(GtkOverlay* overlay, EventLoop& loop)
    : loop_(loop), label_(GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)))) {
  gtk_widget_set_name(label_, "quiet-note");
  gtk_style_context_add_class(gtk_widget_get_style_context(label_), style::kQuietNote);
  gtk_widget_set_halign(label_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(label_, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(label_, 56);  // clear of the menu's footer links
  // Otherwise gtk_widget_show_all on the window would reveal the empty note.
  gtk_widget_set_no_show_all(label_, TRUE);
  gtk_overlay_add_overlay(overlay, label_);
  gtk_overlay_set_overlay_pass_through(overlay, label_, TRUE);
}

QuietNote::~QuietNote() {
  // Our reference keeps this pointer valid even if the overlay went first.
  gtk_widget_destroy(label_);
  g_object_unref(label_);
}

void QuietNote::show(std::string_view text) {
  const std::string line(text);
  gtk_label_set_text(GTK_LABEL(label_), line.c_str());
  gtk_widget_show(label_);
  log::debug("note shown: " + line);
  // Replaces the earlier timer: a note shown at 3000 ms stays until 7000, not 4000.
  hideTimer_ = loop_.startTimer(kShownFor, [this] { hide(); });
}

void QuietNote::hide() {
  gtk_widget_hide(label_);
  gtk_label_set_text(GTK_LABEL(label_), "");
}

std::string QuietNote::shownText() const {
  if (!gtk_widget_get_visible(label_)) return {};
  return gtk_label_get_text(GTK_LABEL(label_));
}

}  // namespace tamrik::ui
