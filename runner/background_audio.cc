/*
 * Turns audio requests into jobs for one worker, so the caller hands over a closure and goes on.
 * The constructor queues the opening first, so later jobs find real_ either set or null. A pool is
 * a shared slot: createPool queues the job that fills it and returns a QueuedPool, whose plays and
 * destruction queue further jobs on the same slot. Exceptions from the real plugin are caught
 * inside the jobs and end in the debug log.
 */
#include "runner/background_audio.h"

#include <glib.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tamrik::runner {

// The app's handle on a pool: the real pool lives on the audio thread and is reached only there.
class BackgroundAudio::QueuedPool final : public AudioPlugin::Pool {
 public:
  QueuedPool(BackgroundAudio& audio, std::shared_ptr<std::unique_ptr<Pool>> real)
      : audio_(audio), real_(std::move(real)) {}

  ~QueuedPool() override {
    // The slot is emptied by a job, so the real pool dies on the audio thread, after the plays
    // queued before.
    audio_.post([real = std::move(real_)](AudioPlugin*) { real->reset(); });
  }

  void play() override {
    audio_.post([real = real_](AudioPlugin*) {
      if (!*real) return;
      try {
        (*real)->play();
      } catch (const std::exception& error) {
        g_debug("Failed to play pooled sound: %s", error.what());
      }
    });
  }

 private:
  BackgroundAudio& audio_;
  std::shared_ptr<std::unique_ptr<Pool>> real_;  // empty until made, and for good when it could not be
};

BackgroundAudio::BackgroundAudio(std::function<std::unique_ptr<AudioPlugin>()> open) {
  audio_.submit([this, open = std::move(open)] {
    try {
      real_ = open();
    } catch (const std::exception& error) {
      g_debug("audio unavailable: %s", error.what());
    }
  });
}

BackgroundAudio::~BackgroundAudio() {
  // Queued behind the pool resets already posted, so the real plugin outlives its pools.
  audio_.submit([this] { real_.reset(); });
  audio_.stop(SerialExecutor::Queued::run);
}

std::unique_ptr<AudioPlugin::Pool> BackgroundAudio::createPool(const std::string& assetPath, int maxPlayers,
                                                               int advancePlayers) {
  // Checked on the caller's thread, because an exception inside the job would reach only the log.
  if (maxPlayers < 1 || advancePlayers < 0 || advancePlayers > maxPlayers) {
    throw std::invalid_argument("bad pool size for " + assetPath);
  }
  auto real = std::make_shared<std::unique_ptr<Pool>>();
  post([real, assetPath, maxPlayers, advancePlayers](AudioPlugin* audio) {
    if (!audio) return;
    try {
      *real = audio->createPool(assetPath, maxPlayers, advancePlayers);
    } catch (const std::exception& error) {
      g_debug("Failed to preload audio: %s", error.what());
    }
  });
  return std::make_unique<QueuedPool>(*this, std::move(real));
}

void BackgroundAudio::playOnce(const std::string& assetPath) {
  post([assetPath](AudioPlugin* audio) {
    if (!audio) return;
    try {
      audio->playOnce(assetPath);
    } catch (const std::exception& error) {
      g_debug("Failed to play %s: %s", assetPath.c_str(), error.what());
    }
  });
}

void BackgroundAudio::post(Job job) {
  audio_.submit([this, job = std::move(job)] { job(real_.get()); });
}

}  // namespace tamrik::runner
