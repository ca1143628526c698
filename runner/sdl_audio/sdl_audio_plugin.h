// The audio plugin on SDL2_mixer: sound files decoded once into chunks, a pool being a group of mixer
// channels. Registered by the desktop runner for the app library.
#pragma once

#include <SDL_mixer.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/platform_plugins.h"

namespace tamrik {

class SdlAudioPlugin final : public AudioPlugin {
 public:
  // Opens the default audio output at 44.1 kHz with a short buffer (low latency). Asset paths are
  // taken relative to `assetRoot`. Throws std::runtime_error with SDL's message when there is no
  // audio output or MP3 decoding is unavailable; alsa-lib's own messages are dropped for the rest of
  // the process, so a machine without a sound card gets that one error only. One instance per process.
  explicit SdlAudioPlugin(std::filesystem::path assetRoot);
  // Stops every sound and closes the output. REQUIRES: every pool it made is already destroyed.
  ~SdlAudioPlugin() override;
  SdlAudioPlugin(const SdlAudioPlugin&) = delete;
  SdlAudioPlugin& operator=(const SdlAudioPlugin&) = delete;

  // Decodes the file and reserves `maxPlayers` channels for it at once (a channel is a player, so the
  // advance players are among them; REQUIRES 0 <= advancePlayers <= maxPlayers, maxPlayers >= 1).
  // A play when all of them sound cuts the oldest one short. The pool's channels return to the plugin
  // when it is destroyed.
  std::unique_ptr<Pool> createPool(const std::string& assetPath, int maxPlayers, int advancePlayers) override;

  // Decodes the file and plays it on a channel of its own. The chunk is freed once it has finished,
  // at the next one-off play or when the plugin closes.
  void playOnce(const std::string& assetPath) override;

 private:
  class ChannelPool;
  struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
  };
  using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;
  struct OneOff {
    int channel;
    ChunkPtr chunk;
  };

  ChunkPtr load(const std::string& assetPath) const;
  int takeChannel();
  void releaseChannel(int channel);
  void releaseFinishedOneOffs();

  const std::filesystem::path assetRoot_;
  std::vector<int> freeChannels_;
  std::vector<OneOff> oneOffs_;
  int nextTag_ = 1;
};

}  // namespace tamrik
