/*
 * Runs the card sounds against a fake plugin that writes down its calls and can be told to fail at
 * one of them. The fixture also captures the log, so the tests compare both what reached the
 * plugin and what was reported. Together they cover loading once, switching sound on later,
 * silence, retry after a failure and a missing plugin.
 */
#include "ui/sound/card_sounds.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"

namespace tamrik::sound {
namespace {

// Records every call of the audio plugin as one line; an operation on an asset named in `failing`
// throws instead.
class RecordingAudio final : public AudioPlugin {
 public:
  std::vector<std::string> calls;
  // Holds the operation and asset without the player counts, since record() compares only that
  // part. While empty it matches no call.
  std::string failing;  // e.g. "pool assets/audio/shuffle.mp3", "play assets/audio/move.mp3"

  std::unique_ptr<Pool> createPool(const std::string& assetPath, int maxPlayers, int advancePlayers) override {
    record("pool " + assetPath, " " + std::to_string(maxPlayers) + " " + std::to_string(advancePlayers));
    // The pool reports back to this object, so the plugin must outlive the pools it hands out.
    return std::make_unique<RecordingPool>(*this, assetPath);
  }
  void playOnce(const std::string& assetPath) override { record("once " + assetPath, ""); }

 private:
  class RecordingPool final : public Pool {
   public:
    RecordingPool(RecordingAudio& audio, std::string asset) : audio_(audio), asset_(std::move(asset)) {}
    void play() override { audio_.record("play " + asset_, ""); }

   private:
    RecordingAudio& audio_;
    std::string asset_;
  };

  void record(const std::string& call, const std::string& details) {
    // Throwing comes before the recording, so a failed call leaves no line in `calls`.
    if (call == failing) throw std::runtime_error("device gone");
    calls.push_back(call + details);
  }
};

const std::vector<std::string> kAllPools{
    "pool assets/audio/move.mp3 4 2", "pool assets/audio/shuffle.mp3 2 1",
    "pool assets/audio/alert.mp3 3 1", "pool assets/audio/marriage.mp3 2 1"};

// The order of the members matters, as they are destroyed in reverse: the sounds go before the
// plugin and settings they refer to, and the log sink goes before the vector it writes to.
class CardSoundsTest : public ::testing::Test {
 protected:
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  RecordingAudio audio_;
  CardSounds sounds_{&audio_, settings_};
  std::vector<std::string> logLines_;
  log::ScopedSink sink_{[this](log::Level, std::string_view line) { logLines_.emplace_back(line); }};
};

TEST_F(CardSoundsTest, PreloadCreatesTheFourPoolsOnceAndCardsPlayOnTheMovePool) {
  sounds_.preload();
  // The second call must add nothing, or the pool lines would appear twice in the expected list.
  sounds_.preload();
  EXPECT_TRUE(sounds_.preloaded());
  sounds_.playCardSound();
  sounds_.playCardSound();
  auto expected = kAllPools;
  expected.insert(expected.end(), {"play assets/audio/move.mp3", "play assets/audio/move.mp3"});
  EXPECT_EQ(audio_.calls, expected);
  EXPECT_TRUE(logLines_.empty());
}

TEST_F(CardSoundsTest, WithSoundOffAtStartTheFirstCardPlaysOnceAndPreloads) {
  settings_.setSoundOn(false);
  sounds_.preload();
  sounds_.playCardSound();
  EXPECT_TRUE(audio_.calls.empty());
  EXPECT_FALSE(sounds_.preloaded());

  settings_.setSoundOn(true);
  // This card brings five calls, the one-off play and then the four pools; the next one adds a
  // single play on the move pool.
  sounds_.playCardSound();
  sounds_.playCardSound();
  std::vector<std::string> expected{"once assets/audio/move.mp3"};
  expected.insert(expected.end(), kAllPools.begin(), kAllPools.end());
  expected.push_back("play assets/audio/move.mp3");
  EXPECT_EQ(audio_.calls, expected);
}

TEST_F(CardSoundsTest, SoundOffSilencesEveryCard) {
  sounds_.preload();
  // Drops the four pool lines, so that anything left at the end comes from a card.
  audio_.calls.clear();
  settings_.setSoundOn(false);
  for (int card = 0; card < 21; ++card) sounds_.playCardSound();
  EXPECT_TRUE(audio_.calls.empty());
}

TEST_F(CardSoundsTest, AFailedPreloadIsLoggedAndTriedAgain) {
  // Shuffle is the second pool, so the move pool already exists when the failure comes.
  audio_.failing = "pool assets/audio/shuffle.mp3";
  sounds_.preload();
  EXPECT_FALSE(sounds_.preloaded());
  EXPECT_EQ(logLines_, std::vector<std::string>{"Failed to preload audio: device gone"});

  // The move pool made before the failure still serves the cards.
  sounds_.playCardSound();
  EXPECT_EQ(audio_.calls.back(), "play assets/audio/move.mp3");

  audio_.failing.clear();
  audio_.calls.clear();
  sounds_.preload();
  EXPECT_TRUE(sounds_.preloaded());
  // The retry makes all four pools again, the move pool included.
  EXPECT_EQ(audio_.calls, kAllPools);
}

TEST_F(CardSoundsTest, PlayFailuresAreLoggedWithTheirPrefix) {
  // The one-off play fails, yet the preload after it still runs. That gives the second card a move
  // pool, whose own failure is then logged with the other prefix.
  audio_.failing = "once assets/audio/move.mp3";
  sounds_.playCardSound();
  audio_.failing = "play assets/audio/move.mp3";
  sounds_.playCardSound();
  const std::vector<std::string> expected{"Failed to play move.mp3: device gone",
                                          "Failed to play pooled sound: device gone"};
  EXPECT_EQ(logLines_, expected);
  EXPECT_TRUE(sounds_.preloaded());
}

// Sound is on by default, so it is the null plugin alone that stops both calls.
TEST(CardSoundsWithoutAudio, NeverPreloadAndPlayNothing) {
  MemoryPreferenceStore store;
  AppSettings settings{store};
  CardSounds sounds{nullptr, settings};
  sounds.preload();
  sounds.playCardSound();
  EXPECT_FALSE(sounds.preloaded());
}

}  // namespace
}  // namespace tamrik::sound
