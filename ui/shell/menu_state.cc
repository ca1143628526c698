/*
 * Maps what runs behind the menu and whether a save exists to a list of entries, and a height to a
 * layout with its sizes; nothing is kept between calls.
 */
#include "ui/shell/menu_state.h"

namespace tamrik::ui {

std::string_view toString(RunningGame running) {
  switch (running) {
    case RunningGame::none: return "none";
    case RunningGame::singlePlayer: return "singlePlayer";
    case RunningGame::online: return "online";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "none";
}

std::string MenuState::toString() const {
  // The qualifier is needed: inside the member, plain toString would find the member, which hides
  // the free function.
  return "MenuState(" + std::string(ui::toString(running)) + ", save: " + (save ? "true" : "false") + ")";
}

std::vector<MenuEntry> menuEntries(const MenuState& state) {
  std::vector<MenuEntry> entries;
  if (state.canResume()) entries.push_back(MenuEntry::resume);
  if (state.running == RunningGame::online) {
    entries.push_back(MenuEntry::leaveTable);
  } else {
    entries.push_back(MenuEntry::newGame);
    entries.push_back(MenuEntry::playOnline);
  }
  entries.push_back(MenuEntry::settings);
  return entries;
}

MenuLayout menuLayoutFor(int availableHeight) {
  return availableHeight >= 520 ? MenuLayout::column : MenuLayout::wrap;
}

MenuLayoutMetrics menuLayoutMetrics(MenuLayout layout) {
  if (layout == MenuLayout::column) {
    return {.maxWidth = 320, .headerSize = 30, .headerGap = 36, .entryWidth = 0, .entryGap = 12, .rowGap = 0,
            .iconRowGap = 20};
  }
  return {.maxWidth = 620, .headerSize = 24, .headerGap = 18, .entryWidth = 270, .entryGap = 16, .rowGap = 10,
          .iconRowGap = 16};
}

}  // namespace tamrik::ui
