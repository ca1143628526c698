// What a screen is given to build itself, and how the shell asks for the screens that other folders
// build. The app's entry wires one ScreenFactories at start-up; an empty factory means that screen is
// not part of this build (its menu entry is then disabled, or for online play answered by a notice).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "app/app_settings.h"
#include "app/platform_plugins.h"
#include "app/saved_match.h"
#include "base/event_loop.h"
#include "i18n/catalog.h"

namespace tamrik::sound {
class CardSounds;
}

namespace tamrik::ui {

class Navigator;
struct ScreenFactories;

// The shell services a page uses. A small copyable value of non-owning pointers: every pointer outlives
// every page (the root owns them for the whole run), so coroutines may take it by value.
struct ShellContext {
  Navigator* navigator = nullptr;
  AppSettings* settings = nullptr;
  PlatformPlugins plugins;                   // members may be null
  EventLoop* loop = nullptr;
  sound::CardSounds* sounds = nullptr;       // the card sounds; null in builds without them
  i18n::Language language = i18n::Language::english;
  const ScreenFactories* screens = nullptr;  // to open one screen from another
  // The online-match-in-progress flag: set while an online match runs (the lobby sets and clears it).
  // The root menu listens to it through `onlineMatchChanged`.
  bool* onlineMatchInProgress = nullptr;
  std::function<void()> onlineMatchChanged;  // call after changing the flag; may be empty
  // Closes the window and ends the process with exit code 0 (the menu's quit button).
  std::function<void()> quit;
};

// Builders of the pages the navigator shows. Each returns a new, not yet shown page widget (a
// floating reference the navigator takes). The page's own objects are tied to the widget and go when
// it is destroyed (e.g. with g_object_set_data_full), which happens when the page is popped.
struct ScreenFactories {
  // The game screen: a new local match, or the given saved match resumed.
  std::function<GtkWidget*(ShellContext context, std::optional<SavedMatch> resume)> game;
  // The settings screen, told what runs behind the menu that opened it.
  std::function<GtkWidget*(ShellContext context, RunningGame running)> settings;
  // The rules viewer.
  std::function<GtkWidget*(ShellContext context)> rules;
  // The multiplayer lobby; empty in builds without online play.
  std::function<GtkWidget*(ShellContext context)> multiplayer;
};

}  // namespace tamrik::ui
