// CardSounds: the sound of a card reaching the trick, played through the runner's audio plugin from
// pools loaded in advance, so that it starts without delay.
//
// One object for the whole process, created at start-up and used on the UI thread only. Audio never
// reaches the player as an error: every failure is logged at debug level and the game goes on silently.
#pragma once

#include <memory>
#include <string_view>

#include "app/app_settings.h"
#include "app/platform_plugins.h"

namespace tamrik::sound {

// The four pools, in the order they are created: asset, most players at once, players made in advance.
struct PoolPlan {
  std::string_view asset;
  int maxPlayers;
  int advancePlayers;
};
inline constexpr PoolPlan kPools[] = {
    {"assets/audio/move.mp3", 4, 2},
    {"assets/audio/shuffle.mp3", 2, 1},
    {"assets/audio/alert.mp3", 3, 1},
    {"assets/audio/marriage.mp3", 2, 1},
};

class CardSounds {
 public:
  // `audio` may be null (no audio on this platform): then nothing is ever played. REQUIRES: both
  // outlive this object.
  CardSounds(AudioPlugin* audio, const AppSettings& settings);
  CardSounds(const CardSounds&) = delete;
  CardSounds& operator=(const CardSounds&) = delete;
  ~CardSounds();

  // Creates the four pools, once: does nothing when already done or when sound is off. When a pool
  // cannot be made, logs "Failed to preload audio: " + error and stays not preloaded, so the next call
  // tries again (a move pool made before the failure is kept and used meanwhile). Start-up calls it
  // after the settings are loaded.
  void preload();

  // The card sound. Silent when sound is off (the table does not ask for it while a resumed match is
  // fast-forwarded: the session tells the presenter). Plays on the move pool when it exists ("Failed to play pooled sound: " + error on failure); otherwise plays
  // "move.mp3" once on a fresh player ("Failed to play move.mp3: " + error) and preloads.
  void playCardSound();

  bool preloaded() const { return preloaded_; }

 private:
  AudioPlugin* const audio_;
  const AppSettings& settings_;
  bool preloaded_ = false;
  std::unique_ptr<AudioPlugin::Pool> movePool_;
  std::unique_ptr<AudioPlugin::Pool> otherPools_[std::size(kPools) - 1];
};

}  // namespace tamrik::sound
