// QuietNote: one short line at the bottom of the app that goes by itself, for news the player should
// see but need not answer (the settings could not be saved). Unlike the dialogs it blocks nothing: it
// sits above every page, lets every click through to what lies under it, and asks for no answer.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "base/event_loop.h"

namespace tamrik::ui {

class QuietNote {
 public:
  // How long a note stays up.
  static constexpr Duration kShownFor{4000};

  // Adds the note, hidden, as the top layer of `overlay`. REQUIRES: `loop` outlives the note.
  QuietNote(GtkOverlay* overlay, EventLoop& loop);
  // Takes the note's widget out of the overlay.
  ~QuietNote();
  QuietNote(const QuietNote&) = delete;
  QuietNote& operator=(const QuietNote&) = delete;

  // Shows `text` for kShownFor from now, in place of the note on screen if there is one.
  void show(std::string_view text);

  // The text on screen; empty while no note shows.
  std::string shownText() const;
  // The note's widget (tests).
  GtkWidget* widget() const { return label_; }

 private:
  void hide();

  EventLoop& loop_;
  GtkWidget* const label_;  // one reference of ours, so that it outlives an overlay destroyed first
  Timer hideTimer_;
};

}  // namespace tamrik::ui
