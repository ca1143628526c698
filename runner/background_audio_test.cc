/*
 * Checks the order and the thread in which requests reach the real plugin, using a fake that
 * writes each call into a Record. The first test holds the opening back with a promise, queues a
 * mix of calls, then releases it and compares the whole log once the audio object is gone. The
 * second makes the opening throw and expects an empty log, with bad sizes still refused.
 */
#include "runner/background_audio.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tamrik::runner {
namespace {

// Writes down what reaches the real plugin, and on which thread.
struct Record {
  // Needs no lock: the test reads it before the opening is released and again after the audio
  // thread has been joined.
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  void add(std::string call) {
    calls.push_back(std::move(call));
    threads.push_back(std::this_thread::get_id());
  }
};

class RecordingAudio final : public AudioPlugin {
 public:
  explicit RecordingAudio(Record& record) : record_(record) {}
  ~RecordingAudio() override { record_.add("close"); }

  std::unique_ptr<Pool> createPool(const std::string& asset, int, int) override {
    // Throws before recording, so a failed load leaves no entry in the log.
    if (asset == "missing.mp3") throw std::runtime_error("cannot load missing.mp3");
    record_.add("pool " + asset);
    return std::make_unique<RecordingPool>(record_, asset);
  }
  void playOnce(const std::string& asset) override { record_.add("once " + asset); }

 private:
  struct RecordingPool final : Pool {
    RecordingPool(Record& record, std::string asset) : record(record), asset(std::move(asset)) {}
    ~RecordingPool() override { record.add("drop " + asset); }
    void play() override { record.add("play " + asset); }
    Record& record;
    std::string asset;
  };
  Record& record_;
};

TEST(BackgroundAudioTest, CallsReturnWhileTheOutputOpensAndAreCarriedOutInOrderOnTheAudioThread) {
  Record record;
  std::promise<void> release;
  // Shared because std::function needs a copyable callable, and a plain std::future can only be
  // moved.
  std::shared_future<void> released = release.get_future().share();
  {
    BackgroundAudio audio([&record, released] {
      released.wait();  // an output that takes its time to open
      record.add("open");
      return std::make_unique<RecordingAudio>(record);
    });
    auto move = audio.createPool("move.mp3", 4, 2);
    move->play();
    auto missing = audio.createPool("missing.mp3", 2, 1);
    missing->play();  // its sound could not be loaded: silent
    audio.playOnce("alert.mp3");
    move->play();
    move.reset();
    missing.reset();
    EXPECT_TRUE(record.calls.empty()) << "nothing waited for the output";
    release.set_value();
  }
  // Both plays of move.mp3 appear although its pool handle was reset before the output opened: the
  // drop is queued after them. Nothing of missing.mp3 appears.
  EXPECT_EQ(record.calls, (std::vector<std::string>{"open", "pool move.mp3", "play move.mp3", "once alert.mp3",
                                                     "play move.mp3", "drop move.mp3", "close"}));
  for (std::thread::id thread : record.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(BackgroundAudioTest, WithoutAnOutputEveryRequestDoesNothingAndBadSizesAreRefusedAtOnce) {
  Record record;
  {
    BackgroundAudio audio([]() -> std::unique_ptr<AudioPlugin> { throw std::runtime_error("no audio output"); });
    auto pool = audio.createPool("move.mp3", 2, 1);
    pool->play();
    audio.playOnce("move.mp3");
    // Thrown to the caller even though no output ever opened, since the sizes are checked before
    // anything is queued.
    EXPECT_THROW(audio.createPool("move.mp3", 0, 0), std::invalid_argument);
    EXPECT_THROW(audio.createPool("move.mp3", 2, 3), std::invalid_argument);
  }
  EXPECT_TRUE(record.calls.empty());
}

}  // namespace
}  // namespace tamrik::runner
