// SettingsActions: what the settings screen does beyond writing a setting: the guard before changes
// of the difficulty or the agreements, and the reset. No GTK, so every outcome is tested headless.
//
// The guard, before a guarded change:
//   1. An online game runs: a notice says so and nothing changes.
//   2. No local game runs and no saved match exists: the change is applied.
//   3. Otherwise the player is asked. Confirmed: the saved match is deleted, then the change is
//      applied (whoever the change notifies finds no saved match) and, when a local game runs, the
//      running match is ended (the screen returns to the menu). Declined: nothing changes.
// The reset asks first, then runs the defaults through the same guard; undo keeps its value.
//
// UI thread only. The object belongs to its screen; it holds the stop of its asynchronous steps and
// requests it when it goes, so a step whose dialog is answered after the screen has gone changes nothing.
#pragma once

#include <functional>
#include <string>

#include "app/app_settings.h"
#include "base/stop.h"
#include "base/task.h"
#include "players/ai_difficulty.h"
#include "i18n/catalog.h"

namespace tamrik::ui::settings {

// The two dialogs the actions ask with: the shell's in the app, fakes in tests.
struct SettingsDialogs {
  std::function<Task<bool>(std::string title, std::string body, std::string confirmLabel)> confirm;
  std::function<Task<void>(std::string title, std::string body)> notice;
};

// The note under the gameplay heading.
enum class GameplayNote { none, online, changesEndTheMatch };

class SettingsActions {
 public:
  // Reads whether a saved match exists once, now. `endRunningMatch` returns to the menu, which ends
  // the running local match; it may destroy the screen and this object. REQUIRES: `settings`
  // outlives the object.
  SettingsActions(AppSettings& settings, RunningGame running, SettingsDialogs dialogs,
                  std::function<void()> endRunningMatch);
  SettingsActions(const SettingsActions&) = delete;
  SettingsActions& operator=(const SettingsActions&) = delete;
  ~SettingsActions();

  RunningGame running() const { return running_; }
  bool hasSave() const { return hasSave_; }
  GameplayNote note() const;

  // The language of the dialogs' texts; the screen sets it when the language setting changes.
  void setLanguage(i18n::Language language) { language_ = language; }

  // Called after the guard changed hasSave or ended the match, so the screen redraws its note.
  std::function<void()> onStateChanged;

  // Guarded changes. A difficulty equal to the current one is no change and asks nothing.
  Task<void> chooseDifficulty(AiDifficulty difficulty);
  Task<void> setMustTrumpWhenVoid(bool on);
  Task<void> setMustBeat(bool on);
  // Asks with the reset dialog, then restores the defaults through the guard.
  Task<void> resetAll();

 private:
  using Change = std::function<void(AppSettings&)>;
  // The steps take the object by pointer and touch it after a wait only while `stop` is not requested.
  static Task<void> guarded(SettingsActions* self, StopToken stop, Change change);
  static Task<void> reset(SettingsActions* self, StopToken stop);

  AppSettings& settings_;
  RunningGame running_;
  bool hasSave_;
  SettingsDialogs dialogs_;
  std::function<void()> endRunningMatch_;
  i18n::Language language_ = i18n::Language::english;
  StopSource steps_;
};

}  // namespace tamrik::ui::settings
