// AppSettings: the player's preferences and table agreements, loaded once at start-up, written straight
// through to the preferences store, with change listeners; plus the guard for gameplay changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/preferences.h"
#include "base/listeners.h"
#include "base/task.h"
#include "core/card_types.h"
#include "core/table_rules.h"
#include "players/ai_difficulty.h"

namespace tamrik {

enum class AnimationSpeed : std::uint8_t { slow, normal, fast, instant };
enum class TableFelt : std::uint8_t { moss, green, blue, charcoal };
enum class AppLanguage : std::uint8_t { system, english, russian };

// The stored text of each member is its name.
std::string_view nameOf(AnimationSpeed speed);
std::string_view nameOf(TableFelt felt);
std::string_view nameOf(AppLanguage language);
std::string_view nameOf(HandOrder order);

// Every key of the preferences store, so that the key space is known in one place.
namespace prefkeys {
inline constexpr std::string_view kAnimationSpeed = "set_animation_speed";
inline constexpr std::string_view kAnimationSpeedMigrated = "set_animation_speed_v2";
inline constexpr std::string_view kTableFelt = "set_table_felt";
inline constexpr std::string_view kLanguage = "set_language";
inline constexpr std::string_view kHandOrder = "set_hand_order";
inline constexpr std::string_view kSoundOn = "set_sound_on";
inline constexpr std::string_view kHapticsOn = "set_haptics_on";
inline constexpr std::string_view kHighlightPlayable = "set_highlight_playable";
inline constexpr std::string_view kLargeCardIndex = "set_large_card_index";
inline constexpr std::string_view kConfirmQuit = "set_confirm_quit";
inline constexpr std::string_view kTutorialMode = "set_tutorial_mode";
inline constexpr std::string_view kUndoEnabled = "set_undo_enabled";
inline constexpr std::string_view kTapToClear = "set_tap_to_clear";
inline constexpr std::string_view kCrashReports = "privacy_crash_reports";
inline constexpr std::string_view kRules = "set_rules";
inline constexpr std::string_view kAiDifficulty = "set_ai_difficulty";
inline constexpr std::string_view kSavedGame = "saved_game";          // the saved match (saved_match.h)
inline constexpr std::string_view kDisplayName = "mp_display_name";   // online: last name used, text
inline constexpr std::string_view kOnlineAiSkill = "mp_ai_skill";     // online: 0-3 as decimal text
}  // namespace prefkeys

// The process-wide copy of the crash-report consent that the crash-report filters read. Lock-free, so
// a fatal-signal handler may read it. AppSettings sets it on load and whenever the setting changes.
bool crashReportConsent() noexcept;
void setCrashReportConsent(bool consent) noexcept;

// The settings of the whole process: one object, created at start-up, used on the UI thread only.
class AppSettings {
 public:
  using Listener = std::function<void()>;

  // Keeps a listener registered for its lifetime. REQUIRES: the settings outlive it.
  using Subscription = tamrik::Subscription;


  // Holds the defaults until load(). REQUIRES: `store` outlives the settings.
  explicit AppSettings(PreferenceStore& store);
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // Reads every setting from the store (once, at start-up): a missing value, a name that matches no
  // member or a value of another type gives the field's default; unreadable agreements are logged
  // ("Discarding corrupted rules: " + error) and give the default. Runs the one-time animation-speed
  // migration, copies the crash-report consent to the process-wide flag, then notifies.
  void load();

  AnimationSpeed animationSpeed() const { return animationSpeed_; }
  TableFelt tableFelt() const { return tableFelt_; }
  AppLanguage language() const { return language_; }
  HandOrder handOrder() const { return handOrder_; }
  bool soundOn() const { return soundOn_; }
  bool hapticsOn() const { return hapticsOn_; }
  bool highlightPlayable() const { return highlightPlayable_; }
  bool largeCardIndex() const { return largeCardIndex_; }
  bool confirmQuit() const { return confirmQuit_; }
  bool tutorialMode() const { return tutorialMode_; }
  bool undoEnabled() const { return undoEnabled_; }
  bool tapToClear() const { return tapToClear_; }
  bool crashReports() const { return crashReports_; }
  const TableRules& rules() const { return rules_; }
  AiDifficulty aiDifficulty() const { return aiDifficulty_; }

  // Each setter does nothing when the value equals the current one; otherwise it updates the field,
  // writes the key (an enumeration as its member name) and notifies.
  void setAnimationSpeed(AnimationSpeed speed);
  void setTableFelt(TableFelt felt);
  void setLanguage(AppLanguage language);
  void setHandOrder(HandOrder order);
  void setSoundOn(bool on);
  void setHapticsOn(bool on);
  void setHighlightPlayable(bool on);
  void setLargeCardIndex(bool on);
  void setConfirmQuit(bool on);
  void setTutorialMode(bool on);
  void setUndoEnabled(bool on);
  void setTapToClear(bool on);
  // Also updates the process-wide consent flag, so the next crash-report event sees it.
  void setCrashReports(bool on);
  void setAiDifficulty(AiDifficulty difficulty);
  // Always stores the rules' JSON text and notifies, even when they are unchanged.
  void setRules(const TableRules& rules);

  // Sets, in this order and each through its setter: difficulty normal, tap to clear on, the default
  // rules, speed normal, felt moss, language system, hand order ascending, sound on, vibration on,
  // highlight off, large index off, confirm quit on, tutorial on, crash reports on. Undo is untouched.
  void restoreDefaults();

  // Calls `listener` after every effective change (and after load). A listener may subscribe or
  // unsubscribe others; one unsubscribed during a notification is not called any more.
  [[nodiscard]] Subscription subscribe(Listener listener);

  PreferenceStore& store() { return store_; }

 private:
  template <typename T>
  void change(T& field, T value, std::string_view key);
  void notify();

  PreferenceStore& store_;
  AnimationSpeed animationSpeed_ = AnimationSpeed::normal;
  TableFelt tableFelt_ = TableFelt::moss;
  AppLanguage language_ = AppLanguage::system;
  HandOrder handOrder_ = HandOrder::ascending;
  bool soundOn_ = true;
  bool hapticsOn_ = true;
  bool highlightPlayable_ = false;
  bool largeCardIndex_ = false;
  bool confirmQuit_ = true;
  bool tutorialMode_ = true;
  bool undoEnabled_ = true;
  bool tapToClear_ = true;
  bool crashReports_ = true;
  TableRules rules_ = kDefaultRules;
  AiDifficulty aiDifficulty_ = AiDifficulty::normal;

  Listeners<> listeners_;
};

// What is running behind the menu when a screen is opened from it.
enum class RunningGame : std::uint8_t { none, singlePlayer, online };

// The outcome of the guard before a change of difficulty, agreements or a reset:
// blocked (online: show a notice, change nothing), proceed (apply), proceedAndEndGame (apply, delete
// the saved match and leave a running local match), cancelled (the player declined; change nothing).
enum class GameplayChange : std::uint8_t { blocked, proceed, proceedAndEndGame, cancelled };

// The guard: blocked while an online game runs; proceed when no local game runs and no saved match
// is pending; otherwise awaits `confirmEndingMatch` (asked only then) and gives proceedAndEndGame on
// true, cancelled on false.
Task<GameplayChange> decideGameplayChange(RunningGame running, bool savedMatchPending,
                                          std::function<Task<bool>()> confirmEndingMatch);

}  // namespace tamrik
