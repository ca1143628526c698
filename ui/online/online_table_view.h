// The online table: the game screen's table (scene, presenter, panels, keyboard play) for one match
// that the game server runs, with the online session and network driver behind it. The multiplayer
// screen creates one when the server deals ("gameStarted") and hands it every server message after its
// own handling; it shows widget() in place of the lobby.
//
// Differences from the local game screen: the top-left button has a menu icon with the tooltip "Leave
// the table" and opens the menu over the match with running online (whose Leave the table entry
// returns to the root menu); no undo button and no lesson; a "Connection lost — reconnecting…" banner
// with a small progress indicator over the table while the connection is down; both actions of the
// end-of-match panel leave the table. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/online_match_session.h"
#include "online/client/game_client.h"
#include "online/protocol/messages.h"
#include "ui/shell/screens.h"

namespace tamrik::table {
class TableScene;
class TablePrompts;
}

namespace tamrik::ui {

class OnlineTableView {
 public:
  struct Setup {
    TableRules rules;
    SeatNames names;  // local seats: 0 is the player
    int mySeat = 0;   // the player's table seat
    // Sends the driver's answers to the server.
    std::function<void(const online::ClientMessage&)> send;
    // The player leaves the table: an action of the end-of-match panel (the menu's Leave the table
    // goes through the navigator instead).
    std::function<void()> leave;
  };

  OnlineTableView(ShellContext context, Setup setup);
  OnlineTableView(const OnlineTableView&) = delete;
  OnlineTableView& operator=(const OnlineTableView&) = delete;
  // Stops the session: nothing reaches the table after this.
  ~OnlineTableView();

  // The table's widget (owned by the view; the screen packs it and must drop it before the view goes).
  GtkWidget* widget() const;

  // The server's messages, after the screen's own handling, in arrival order.
  void enqueue(online::ServerMessage message);
  // Resync fast-forward off for good (the screen leaves the table).
  void stopFastForward();
  // Shows or hides the reconnecting banner: shown while the status is reconnecting or disconnected.
  void setConnectionStatus(online::ConnStatus status);
  // The seat names again (a language change); a plate changes only when its name did.
  void renameSeats(const SeatNames& names);
  // A change of language for the table's own texts.
  void setLanguage(i18n::Language language);
  // A quiet note over the table for a few seconds (the seed check's finding).
  void showNote(const std::string& text);
  // Keys of the page (Escape opens the menu over the match); answers whether the key was used.
  bool handleKey(guint keyval, GdkModifierType state);
  // Opens the menu over the match (the top-left button, back, Escape).
  void openMenu();

  OnlineMatchSession& session();
  // What the view shows (tests): the table, its panels, and whether the reconnecting banner is up.
  table::TableScene& table();
  table::TablePrompts& prompts();
  bool isReconnectingBannerShown() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tamrik::ui
