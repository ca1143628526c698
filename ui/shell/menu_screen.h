// The menu screen: the root page of the app (running none) and the menu opened over a running match.
// Its entries come from MenuState (menu_state.h); it lays itself out as the column (height 520 and
// up) or the wrap below that, with the icon row (rules, quit) and, at the root, the footer links.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "base/task.h"
#include "ui/shell/menu_state.h"
#include "ui/shell/screens.h"

namespace tamrik::ui {

// The root menu: loads the saved match now and after each page it pushed returns. Back on it runs
// the quit action (context.quit, after the confirmation when the player wants one). Give it to
// Navigator::showRoot.
GtkWidget* createRootMenu(ShellContext context);
// Reloads the root menu's saved match (when the online-match flag changed, for instance).
void reloadRootMenu(GtkWidget* rootMenu);
// The root menu's New game and Quit as the keyboard shortcuts ask for them, with the same
// confirmations as the buttons (New game asks when a saved match would be lost, Quit by the
// confirm-quit setting).
void startNewGameFromRootMenu(GtkWidget* rootMenu);
void quitFromRootMenu(GtkWidget* rootMenu);

// Opens the menu over the running match (`running` singlePlayer or online) as a page sliding in from
// the left (220 ms in, 260 ms out). Completes when it closes: with the player's choice, or with
// nothing when it was closed by back (or taken down with the view). After awaiting, the caller checks
// that its own page is still shown.
Task<std::optional<MenuOutcome>> openMenuOverMatch(ShellContext context, RunningGame running);

// The New game question ("the match will end"), asked when the confirm-quit setting wants it; true
// when the new game may start. The menu's New game and the game screen's Ctrl+N both ask it.
Task<bool> confirmNewGame(ShellContext context);

}  // namespace tamrik::ui
