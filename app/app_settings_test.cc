/*
 * Checks AppSettings and the gameplay guard through their public calls, with a
 * MemoryPreferenceStore in place of the real one. Most tests build settings over such a store,
 * change them by load() or a setter, then compare three things: the getters, the keys the store
 * lists as written, and the number of notifications. Tests that exercise start-up fill the store
 * before load(), and some load a second AppSettings over the same store to act as the next start.
 * The crash-report consent flag is shared by the whole process, so a test that depends on it must
 * set it first. The last test drives the guard's coroutine with a promise that plays the answering
 * player.
 */
#include "app/app_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/promise.h"

namespace tamrik {
namespace {

namespace k = prefkeys;

// `lines` comes before `sink` so that it exists before the sink's lambda can append to it and is
// destroyed after the sink. The lambda captures `this`, so an instance must stay where it was
// built.
struct LogCapture {
  std::vector<std::string> lines;
  log::ScopedSink sink{[this](log::Level, std::string_view line) { lines.emplace_back(line); }};
};

// Settings over a memory store, with a count of notifications.
struct SettingsFixture {
  // The member order matters: the settings hold a reference to the store, and the subscription a
  // pointer to the settings. Destruction runs backwards, so the subscription erases its listener
  // while the settings still exist. The constructor of AppSettings reads nothing, so a test that
  // wants stored values or the migration must call load() itself.
  MemoryPreferenceStore store;
  AppSettings settings{store};
  int notifications = 0;
  AppSettings::Subscription subscription = settings.subscribe([this] { ++notifications; });
};

// The exact list of written keys shows that defaults are held in memory and not written back.
// Writing them would make the next start take the default speed for a stored choice.
TEST(AppSettingsTest, AFreshInstallationLoadsTheDefaultsAndOnlyStoresTheMigrationMarker) {
  SettingsFixture f;
  f.settings.load();
  EXPECT_EQ(f.store.writes(), std::vector<std::string>{std::string(k::kAnimationSpeedMigrated)});
  EXPECT_EQ(f.store.getBool(k::kAnimationSpeedMigrated), true);
  EXPECT_EQ(f.store.getString(k::kAnimationSpeed), std::nullopt);
  // load() changes its fields directly and not through change(), so a whole load gives one
  // notification however many fields it fills.
  EXPECT_EQ(f.notifications, 1);
  const AppSettings& s = f.settings;
  EXPECT_EQ(s.animationSpeed(), AnimationSpeed::normal);
  EXPECT_EQ(s.tableFelt(), TableFelt::moss);
  EXPECT_EQ(s.language(), AppLanguage::system);
  EXPECT_EQ(s.handOrder(), HandOrder::ascending);
  EXPECT_EQ(s.aiDifficulty(), AiDifficulty::normal);
  EXPECT_EQ(s.rules(), kDefaultRules);
  EXPECT_TRUE(s.soundOn() && s.hapticsOn() && s.confirmQuit() && s.tutorialMode() && s.undoEnabled() &&
              s.tapToClear() && s.crashReports());
  EXPECT_FALSE(s.highlightPlayable() || s.largeCardIndex());
}

// The migration depends on two facts in the store: whether the marker is true and whether a text
// was stored for the speed. With "slow" and no marker, load() reads slow, stores the marker, moves
// to normal and writes "normal".
TEST(AppSettingsTest, AStoredSpeedMovesOneStepFasterOnceWhenTheMarkerIsMissing) {
  struct Case {
    const char* stored;
    AnimationSpeed loaded;
    const char* storedAfter;
  };
  // Fast and instant are the ends of the migration: oneStepFaster() returns them unchanged, so the
  // stored text stays as it was. Instant is never reached by the step, only kept.
  const Case cases[] = {
      {"slow", AnimationSpeed::normal, "normal"},
      {"normal", AnimationSpeed::fast, "fast"},
      {"fast", AnimationSpeed::fast, "fast"},
      {"instant", AnimationSpeed::instant, "instant"},
      // A stored text that names no member still counts as a stored speed: normal, one step on.
      {"purple", AnimationSpeed::fast, "fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    MemoryPreferenceStore store;
    store.setString(k::kAnimationSpeed, c.stored);
    AppSettings first(store);
    first.load();
    EXPECT_EQ(first.animationSpeed(), c.loaded);
    EXPECT_EQ(store.getString(k::kAnimationSpeed), c.storedAfter);
    EXPECT_EQ(store.getBool(k::kAnimationSpeedMigrated), true);
    // The marker keeps a second start from moving it again.
    AppSettings second(store);
    // Without the marker check this second load would take "slow", by now stored as "normal", on
    // to "fast".
    second.load();
    EXPECT_EQ(second.animationSpeed(), c.loaded);
    EXPECT_EQ(store.getString(k::kAnimationSpeed), c.storedAfter);
  }
}

TEST(AppSettingsTest, WithTheMarkerStoredTheSpeedIsReadAsItIs) {
  MemoryPreferenceStore store;
  store.setString(k::kAnimationSpeed, "slow");
  store.setBool(k::kAnimationSpeedMigrated, true);
  // Counted after the two setup writes, so the comparison below sees only what load() itself
  // writes. With the marker true, that must be nothing.
  const std::size_t writesBefore = store.writes().size();
  AppSettings settings(store);
  settings.load();
  EXPECT_EQ(settings.animationSpeed(), AnimationSpeed::slow);
  EXPECT_EQ(store.writes().size(), writesBefore);
}

// Each kind of unusable value falls back on its own field alone, and the good values beside it are
// still read. The marker is stored first so that the migration does not touch the speed.
TEST(AppSettingsTest, StoredValuesAreReadByNameAndAnythingElseGivesTheDefault) {
  MemoryPreferenceStore store;
  store.setBool(k::kAnimationSpeedMigrated, true);
  store.setString(k::kAnimationSpeed, "instant");
  store.setString(k::kLanguage, "russian");
  store.setString(k::kHandOrder, "descending");
  store.setString(k::kAiDifficulty, "master");
  // The stored truth values are the opposite of their defaults, so a load that ignored the store
  // would fail the checks.
  store.setBool(k::kSoundOn, false);
  store.setBool(k::kHighlightPlayable, true);
  store.setBool(k::kUndoEnabled, false);
  store.setString(k::kTableFelt, "purple");          // names no member
  store.putRaw(k::kConfirmQuit, Json("false"));       // a text where a truth value belongs
  store.putRaw(k::kHapticsOn, Json(0));               // a number where a truth value belongs
  AppSettings settings(store);
  settings.load();
  EXPECT_EQ(settings.animationSpeed(), AnimationSpeed::instant);
  EXPECT_EQ(settings.language(), AppLanguage::russian);
  EXPECT_EQ(settings.handOrder(), HandOrder::descending);
  EXPECT_EQ(settings.aiDifficulty(), AiDifficulty::master);
  EXPECT_FALSE(settings.soundOn());
  EXPECT_TRUE(settings.highlightPlayable());
  EXPECT_FALSE(settings.undoEnabled());
  EXPECT_EQ(settings.tableFelt(), TableFelt::moss);
  // Both of these default to on. Had the text "false" or the number 0 been converted to a truth
  // value, the setting would be off, so these lines prove that the wrong type counts as absent.
  EXPECT_TRUE(settings.confirmQuit());
  EXPECT_TRUE(settings.hapticsOn());
}

// Separates three outcomes: rules that are read back, text that is discarded with a log line, and
// input that gives the default silently. The array case belongs to the silent group although it is
// a text, since it parses as JSON.
TEST(AppSettingsTest, StoredAgreementsAreReadLenientlyAndLoggedWhenCorrupted) {
  struct Case {
    Json stored;  // null: nothing stored
    TableRules expected;
    bool logged;
  };
  const TableRules mustBeat = kDefaultRules.withAgreements(true, std::nullopt);
  const Case cases[] = {
      {Json(), kDefaultRules, false},
      {Json(mustBeat.toJson().dump()), mustBeat, false},
      {Json("{\"mustBeat\": tru"), kDefaultRules, true},
      {Json("{\"widowSize\": 4}"), kDefaultRules, true},
      {Json("[1, 2]"), kDefaultRules, false},
      {Json(42), kDefaultRules, false},  // not a text at all: read as absent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    MemoryPreferenceStore store;
    // A null case leaves the key out of the store altogether, which is how a fresh installation
    // looks to load().
    if (!c.stored.is_null()) store.putRaw(k::kRules, c.stored);
    // The capture has to start before load(), because that is where the message is logged.
    LogCapture log;
    AppSettings settings(store);
    settings.load();
    EXPECT_EQ(settings.rules(), c.expected);
    if (c.logged) {
      // An ASSERT and not an EXPECT, since the next line indexes the first entry and must not run
      // on an empty list.
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_TRUE(log.lines[0].starts_with("Discarding corrupted rules: ")) << log.lines[0];
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

// Runs the same contract over every setter that goes through change(). setRules() is left out
// because it stores without comparing.
TEST(AppSettingsTest, ASetterWritesAndNotifiesOnlyWhenTheValueChanges) {
  struct Case {
    std::string_view key;
    std::function<void(AppSettings&)> setDefault;
    std::function<void(AppSettings&)> setOther;
    Json storedOther;
  };
  // `setDefault` repeats the value the constructor gives the field, and `setOther` picks a
  // different one. A new setting needs a row here whose first value equals its member initializer,
  // otherwise the check for no writes fails.
  const Case cases[] = {
      {k::kAnimationSpeed, [](AppSettings& s) { s.setAnimationSpeed(AnimationSpeed::normal); },
       [](AppSettings& s) { s.setAnimationSpeed(AnimationSpeed::slow); }, "slow"},
      {k::kTableFelt, [](AppSettings& s) { s.setTableFelt(TableFelt::moss); },
       [](AppSettings& s) { s.setTableFelt(TableFelt::charcoal); }, "charcoal"},
      {k::kLanguage, [](AppSettings& s) { s.setLanguage(AppLanguage::system); },
       [](AppSettings& s) { s.setLanguage(AppLanguage::english); }, "english"},
      {k::kHandOrder, [](AppSettings& s) { s.setHandOrder(HandOrder::ascending); },
       [](AppSettings& s) { s.setHandOrder(HandOrder::descending); }, "descending"},
      {k::kAiDifficulty, [](AppSettings& s) { s.setAiDifficulty(AiDifficulty::normal); },
       [](AppSettings& s) { s.setAiDifficulty(AiDifficulty::hard); }, "hard"},
      {k::kSoundOn, [](AppSettings& s) { s.setSoundOn(true); }, [](AppSettings& s) { s.setSoundOn(false); }, false},
      {k::kHapticsOn, [](AppSettings& s) { s.setHapticsOn(true); }, [](AppSettings& s) { s.setHapticsOn(false); },
       false},
      {k::kHighlightPlayable, [](AppSettings& s) { s.setHighlightPlayable(false); },
       [](AppSettings& s) { s.setHighlightPlayable(true); }, true},
      {k::kLargeCardIndex, [](AppSettings& s) { s.setLargeCardIndex(false); },
       [](AppSettings& s) { s.setLargeCardIndex(true); }, true},
      {k::kConfirmQuit, [](AppSettings& s) { s.setConfirmQuit(true); },
       [](AppSettings& s) { s.setConfirmQuit(false); }, false},
      {k::kTutorialMode, [](AppSettings& s) { s.setTutorialMode(true); },
       [](AppSettings& s) { s.setTutorialMode(false); }, false},
      {k::kUndoEnabled, [](AppSettings& s) { s.setUndoEnabled(true); },
       [](AppSettings& s) { s.setUndoEnabled(false); }, false},
      {k::kTapToClear, [](AppSettings& s) { s.setTapToClear(true); },
       [](AppSettings& s) { s.setTapToClear(false); }, false},
      {k::kCrashReports, [](AppSettings& s) { s.setCrashReports(true); },
       [](AppSettings& s) { s.setCrashReports(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    // A new fixture for each case starts the write list and the counter from zero. load() is not
    // called, so the migration marker does not appear among the writes.
    SettingsFixture f;
    c.setDefault(f.settings);
    EXPECT_TRUE(f.store.writes().empty());
    EXPECT_EQ(f.notifications, 0);
    c.setOther(f.settings);
    // The second identical call finds the field already equal and returns early, so one write and
    // one notification remain from two calls.
    c.setOther(f.settings);
    EXPECT_EQ(f.store.writes(), std::vector<std::string>{std::string(c.key)});
    EXPECT_EQ(f.notifications, 1);
    // The JSON type of the expected value picks the getter: truth values are stored as such,
    // enumerations as the text of their member name.
    if (c.storedOther.is_boolean()) {
      EXPECT_EQ(f.store.getBool(c.key), c.storedOther.get<bool>());
    } else {
      EXPECT_EQ(f.store.getString(c.key), c.storedOther.get<std::string>());
    }
  }
}

TEST(AppSettingsTest, TheAgreementsSetterAlwaysStoresAndNotifies) {
  SettingsFixture f;
  f.settings.setRules(kDefaultRules);
  f.settings.setRules(kDefaultRules);
  // Even the first call passes the rules already held, so a comparison with the current value
  // would leave this count at 0.
  EXPECT_EQ(f.notifications, 2);
  EXPECT_EQ(f.store.writes().size(), 2u);
  const TableRules changed = kDefaultRules.withAgreements(std::nullopt, false);
  f.settings.setRules(changed);
  EXPECT_EQ(f.settings.rules(), changed);
  // Compares parsed JSON and not text, so the check does not depend on how dump() lays out the
  // object.
  EXPECT_EQ(Json::parse(*f.store.getString(k::kRules)), changed.toJson());
  // What was stored is read back by the next start.
  AppSettings next(f.store);
  next.load();
  EXPECT_EQ(next.rules(), changed);
}

// Every setting is first moved off its default. A setter given the value it already holds writes
// nothing, so a setting left alone would be missing from the order being checked.
TEST(AppSettingsTest, RestoreDefaultsWritesInItsOrderAndLeavesUndoAlone) {
  SettingsFixture f;
  AppSettings& s = f.settings;
  s.setUndoEnabled(false);
  s.setAiDifficulty(AiDifficulty::master);
  s.setTapToClear(false);
  s.setAnimationSpeed(AnimationSpeed::instant);
  s.setTableFelt(TableFelt::blue);
  s.setLanguage(AppLanguage::russian);
  s.setHandOrder(HandOrder::descending);
  s.setSoundOn(false);
  s.setHapticsOn(false);
  s.setHighlightPlayable(true);
  s.setLargeCardIndex(true);
  s.setConfirmQuit(false);
  s.setTutorialMode(false);
  s.setCrashReports(false);
  s.setRules(kDefaultRules.withAgreements(true, false));
  // The fifteen setup calls above each write once. Remembering the count lets the test cut them
  // off and keep only the writes of restoreDefaults().
  const std::size_t writesBefore = f.store.writes().size();

  s.restoreDefaults();

  const std::vector<std::string> written(f.store.writes().begin() + static_cast<long>(writesBefore),
                                         f.store.writes().end());
  const std::vector<std::string> expected{
      "set_ai_difficulty", "set_tap_to_clear",  "set_rules",           "set_animation_speed",
      "set_table_felt",    "set_language",      "set_hand_order",      "set_sound_on",
      "set_haptics_on",    "set_highlight_playable", "set_large_card_index", "set_confirm_quit",
      "set_tutorial_mode", "privacy_crash_reports"};
  EXPECT_EQ(written, expected);
  // Undo was switched off first and its default is on, so a restore that included it would show
  // here as well as in the key list.
  EXPECT_FALSE(s.undoEnabled());
  EXPECT_EQ(f.store.getBool(k::kUndoEnabled), false);
  EXPECT_EQ(s.rules(), kDefaultRules);
  EXPECT_EQ(s.aiDifficulty(), AiDifficulty::normal);
  EXPECT_EQ(s.handOrder(), HandOrder::ascending);
  EXPECT_TRUE(s.crashReports() && s.soundOn() && s.hapticsOn() && s.confirmQuit() && s.tutorialMode());
}

// The other thirteen setters find their values unchanged and stay silent. Only setRules() writes
// and notifies, hence one key and one notification.
TEST(AppSettingsTest, RestoringDefaultsThatAreAlreadySetStillStoresTheAgreements) {
  SettingsFixture f;
  f.settings.restoreDefaults();
  EXPECT_EQ(f.store.writes(), std::vector<std::string>{"set_rules"});
  EXPECT_EQ(f.notifications, 1);
}

TEST(AppSettingsTest, TheCrashReportConsentFlagFollowsLoadAndTheSetterAtOnce) {
  MemoryPreferenceStore store;
  store.setBool(k::kCrashReports, false);
  AppSettings settings(store);
  // Sets the shared flag to the opposite of the stored consent, so the false seen after load() can
  // only have come from load().
  setCrashReportConsent(true);
  settings.load();
  EXPECT_FALSE(crashReportConsent());
  bool consentSeenByListener = true;
  AppSettings::Subscription subscription =
      settings.subscribe([&] { consentSeenByListener = crashReportConsent(); });
  settings.setCrashReports(true);
  EXPECT_TRUE(crashReportConsent());
  // The setting was false after load(), so this call is a real change. If setCrashReports()
  // notified before updating the flag, the listener would have recorded false here.
  EXPECT_TRUE(consentSeenByListener);
  settings.setCrashReports(false);
  EXPECT_FALSE(crashReportConsent());
  EXPECT_FALSE(consentSeenByListener);
}

// Listeners run in the order of their ids, since they are kept in a map. The fixture's listener
// has id 1, `first` 2 and `second` 3. notify() copies all three ids, `first` then erases 3, and
// the lookup of 3 fails, so it is skipped.
TEST(AppSettingsTest, AListenerUnsubscribedDuringANotificationIsNotCalled) {
  SettingsFixture f;
  std::vector<std::string> calls;
  // Declared empty ahead of `first`, whose lambda refers to it, and filled by move assignment once
  // both can exist.
  AppSettings::Subscription second;
  AppSettings::Subscription first = f.settings.subscribe([&] {
    calls.push_back("first");
    second.reset();
  });
  second = f.settings.subscribe([&] { calls.push_back("second"); });
  f.settings.setSoundOn(false);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  first.reset();
  f.settings.setSoundOn(true);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  // The fixture's own listener was called for both sound changes, so removing the others did not
  // disturb it.
  EXPECT_EQ(f.notifications, 2);
}

// Turns the promise's future into the Task<bool> that the guard expects from its question.
Task<bool> answerOf(Future<bool> answer) { co_return co_await answer; }

// The rows cover each branch of the guard. An online game blocks the change even with a saved
// match pending, and a running local game is enough to ask, with or without a saved match.
TEST(AppSettingsTest, TheGameplayGuardAsksOnlyWhenALocalMatchWouldEnd) {
  struct Case {
    RunningGame running;
    bool savedMatch;
    std::optional<bool> answer;  // absent: the player must not be asked
    GameplayChange expected;
  };
  const Case cases[] = {
      {RunningGame::online, false, std::nullopt, GameplayChange::blocked},
      {RunningGame::online, true, std::nullopt, GameplayChange::blocked},
      {RunningGame::none, false, std::nullopt, GameplayChange::proceed},
      {RunningGame::none, true, true, GameplayChange::proceedAndEndGame},
      {RunningGame::none, true, false, GameplayChange::cancelled},
      {RunningGame::singlePlayer, false, true, GameplayChange::proceedAndEndGame},
      {RunningGame::singlePlayer, true, false, GameplayChange::cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.running) << " " << c.savedMatch);
    // Declared before `decision`, so the promise and the counter outlive the coroutine whose
    // callback refers to them.
    Promise<bool> player;
    int asked = 0;
    Task<GameplayChange> decision = decideGameplayChange(c.running, c.savedMatch, [&] {
      ++asked;
      return answerOf(player.future());
    });
    if (c.answer) {
      // The guard has asked and is suspended on the answer; completing the promise must resume it
      // at once, because the result is required to be ready right after this block.
      EXPECT_FALSE(decision.isReady());
      player.complete(*c.answer);
    }
    ASSERT_TRUE(decision.isReady());
    EXPECT_EQ(decision.result(), c.expected);
    // Tells a guard that asks needlessly from one that reaches the right outcome: the first three
    // rows must end with no question at all.
    EXPECT_EQ(asked, c.answer ? 1 : 0);
  }
}

}  // namespace
}  // namespace tamrik
