/*
 * Checks the menu's functions by value: entry lists per state, the text form, and the layouts
 * around their threshold.
 */
#include "ui/shell/menu_state.h"

#include <gtest/gtest.h>

namespace tamrik::ui {
namespace {

using enum MenuEntry;

TEST(MenuStateTest, EntriesFollowWhatRunsAndWhetherAMatchIsSaved) {
  struct Case {
    MenuState state;
    std::vector<MenuEntry> entries;
  };
  const Case cases[] = {
      {{RunningGame::none, false}, {newGame, playOnline, settings}},
      {{RunningGame::none, true}, {resume, newGame, playOnline, settings}},
      {{RunningGame::singlePlayer, false}, {resume, newGame, playOnline, settings}},
      {{RunningGame::singlePlayer, true}, {resume, newGame, playOnline, settings}},
      {{RunningGame::online, false}, {resume, leaveTable, settings}},
  };
  // The comparison covers order as well as content, and the streamed state names the failing case.
  for (const Case& c : cases) EXPECT_EQ(menuEntries(c.state), c.entries) << c.state.toString();
}

TEST(MenuStateTest, TextFormNamesTheRunningGameAndTheSave) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((MenuState{RunningGame::none, false}).toString(), "MenuState(none, save: false)");
  EXPECT_EQ((MenuState{RunningGame::singlePlayer, true}).toString(), "MenuState(singlePlayer, save: true)");
  EXPECT_EQ((MenuState{RunningGame::online, false}).toString(), "MenuState(online, save: false)");
}

TEST(MenuStateTest, LayoutSwitchesToTheColumnAtHeight520) {
  // 519 and 520 are the two sides of the limit, so turning >= into > would fail here.
  EXPECT_EQ(menuLayoutFor(519), MenuLayout::wrap);
  EXPECT_EQ(menuLayoutFor(520), MenuLayout::column);
  EXPECT_EQ(menuLayoutFor(0), MenuLayout::wrap);
  EXPECT_EQ(menuLayoutMetrics(MenuLayout::column).maxWidth, 320);
  EXPECT_EQ(menuLayoutMetrics(MenuLayout::wrap).maxWidth, 620);
  EXPECT_EQ(menuLayoutMetrics(MenuLayout::wrap).entryWidth, 270);
}

}  // namespace
}  // namespace tamrik::ui
