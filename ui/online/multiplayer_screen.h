// The multiplayer screen (route "/multiplayer"): the entry form (name, computer strength, open a
// table, quick match, join by code), the room of the table the player sits at (its code to pass on,
// its seats, Deal for the host) and, once the server deals, the online table in their place. The
// widgets draw LobbyController's state (lobby_controller.h), which holds the logic.
//
// Keys: Tab reaches every control, Return activates the focused one (in the code field: join),
// Escape is back: the entry form closes the screen, the room view leaves the table, the online table
// opens the menu over the match. Closing the screen, by any way, leaves the table and ends the
// connection. Names from the server are shown as plain text.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "ui/online/lobby_connection.h"
#include "ui/online/lobby_controller.h"
#include "ui/shell/screens.h"

namespace tamrik::ui {

// The page for ScreenFactories::multiplayer: a GameClient to the configured server.
GtkWidget* createMultiplayerScreen(ShellContext context);
// The same page on a given connection (tests).
GtkWidget* createMultiplayerScreen(ShellContext context, std::unique_ptr<LobbyConnection> connection);

// The controller behind a page made here, or null (tests).
LobbyController* lobbyControllerOf(GtkWidget* page);

// Widget names of the screen's controls, for finding them (tests).
namespace lobbywidgets {
inline constexpr char kBack[] = "back";
inline constexpr char kName[] = "mp-name";
inline constexpr char kStrengthChip[] = "mp-strength";  // the four chips, in order
inline constexpr char kOpenTable[] = "mp-open-table";
inline constexpr char kQuickMatch[] = "mp-quick-match";
inline constexpr char kCode[] = "mp-code";
inline constexpr char kJoin[] = "mp-join";
inline constexpr char kCancel[] = "mp-cancel";
inline constexpr char kRoomCode[] = "mp-room-code";
inline constexpr char kSeatRow[] = "mp-seat-row";  // one per seat, in order
inline constexpr char kDeal[] = "mp-deal";
inline constexpr char kLeave[] = "mp-leave";
inline constexpr char kViews[] = "mp-views";  // the stack: "form", "room" or "table" visible
}  // namespace lobbywidgets

}  // namespace tamrik::ui
