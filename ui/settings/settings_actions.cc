#include "ui/settings/settings_actions.h"

#include <utility>

#include "app/saved_match.h"

namespace tamrik::ui::settings {

using i18n::Label;

SettingsActions::SettingsActions(AppSettings& settings, RunningGame running, SettingsDialogs dialogs,
                                 std::function<void()> endRunningMatch)
    : settings_(settings),
      running_(running),
      hasSave_(readSavedMatch(settings.store()).has_value()),
      dialogs_(std::move(dialogs)),
      endRunningMatch_(std::move(endRunningMatch)) {}

std::shared_ptr<SettingsActions> SettingsActions::create(AppSettings& settings, RunningGame running,
                                                         SettingsDialogs dialogs,
                                                         std::function<void()> endRunningMatch) {
  return std::shared_ptr<SettingsActions>(
      new SettingsActions(settings, running, std::move(dialogs), std::move(endRunningMatch)));
}

GameplayNote SettingsActions::note() const {
  if (running_ == RunningGame::online) return GameplayNote::online;
  if (running_ == RunningGame::singlePlayer || hasSave_) return GameplayNote::changesEndTheMatch;
  return GameplayNote::none;
}

Task<void> SettingsActions::chooseDifficulty(AiDifficulty difficulty) {
  if (difficulty == settings_.aiDifficulty()) return []() -> Task<void> { co_return; }();
  return guarded(weak_from_this(), [difficulty](AppSettings& settings) { settings.setAiDifficulty(difficulty); });
}

Task<void> SettingsActions::setMustTrumpWhenVoid(bool on) {
  return guarded(weak_from_this(), [on](AppSettings& settings) {
    TableRules rules = settings.rules();
    rules.mustTrumpWhenVoid = on;
    settings.setRules(rules);
  });
}

Task<void> SettingsActions::setMustBeat(bool on) {
  return guarded(weak_from_this(), [on](AppSettings& settings) {
    TableRules rules = settings.rules();
    rules.mustBeat = on;
    settings.setRules(rules);
  });
}

Task<void> SettingsActions::resetAll() { return reset(weak_from_this()); }

Task<void> SettingsActions::guarded(std::weak_ptr<SettingsActions> weak, Change change) {
  auto self = weak.lock();
  if (!self) co_return;
  const RunningGame running = self->running_;
  const bool hasSave = self->hasSave_;
  // The confirmation is asked only when the guard needs it (a local match or a saved one).
  std::function<Task<bool>()> confirmEnding = [weak]() -> Task<bool> {
    auto actions = weak.lock();
    if (!actions) return []() -> Task<bool> { co_return false; }();
    const auto language = actions->language_;
    return actions->dialogs_.confirm(std::string(i18n::label(language, Label::guardConfirmTitle)),
                                     std::string(i18n::label(language, Label::guardConfirmBody)),
                                     std::string(i18n::label(language, Label::guardConfirmButton)));
  };
  self.reset();  // not kept across the wait: the screen may go meanwhile

  Task<GameplayChange> decided = decideGameplayChange(running, hasSave, std::move(confirmEnding));
  const GameplayChange outcome = co_await std::move(decided);
  self = weak.lock();
  if (!self) co_return;

  switch (outcome) {
    case GameplayChange::blocked: {
      const auto language = self->language_;
      Task<void> shown = self->dialogs_.notice(std::string(i18n::label(language, Label::guardNoticeTitle)),
                                               std::string(i18n::label(language, Label::guardNoticeBody)));
      self.reset();
      co_await std::move(shown);
      co_return;
    }
    case GameplayChange::cancelled:
      co_return;
    case GameplayChange::proceed:
      change(self->settings_);
      co_return;
    case GameplayChange::proceedAndEndGame: {
      change(self->settings_);
      deleteSavedMatch(self->settings_.store());
      self->hasSave_ = false;
      const bool matchRuns = self->running_ == RunningGame::singlePlayer;
      if (matchRuns) self->running_ = RunningGame::none;
      if (self->onStateChanged) self->onStateChanged();
      // Last: returning to the menu may destroy the screen and this object.
      if (matchRuns && self->endRunningMatch_) {
        auto end = self->endRunningMatch_;
        self.reset();
        end();
      }
      co_return;
    }
  }
}

Task<void> SettingsActions::reset(std::weak_ptr<SettingsActions> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  const auto language = self->language_;
  Task<bool> asked = self->dialogs_.confirm(std::string(i18n::label(language, Label::resetConfirmTitle)),
                                            std::string(i18n::label(language, Label::resetConfirmBody)),
                                            std::string(i18n::label(language, Label::resetConfirmButton)));
  self.reset();
  const bool confirmed = co_await std::move(asked);
  if (!confirmed || weak.expired()) co_return;
  Task<void> applied = guarded(weak, [](AppSettings& settings) { settings.restoreDefaults(); });
  co_await std::move(applied);
}

}  // namespace tamrik::ui::settings
