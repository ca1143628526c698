// Audio on a thread of its own: opening the output and decoding sounds take tens of milliseconds
// (far more on a machine without a sound server, while each audio system is tried), and none of it may
// hold up the window. Every call returns at once and is carried out in order on the audio thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/platform_plugins.h"
#include "base/serial_executor.h"

namespace tamrik::runner {

class BackgroundAudio final : public AudioPlugin {
 public:
  // Makes the real plugin with `open` on the audio thread. When it throws, the reason is logged once
  // and every later request does nothing.
  explicit BackgroundAudio(std::function<std::unique_ptr<AudioPlugin>()> open);
  // Carries out what is still queued, then destroys the real plugin on the audio thread. REQUIRES:
  // every pool it made is already destroyed.
  ~BackgroundAudio() override;
  BackgroundAudio(const BackgroundAudio&) = delete;
  BackgroundAudio& operator=(const BackgroundAudio&) = delete;

  // The pool exists at once; its real pool is made on the audio thread, and plays asked for before it
  // are played once it is ready. A sound that cannot be loaded is logged and its pool stays silent.
  // Throws std::invalid_argument for sizes no pool can have (REQUIRES 0 <= advance <= max, max >= 1).
  std::unique_ptr<Pool> createPool(const std::string& assetPath, int maxPlayers, int advancePlayers) override;
  void playOnce(const std::string& assetPath) override;

 private:
  class QueuedPool;
  using Job = std::function<void(AudioPlugin* real)>;  // real: null when the output could not open

  void post(Job job);

  std::unique_ptr<AudioPlugin> real_;  // audio thread only
  SerialExecutor audio_{"tamrik-audio"};  // last: joined before the rest goes
};

}  // namespace tamrik::runner
