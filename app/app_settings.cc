/*
 * Moves the player's choices between typed fields and a preferences store that holds enumerations
 * and rules as text. load() fills the fields through readMember(), which tolerates absent or
 * unknown text; the setters built on change() skip equal values, then update field, store and
 * listeners in that order. setRules() takes its own path, without the comparison. The crash-report
 * consent lives twice, in an AppSettings field and in an atomic flag readable from other threads,
 * so load() and setCrashReports() keep the two in step. decideGameplayChange() touches no settings
 * and only returns a verdict for its caller to act on.
 */
#include "app/app_settings.h"

#include <array>
#include <atomic>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tamrik {
namespace {

// Starts as false, so nothing counts as consented before load() has run, although the
// crashReports_ field itself defaults to true. Constant initialisation makes the flag readable
// even while other globals are still being constructed.
constinit std::atomic<bool> consentFlag{false};

// Each table is indexed by the enumerator's value, so its order and length must match the
// enumeration. The names are also the stored form: after a rename, text saved under the old name
// matches nothing and reads as the default.
constexpr std::array<std::string_view, 4> kSpeedNames{"slow", "normal", "fast", "instant"};
constexpr std::array<std::string_view, 4> kFeltNames{"moss", "green", "blue", "charcoal"};
constexpr std::array<std::string_view, 3> kLanguageNames{"system", "english", "russian"};
constexpr std::array<std::string_view, 2> kHandOrderNames{"ascending", "descending"};

// The stored form of the difficulty is its member name, as for the enumerations of this file.
std::string_view nameOf(AiDifficulty difficulty) { return difficultyName(difficulty); }

// The member of E whose name is the stored text under `key`; `fallback` when there is no text, it is
// not a text, or it names no member. E's members are 0 .. count-1 and nameOf(E) gives their names.
template <typename E>
E readMember(PreferenceStore& store, std::string_view key, E fallback, int count) {
  std::optional<std::string> text = store.getString(key);
  if (!text) return fallback;
  // Tries the members in order, so the stored "fast" is compared with "slow" and "normal" before
  // it matches at i = 2. The comparison is exact, including case.
  for (int i = 0; i < count; ++i) {
    if (nameOf(static_cast<E>(i)) == *text) return static_cast<E>(i);
  }
  return fallback;
}

template <typename T>
void writeValue(PreferenceStore& store, std::string_view key, T value) {
  // The branch has to be chosen at compile time, since there is no nameOf() for bool and an
  // ordinary if would not compile.
  if constexpr (std::is_same_v<T, bool>) {
    store.setBool(key, value);
  } else {
    store.setString(key, std::string(nameOf(value)));
  }
}

// The one-time animation-speed step: each stored speed becomes one step faster, up to fast.
AnimationSpeed oneStepFaster(AnimationSpeed speed) {
  switch (speed) {
    case AnimationSpeed::slow:
      return AnimationSpeed::normal;
    case AnimationSpeed::normal:
      return AnimationSpeed::fast;
    // Fast is the ceiling of the step and instant is already beyond it, so both come back
    // unchanged and load() has nothing to write.
    case AnimationSpeed::fast:
    case AnimationSpeed::instant:
      break;
  }
  return speed;
}

}  // namespace

std::string_view nameOf(AnimationSpeed speed) { return kSpeedNames[static_cast<int>(speed)]; }
std::string_view nameOf(TableFelt felt) { return kFeltNames[static_cast<int>(felt)]; }
std::string_view nameOf(AppLanguage language) { return kLanguageNames[static_cast<int>(language)]; }
std::string_view nameOf(HandOrder order) { return kHandOrderNames[static_cast<int>(order)]; }

// Relaxed order is enough because the flag stands alone: no other data is published through it.
bool crashReportConsent() noexcept { return consentFlag.load(std::memory_order_relaxed); }
void setCrashReportConsent(bool consent) noexcept { consentFlag.store(consent, std::memory_order_relaxed); }

// ---- AppSettings ----

AppSettings::AppSettings(PreferenceStore& store) : store_(store) {}

void AppSettings::load() {
  namespace k = prefkeys;
  // 1. The speed, remembering whether one was stored at all.
  const bool speedStored = store_.getString(k::kAnimationSpeed).has_value();
  animationSpeed_ = readMember(store_, k::kAnimationSpeed, AnimationSpeed::normal, kSpeedNames.size());

  // 2. Once per installation, a speed stored before the marker existed moves one step faster.
  if (store_.getBool(k::kAnimationSpeedMigrated) != true) {
    // The marker is set even when no speed was stored; otherwise a speed chosen later in this run
    // would be moved at the next start. Example: a stored "slow" without the marker becomes normal
    // and is written back as "normal"; the next load finds the marker and leaves it there.
    store_.setBool(k::kAnimationSpeedMigrated, true);
    if (speedStored) {
      const AnimationSpeed faster = oneStepFaster(animationSpeed_);
      if (faster != animationSpeed_) {
        animationSpeed_ = faster;
        writeValue(store_, k::kAnimationSpeed, faster);
      }
    }
  }

  // 3. The other choices by member name.
  tableFelt_ = readMember(store_, k::kTableFelt, TableFelt::moss, kFeltNames.size());
  language_ = readMember(store_, k::kLanguage, AppLanguage::system, kLanguageNames.size());
  handOrder_ = readMember(store_, k::kHandOrder, HandOrder::ascending, kHandOrderNames.size());

  // 4. The truth values.
  soundOn_ = store_.getBool(k::kSoundOn).value_or(true);
  hapticsOn_ = store_.getBool(k::kHapticsOn).value_or(true);
  highlightPlayable_ = store_.getBool(k::kHighlightPlayable).value_or(false);
  largeCardIndex_ = store_.getBool(k::kLargeCardIndex).value_or(false);
  confirmQuit_ = store_.getBool(k::kConfirmQuit).value_or(true);
  tutorialMode_ = store_.getBool(k::kTutorialMode).value_or(true);
  crashReports_ = store_.getBool(k::kCrashReports).value_or(true);
  // The flag must be set before notify() below, so that a listener reporting something during the
  // first notification is judged by the loaded consent.
  setCrashReportConsent(crashReports_);
  tapToClear_ = store_.getBool(k::kTapToClear).value_or(true);
  undoEnabled_ = store_.getBool(k::kUndoEnabled).value_or(true);

  // 5. Difficulty; 6. the agreements, read leniently (the reader logs what it discards).
  aiDifficulty_ = readMember(store_, k::kAiDifficulty, AiDifficulty::normal, kAllDifficulties.size());
  rules_ = TableRules::fromStoredText(store_.getString(k::kRules));

  // 7.
  notify();
}

template <typename T>
void AppSettings::change(T& field, T value, std::string_view key) {
  // Equal values stop here, which spares a store write and keeps a listener that sets the same
  // value again from causing endless notifications.
  if (field == value) return;
  field = value;
  // Written before notify(), so a listener that reads the store directly finds the new value there
  // too.
  writeValue(store_, key, value);
  notify();
}

void AppSettings::setAnimationSpeed(AnimationSpeed speed) { change(animationSpeed_, speed, prefkeys::kAnimationSpeed); }
void AppSettings::setTableFelt(TableFelt felt) { change(tableFelt_, felt, prefkeys::kTableFelt); }
void AppSettings::setLanguage(AppLanguage language) { change(language_, language, prefkeys::kLanguage); }
void AppSettings::setHandOrder(HandOrder order) { change(handOrder_, order, prefkeys::kHandOrder); }
void AppSettings::setSoundOn(bool on) { change(soundOn_, on, prefkeys::kSoundOn); }
void AppSettings::setHapticsOn(bool on) { change(hapticsOn_, on, prefkeys::kHapticsOn); }
void AppSettings::setHighlightPlayable(bool on) { change(highlightPlayable_, on, prefkeys::kHighlightPlayable); }
void AppSettings::setLargeCardIndex(bool on) { change(largeCardIndex_, on, prefkeys::kLargeCardIndex); }
void AppSettings::setConfirmQuit(bool on) { change(confirmQuit_, on, prefkeys::kConfirmQuit); }
void AppSettings::setTutorialMode(bool on) { change(tutorialMode_, on, prefkeys::kTutorialMode); }
void AppSettings::setUndoEnabled(bool on) { change(undoEnabled_, on, prefkeys::kUndoEnabled); }
void AppSettings::setTapToClear(bool on) { change(tapToClear_, on, prefkeys::kTapToClear); }
void AppSettings::setAiDifficulty(AiDifficulty difficulty) { change(aiDifficulty_, difficulty, prefkeys::kAiDifficulty); }

void AppSettings::setCrashReports(bool on) {
  // The flag first: a listener that reports something must already see the new consent.
  if (on != crashReports_) setCrashReportConsent(on);
  change(crashReports_, on, prefkeys::kCrashReports);
}

void AppSettings::setRules(const TableRules& rules) {
  rules_ = rules;
  store_.setString(prefkeys::kRules, rules.toJson().dump());
  notify();
}

void AppSettings::restoreDefaults() {
  // Each call notifies by itself when it changes something, so listeners can run while only part
  // of the defaults is in place. setRules() notifies in any case, so a reset gives at least one
  // notification even if everything was at its default.
  setAiDifficulty(AiDifficulty::normal);
  setTapToClear(true);
  setRules(kDefaultRules);
  setAnimationSpeed(AnimationSpeed::normal);
  setTableFelt(TableFelt::moss);
  setLanguage(AppLanguage::system);
  setHandOrder(HandOrder::ascending);
  setSoundOn(true);
  setHapticsOn(true);
  setHighlightPlayable(false);
  setLargeCardIndex(false);
  setConfirmQuit(true);
  setTutorialMode(true);
  setCrashReports(true);
}

AppSettings::Subscription AppSettings::subscribe(Listener listener) { return listeners_.subscribe(std::move(listener)); }

void AppSettings::notify() { listeners_.notify(); }

// ---- Gameplay changes ----

Task<GameplayChange> decideGameplayChange(RunningGame running, bool savedMatchPending,
                                          std::function<Task<bool>()> confirmEndingMatch) {
  // The online check comes first, so a pending saved match makes no difference during an online
  // game.
  if (running == RunningGame::online) co_return GameplayChange::blocked;
  if (running == RunningGame::none && !savedMatchPending) co_return GameplayChange::proceed;
  // The callback was taken by value and therefore lives in the coroutine's frame, so its captures
  // stay valid while the answer is awaited. With no running game but a saved match pending,
  // control reaches this question as well.
  Task<bool> asked = confirmEndingMatch();
  const bool confirmed = co_await std::move(asked);
  co_return confirmed ? GameplayChange::proceedAndEndGame : GameplayChange::cancelled;
}

}  // namespace tamrik
