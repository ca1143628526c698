/*
 * Carries out the settings changes that may cost the player a match, as coroutines that wait for a
 * dialog. A public method wraps its edit in a Change closure and starts guarded() with the
 * object's stop token. guarded() gets a decision from what runs and what is saved, then applies
 * the closure, shows a notice or drops it. reset() puts its own question in front and passes the
 * defaults to guarded() as one more Change. The cached running_ and hasSave_ feed both the
 * decision and note(), so guarded() updates them when a match ends.
 */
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

// A waiting step keeps a raw pointer to this object, but its token lives in its own frame. After
// this request the step sees the stop and returns before using the pointer.
SettingsActions::~SettingsActions() { steps_.request_stop(); }

GameplayNote SettingsActions::note() const {
  // Tested first, so an online game with a saved match on disk still gives the online note.
  if (running_ == RunningGame::online) return GameplayNote::online;
  if (running_ == RunningGame::singlePlayer || hasSave_) return GameplayNote::changesEndTheMatch;
  return GameplayNote::none;
}

Task<void> SettingsActions::chooseDifficulty(AiDifficulty difficulty) {
  // This lambda must capture nothing: captures would live in the temporary closure, which is gone
  // once the statement ends.
  if (difficulty == settings_.aiDifficulty()) return []() -> Task<void> { co_return; }();
  return guarded(this, steps_.get_token(),
                 [difficulty](AppSettings& settings) { settings.setAiDifficulty(difficulty); });
}

Task<void> SettingsActions::setMustTrumpWhenVoid(bool on) {
  return guarded(this, steps_.get_token(), [on](AppSettings& settings) {
    // Read when the change is applied, not when the switch was flipped, so another agreement
    // altered while the dialog was open is kept.
    TableRules rules = settings.rules();
    rules.mustTrumpWhenVoid = on;
    settings.setRules(rules);
  });
}

Task<void> SettingsActions::setMustBeat(bool on) {
  return guarded(this, steps_.get_token(), [on](AppSettings& settings) {
    TableRules rules = settings.rules();
    rules.mustBeat = on;
    settings.setRules(rules);
  });
}

Task<void> SettingsActions::resetAll() { return reset(this, steps_.get_token()); }

Task<void> SettingsActions::guarded(SettingsActions* self, StopToken stop, Change change) {
  const RunningGame running = self->running_;
  const bool hasSave = self->hasSave_;
  // The confirmation is asked only when the guard needs it (a local match or a saved one), before the
  // decision's first wait, while `self` is certainly there.
  std::function<Task<bool>()> confirmEnding = [self] {
    const auto language = self->language_;
    return self->dialogs_.confirm(std::string(i18n::label(language, Label::guardConfirmTitle)),
                                  std::string(i18n::label(language, Label::guardConfirmBody)),
                                  std::string(i18n::label(language, Label::guardConfirmButton)));
  };
  Task<GameplayChange> decided = decideGameplayChange(running, hasSave, std::move(confirmEnding));
  const GameplayChange outcome = co_await std::move(decided);
  // Must come before the next use of `self`, which may have been destroyed during the wait.
  if (stop.stop_requested()) co_return;

  switch (outcome) {
    case GameplayChange::blocked: {
      const auto language = self->language_;
      Task<void> shown = self->dialogs_.notice(std::string(i18n::label(language, Label::guardNoticeTitle)),
                                               std::string(i18n::label(language, Label::guardNoticeBody)));
      // Nothing touches `self` after this wait, so it needs no stop check.
      co_await std::move(shown);
      co_return;
    }
    case GameplayChange::cancelled:
      co_return;
    case GameplayChange::proceed:
      change(self->settings_);
      co_return;
    case GameplayChange::proceedAndEndGame: {
      // The match ends before the change is made: what the change rebuilds (a language change
      // rebuilds the menu, which reads the saved match) finds no match left to resume.
      deleteSavedMatch(self->settings_.store());
      self->hasSave_ = false;
      change(self->settings_);
      // Read before running_ is cleared below, since the final step still depends on it.
      const bool matchRuns = self->running_ == RunningGame::singlePlayer;
      if (matchRuns) self->running_ = RunningGame::none;
      if (self->onStateChanged) self->onStateChanged();
      // Last: returning to the menu may destroy the screen and this object.
      if (matchRuns && self->endRunningMatch_) {
        // A local copy, because the call may destroy this object and with it the member function
        // that would still be executing.
        const std::function<void()> end = self->endRunningMatch_;
        end();
      }
      co_return;
    }
  }
}

Task<void> SettingsActions::reset(SettingsActions* self, StopToken stop) {
  const auto language = self->language_;
  Task<bool> asked = self->dialogs_.confirm(std::string(i18n::label(language, Label::resetConfirmTitle)),
                                            std::string(i18n::label(language, Label::resetConfirmBody)),
                                            std::string(i18n::label(language, Label::resetConfirmButton)));
  const bool confirmed = co_await std::move(asked);
  if (!confirmed || stop.stop_requested()) co_return;
  // The same token goes on, so the guard's own question is covered too.
  Task<void> applied = guarded(self, stop, [](AppSettings& settings) { settings.restoreDefaults(); });
  co_await std::move(applied);
}

}  // namespace tamrik::ui::settings
