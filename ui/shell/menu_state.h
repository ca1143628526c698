// What the menu screen shows, as plain values: what is running behind it, which entries it lists and
// which of its two layouts fits the available height. No GTK here, so it is tested headless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_settings.h"

namespace tamrik::ui {

// RunningGame (app_settings.h) tells what runs behind the menu: nothing (the menu is the root), the
// local game, or an online table. Its name: "none", "singlePlayer", "online".
std::string_view toString(RunningGame running);

// The menu screen's input.
struct MenuState {
  RunningGame running = RunningGame::none;
  bool save = false;  // a saved local match exists

  // Resume is offered over a running match, and over nothing only when a saved match exists.
  bool canResume() const { return running == RunningGame::none ? save : true; }
  // "MenuState(<running>, save: <true|false>)"
  std::string toString() const;
  friend bool operator==(const MenuState&, const MenuState&) = default;
};

// How a menu opened over the local match was closed by a choice. Closing it by back gives no outcome.
enum class MenuOutcome { newGame, resume };

enum class MenuEntry { resume, leaveTable, newGame, playOnline, settings };
std::string_view toString(MenuEntry entry);

// The entries in their order: Resume when `canResume`; Leave the table when an online table runs,
// otherwise New game and Play online; then Settings.
std::vector<MenuEntry> menuEntries(const MenuState& state);

// The tall column (available height of 520 and more) or the centred wrap below that.
enum class MenuLayout { column, wrap };
MenuLayout menuLayoutFor(int availableHeight);

// Sizes of the two layouts, in logical pixels.
struct MenuLayoutMetrics {
  int maxWidth;        // column width limit
  double headerSize;   // header text size
  int headerGap;       // between header and entries
  int entryWidth;      // 0: as wide as the column
  int entryGap;        // after each entry (column) or between entries in a row (wrap)
  int rowGap;          // between rows of the wrap
  int iconRowGap;      // between the entries and the icon row
};
MenuLayoutMetrics menuLayoutMetrics(MenuLayout layout);

}  // namespace tamrik::ui
