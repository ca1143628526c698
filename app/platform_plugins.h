// The native plugins the desktop runner registers for the app library: audio playback with pools,
// opening an address in the browser, and the crash-report hook. The app reaches the platform only
// through these interfaces, so tests hand in recording fakes.
#pragma once

#include <memory>
#include <string>

namespace tamrik {

// Plays asset files. Every operation reports a failure by throwing std::runtime_error with a message
// the caller logs; nothing here ever stops the game.
class AudioPlugin {
 public:
  // Players of one asset, at most `maxPlayers` sounding at once; plays are started one at a time.
  class Pool {
   public:
    virtual ~Pool() = default;
    virtual void play() = 0;
  };

  virtual ~AudioPlugin() = default;

  // Loads `assetPath` (relative to the asset folder, e.g. "assets/audio/move.mp3") and creates
  // `advancePlayers` players ready to sound.
  virtual std::unique_ptr<Pool> createPool(const std::string& assetPath, int maxPlayers, int advancePlayers) = 0;

  // Plays `assetPath` once on a fresh low-latency player that releases itself when done.
  virtual void playOnce(const std::string& assetPath) = 0;
};

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Opens `url` in the user's browser; false when it could not be handed over.
  virtual bool open(const std::string& url) = 0;
};

// What the runner passes to the app library's entry point. Pointers are not owned and outlive the app;
// any of them may be null when the platform lacks it.
struct PlatformPlugins {
  AudioPlugin* audio = nullptr;
  UrlLauncher* urls = nullptr;
};

}  // namespace tamrik
