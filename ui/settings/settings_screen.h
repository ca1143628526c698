// The settings screen: the player's settings in four groups (gameplay, media, privacy and reset,
// about), each control showing the stored value and writing through its AppSettings setter. Changes
// of the difficulty and the agreements, and the reset, go through SettingsActions' guard.
//
// The screen redraws whenever the settings change, and rebuilds its texts when the language setting
// resolves to another language. Built as a plain widget, so a test can put it into any window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "app/app_settings.h"
#include "app/platform_plugins.h"
#include "ui/settings/settings_actions.h"

namespace tamrik::ui::settings {

// What the screen reaches outside itself. Pointers are not owned and outlive the screen.
struct SettingsScreenServices {
  AppSettings* settings = nullptr;
  RunningGame running = RunningGame::none;
  SettingsDialogs dialogs;
  std::function<void()> endRunningMatch;  // back to the menu, ending the running local match
  std::function<void()> close;            // the back arrow
  // Shows the about dialog's panel (built by createAboutPanel) modally; it calls the given closer.
  std::function<void(std::function<GtkWidget*(std::function<void()> closeDialog)> buildPanel)> showDialog;
  UrlLauncher* urls = nullptr;                  // may be null: links then do nothing
  std::optional<std::string> platformLocale;    // to resolve the "System" language
};

// A new page (floating reference). Its objects live as long as the widget.
GtkWidget* createSettingsScreen(SettingsScreenServices services);

// Widget names of the controls, for finding them (tests): the preference key of the setting a row
// writes ("set_sound_on", "set_rules.mustBeat", "set_ai_difficulty"), "reset" and "about".
inline constexpr char kMustBeatRow[] = "set_rules.mustBeat";
inline constexpr char kMustTrumpRow[] = "set_rules.mustTrumpWhenVoid";
inline constexpr char kGameplayNote[] = "gameplay-note";

}  // namespace tamrik::ui::settings
