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

BackgroundAudio::BackgroundAudio(std::function<std::unique_ptr<AudioPlugin>()> open)
    : thread_([this, open = std::move(open)]() mutable { run(std::move(open)); }) {}

BackgroundAudio::~BackgroundAudio() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::unique_ptr<AudioPlugin::Pool> BackgroundAudio::createPool(const std::string& assetPath, int maxPlayers,
                                                               int advancePlayers) {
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
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void BackgroundAudio::run(std::function<std::unique_ptr<AudioPlugin>()> open) {
  std::unique_ptr<AudioPlugin> real;
  try {
    real = open();
  } catch (const std::exception& error) {
    g_debug("audio unavailable: %s", error.what());
  }
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;  // stopping, and everything asked for is done
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(real.get());
  }
  real.reset();
}

}  // namespace tamrik::runner
