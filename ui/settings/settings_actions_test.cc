/*
 * Tests the guard and the reset without a window or an event loop. FakeDialogs hands out tasks
 * tied to promises, so a step started by a test runs up to its dialog and stays there until the
 * test answers. Completing the promise resumes the step inside that call, and the checks can
 * follow on the next line. The fixture keeps settings in a memory store, so the tests compare the
 * settings, the stored match, the dialogs shown and the count of ended matches.
 */
#include "ui/settings/settings_actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/saved_match.h"
#include "base/promise.h"

namespace tamrik::ui::settings {
namespace {

// Dialogs that record what was shown and stay open until the test answers them.
class FakeDialogs {
 public:
  std::vector<std::string> shown;  // "confirm <title>" / "notice <title>"
  // Holds a promise only while a confirmation waits for its answer.
  std::optional<Promise<bool>> openConfirm;
  // Stays filled after a notice was shown, so a test can also use it to see that one was opened.
  std::optional<Promise<void>> openNotice;

  SettingsDialogs dialogs() {
    return {[this](std::string title, std::string, std::string) { return confirm(std::move(title)); },
            [this](std::string title, std::string) { return notice(std::move(title)); }};
  }
  // The promise is moved out and the slot emptied before completing, because completing may run
  // the step straight into its next question. In a reset the guard's confirmation then fills
  // openConfirm during this call, and clearing the slot afterwards would lose it.
  void answer(bool confirmed) {
    ASSERT_TRUE(openConfirm.has_value());
    auto promise = std::move(*openConfirm);
    openConfirm.reset();
    promise.complete(confirmed);
  }

 private:
  // A plain function, not a coroutine, so the title is recorded when the dialog is asked for,
  // whether or not the task is awaited.
  Task<bool> confirm(std::string title) {
    shown.push_back("confirm " + title);
    openConfirm.emplace();
    Future<bool> answer = openConfirm->future();
    return wait(answer);
  }
  Task<void> notice(std::string title) {
    shown.push_back("notice " + title);
    openNotice.emplace();
    Future<void> closed = openNotice->future();
    return waitVoid(closed);
  }
  // Static and taking the future by value, so the waiting frame holds what it needs and does not
  // point at the fake.
  static Task<bool> wait(Future<bool> answer) { co_return co_await answer; }
  static Task<void> waitVoid(Future<void> closed) { co_await closed; }
};

// actions_ is declared last and so destroyed first, while the settings and dialogs it refers to
// still exist.
class SettingsActionsTest : public ::testing::Test {
 protected:
  // The save is written before the object is built, because the constructor looks for it once. A
  // save added later would leave hasSave() false.
  void open(RunningGame running, bool withSave) {
    if (withSave) {
      writeSavedMatch(store_, SavedMatch{});
      ASSERT_TRUE(readSavedMatch(store_).has_value());
    }
    actions_ = std::make_unique<SettingsActions>(settings_, running, dialogs_.dialogs(), [this] { ++matchesEnded_; });
  }
  // Reads the store afresh, unlike hasSave(), which returns the object's cached answer.
  bool saveStored() { return readSavedMatch(store_).has_value(); }

  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  FakeDialogs dialogs_;
  int matchesEnded_ = 0;
  std::unique_ptr<SettingsActions> actions_;
};

// These strings are defined above kGuardCases because its rows copy them, and globals of one
// source file are initialised in order of definition.
const std::string kGuardConfirm = "confirm " + std::string(i18n::label(i18n::Language::english, i18n::Label::guardConfirmTitle));
const std::string kGuardNotice = "notice " + std::string(i18n::label(i18n::Language::english, i18n::Label::guardNoticeTitle));

// One situation and its full outcome. For a local match with a save, answered yes: one
// confirmation, the change applied, the save gone, one match ended, and the note going from
// changesEndTheMatch to none.
struct GuardCase {
  const char* name;
  RunningGame running;
  bool withSave;
  std::optional<bool> answer;  // the answer to the confirmation, when one is asked
  std::vector<std::string> expectedDialogs;
  bool applied;
  // Whether a save exists afterwards, so it is also false where there was none to begin with.
  bool saveKept;
  int matchesEnded;
  GameplayNote noteBefore;
  GameplayNote noteAfter;
};

const GuardCase kGuardCases[] = {
    {"nothing runs, nothing saved: applied at once", RunningGame::none, false, std::nullopt, {}, true, false, 0,
     GameplayNote::none, GameplayNote::none},
    {"a saved match, confirmed: applied, save deleted", RunningGame::none, true, true, {kGuardConfirm}, true, false,
     0, GameplayNote::changesEndTheMatch, GameplayNote::none},
    {"a saved match, declined: nothing changes", RunningGame::none, true, false, {kGuardConfirm}, false, true, 0,
     GameplayNote::changesEndTheMatch, GameplayNote::changesEndTheMatch},
    {"a local match, confirmed: applied, save deleted, match ended", RunningGame::singlePlayer, true, true,
     {kGuardConfirm}, true, false, 1, GameplayNote::changesEndTheMatch, GameplayNote::none},
    {"a local match before its first save, confirmed: match ended", RunningGame::singlePlayer, false, true,
     {kGuardConfirm}, true, false, 1, GameplayNote::changesEndTheMatch, GameplayNote::none},
    {"a local match, declined: nothing changes", RunningGame::singlePlayer, true, false, {kGuardConfirm}, false,
     true, 0, GameplayNote::changesEndTheMatch, GameplayNote::changesEndTheMatch},
    {"online: a notice, nothing changes", RunningGame::online, true, std::nullopt, {kGuardNotice}, false, true, 0,
     GameplayNote::online, GameplayNote::online},
};

// Each guarded control, as a change away from the defaults and a check that it took effect.
struct GuardedControl {
  const char* name;
  std::function<Task<void>(SettingsActions&)> change;
  std::function<bool(const AppSettings&)> changed;
};

// The values differ from what restoreDefaults() sets (normal difficulty, must trump on, must beat
// off), so a change that was not applied cannot look applied.
const GuardedControl kGuardedControls[] = {
    {"difficulty", [](SettingsActions& a) { return a.chooseDifficulty(AiDifficulty::master); },
     [](const AppSettings& s) { return s.aiDifficulty() == AiDifficulty::master; }},
    {"must trump", [](SettingsActions& a) { return a.setMustTrumpWhenVoid(false); },
     [](const AppSettings& s) { return !s.rules().mustTrumpWhenVoid; }},
    {"must beat", [](SettingsActions& a) { return a.setMustBeat(true); },
     [](const AppSettings& s) { return s.rules().mustBeat; }},
};

// Runs three controls through seven situations, 21 rounds on one fixture, so each round first
// undoes what the last one left.
TEST_F(SettingsActionsTest, GuardOutcomesFollowWhatRunsAndTheAnswer) {
  for (const auto& control : kGuardedControls) {
    for (const auto& c : kGuardCases) {
      SCOPED_TRACE(std::string(control.name) + ": " + c.name);
      // A declined round leaves its save in the store, and the next open() would find it even with
      // withSave false.
      store_.remove(prefkeys::kSavedGame);
      settings_.restoreDefaults();
      // Assigned in place, so the callbacks of the previous actions_, which point at this member,
      // stay valid until open() replaces that object.
      dialogs_ = FakeDialogs{};
      matchesEnded_ = 0;
      open(c.running, c.withSave);
      EXPECT_EQ(actions_->note(), c.noteBefore);

      Task<void> step = control.change(*actions_);
      if (c.answer) dialogs_.answer(*c.answer);
      // Closing the notice lets the blocked step run to its end.
      if (dialogs_.openNotice) dialogs_.openNotice->complete();

      EXPECT_EQ(dialogs_.shown, c.expectedDialogs);
      EXPECT_EQ(control.changed(settings_), c.applied);
      EXPECT_EQ(saveStored(), c.saveKept);
      // The cached flag has to agree with the store, or the note would be drawn from stale state.
      EXPECT_EQ(actions_->hasSave(), c.saveKept);
      EXPECT_EQ(matchesEnded_, c.matchesEnded);
      EXPECT_EQ(actions_->note(), c.noteAfter);
    }
  }
}

// With nothing running or saved both switches apply at once. The whole rules are compared, so a
// setter that did not start from the stored ones could lose goatMarks or the other switch's
// change.
TEST_F(SettingsActionsTest, ARulesSwitchChangesOnlyItsOwnAgreement) {
  TableRules custom = kDefaultRules;
  custom.goatMarks = 16;
  settings_.setRules(custom);
  open(RunningGame::none, false);
  Task<void> beat = actions_->setMustBeat(true);
  Task<void> trump = actions_->setMustTrumpWhenVoid(false);
  TableRules expected = custom;
  expected.mustBeat = true;
  expected.mustTrumpWhenVoid = false;
  EXPECT_EQ(settings_.rules(), expected);
}

TEST_F(SettingsActionsTest, ChoosingTheCurrentDifficultyAsksNothing) {
  open(RunningGame::singlePlayer, true);
  // Counted after open(), which writes the saved match itself.
  const auto writesBefore = store_.writes().size();
  Task<void> step = actions_->chooseDifficulty(settings_.aiDifficulty());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(store_.writes().size(), writesBefore);
  EXPECT_TRUE(saveStored());
}

TEST_F(SettingsActionsTest, ResetAsksThenRestoresEveryDefaultButUndo) {
  settings_.setUndoEnabled(false);
  settings_.setAiDifficulty(AiDifficulty::hard);
  settings_.setSoundOn(false);
  settings_.setHapticsOn(false);
  settings_.setConfirmQuit(false);
  settings_.setHandOrder(HandOrder::descending);
  settings_.setLanguage(AppLanguage::russian);
  open(RunningGame::none, false);

  Task<void> step = actions_->resetAll();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  // The title is English although the setting is Russian: the dialogs use the language given by
  // setLanguage(), which this test does not call.
  EXPECT_EQ(dialogs_.shown[0],
            "confirm " + std::string(i18n::label(i18n::Language::english, i18n::Label::resetConfirmTitle)));
  EXPECT_EQ(settings_.aiDifficulty(), AiDifficulty::hard) << "nothing changes before the answer";
  // Marks where the reset's own writes begin, since the setters above have already written theirs.
  const auto writesBefore = store_.writes().size();
  dialogs_.answer(true);

  EXPECT_EQ(settings_.aiDifficulty(), AiDifficulty::normal);
  EXPECT_TRUE(settings_.soundOn());
  EXPECT_TRUE(settings_.hapticsOn());
  EXPECT_TRUE(settings_.confirmQuit());
  EXPECT_EQ(settings_.handOrder(), HandOrder::ascending);
  EXPECT_EQ(settings_.language(), AppLanguage::system);
  EXPECT_FALSE(settings_.undoEnabled());
  // The changed settings are written in the reset's order; undo is not among them.
  const std::vector<std::string> written(store_.writes().begin() + writesBefore, store_.writes().end());
  const std::vector<std::string> expected{std::string(prefkeys::kAiDifficulty), std::string(prefkeys::kRules),
                                          std::string(prefkeys::kLanguage),     std::string(prefkeys::kHandOrder),
                                          std::string(prefkeys::kSoundOn),      std::string(prefkeys::kHapticsOn),
                                          std::string(prefkeys::kConfirmQuit)};
  EXPECT_EQ(written, expected);
}

TEST_F(SettingsActionsTest, ResetGoesThroughTheGuard) {
  settings_.setSoundOn(false);
  open(RunningGame::singlePlayer, true);
  Task<void> declined = actions_->resetAll();
  dialogs_.answer(true);   // the reset's own question
  dialogs_.answer(false);  // the guard's
  EXPECT_FALSE(settings_.soundOn());
  EXPECT_TRUE(saveStored());
  EXPECT_EQ(dialogs_.shown.size(), 2u);

  // The declined attempt left everything in place, so the same object asks both questions again.
  Task<void> confirmed = actions_->resetAll();
  dialogs_.answer(true);
  dialogs_.answer(true);
  EXPECT_TRUE(settings_.soundOn());
  EXPECT_FALSE(saveStored());
  EXPECT_EQ(matchesEnded_, 1);

  // Sound is switched off again so that a reset slipping past the online guard would show.
  settings_.setSoundOn(false);
  open(RunningGame::online, false);
  Task<void> online = actions_->resetAll();
  dialogs_.answer(true);
  EXPECT_TRUE(dialogs_.openNotice.has_value());
  EXPECT_FALSE(settings_.soundOn());
}

// A language change rebuilds the menu at once, and the menu reads the saved match as it builds.
TEST_F(SettingsActionsTest, AConfirmedResetEndsTheMatchBeforeAnyoneSeesTheNewSettings) {
  // Moves the language off its default, so that the reset really changes it and the subscriber is
  // called.
  settings_.setLanguage(AppLanguage::russian);
  open(RunningGame::singlePlayer, true);
  std::vector<bool> savedWhenChanged;
  const AppSettings::Subscription watching =
      settings_.subscribe([this, &savedWhenChanged] { savedWhenChanged.push_back(saveStored()); });
  Task<void> step = actions_->resetAll();
  dialogs_.answer(true);
  dialogs_.answer(true);
  ASSERT_EQ(settings_.language(), AppLanguage::system);
  // Without this the next check would pass on an empty list, with no notification seen at all.
  ASSERT_FALSE(savedWhenChanged.empty());
  EXPECT_EQ(savedWhenChanged, std::vector<bool>(savedWhenChanged.size(), false));
  EXPECT_EQ(matchesEnded_, 1);
}

TEST_F(SettingsActionsTest, AnAnswerAfterTheScreenHasGoneChangesNothing) {
  open(RunningGame::singlePlayer, true);
  Task<void> step = actions_->chooseDifficulty(AiDifficulty::easy);
  // Destroys the object while its step waits. The step's frame belongs to `step`, so the answer
  // still resumes it, and it must leave at the stop check.
  actions_.reset();
  dialogs_.answer(true);
  EXPECT_EQ(settings_.aiDifficulty(), AiDifficulty::normal);
  EXPECT_TRUE(saveStored());
  EXPECT_EQ(matchesEnded_, 0);
  EXPECT_TRUE(step.isReady());
}

// Nothing runs or is saved, so the reset's own question is the only wait, and the stop check in
// reset() is the one exercised.
TEST_F(SettingsActionsTest, AResetConfirmedAfterTheScreenHasGoneRestoresNothing) {
  open(RunningGame::none, false);
  settings_.setSoundOn(false);
  Task<void> step = actions_->resetAll();
  actions_.reset();
  dialogs_.answer(true);
  EXPECT_FALSE(settings_.soundOn());
  EXPECT_TRUE(step.isReady());
}

}  // namespace
}  // namespace tamrik::ui::settings
