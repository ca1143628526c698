#include "runner/sdl_audio/sdl_audio_plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace tamrik {
namespace {

// Runs on SDL's dummy output, which consumes sound without a device. SDL also opens a D-Bus session
// connection; with no session bus but an X display (as under Xvfb) libdbus tries to autolaunch one,
// fails and leaks a buffer of its own, so the test points it at a bus address that refuses at once.
class SdlAudioPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tamrik-test-bus", 1);
  }
};

TEST_F(SdlAudioPluginTest, DecodesTheShippedSoundsAndPlaysThemFromPoolsAndOnce) {
  SdlAudioPlugin audio(TAMRIK_SOURCE_DIR);
  {
    auto move = audio.createPool("assets/audio/move.mp3", 4, 2);
    auto shuffle = audio.createPool("assets/audio/shuffle.mp3", 2, 1);
    auto alert = audio.createPool("assets/audio/alert.mp3", 3, 1);
    auto marriage = audio.createPool("assets/audio/marriage.mp3", 2, 1);
    EXPECT_EQ(Mix_AllocateChannels(-1), 11);

    // More plays than players: the oldest is cut short, nothing fails.
    for (int card = 0; card < 6; ++card) move->play();
    // The move pool's first channel holds the decoded sound.
    const Mix_Chunk* played = Mix_GetChunk(0);
    ASSERT_NE(played, nullptr);
    EXPECT_GT(played->alen, 0u);

    audio.playOnce("assets/audio/move.mp3");
    EXPECT_EQ(Mix_AllocateChannels(-1), 12);
  }
  // Channels of destroyed pools serve the next pool.
  auto again = audio.createPool("assets/audio/move.mp3", 4, 2);
  EXPECT_EQ(Mix_AllocateChannels(-1), 12);
  again->play();
}

TEST_F(SdlAudioPluginTest, MissingFilesAndBadSizesFailWithAMessage) {
  SdlAudioPlugin audio(TAMRIK_SOURCE_DIR);
  EXPECT_THROW(audio.createPool("assets/audio/none.mp3", 2, 1), std::runtime_error);
  EXPECT_THROW(audio.createPool("assets/audio/move.mp3", 0, 0), std::runtime_error);
  EXPECT_THROW(audio.createPool("assets/audio/move.mp3", 2, 3), std::runtime_error);
  try {
    audio.playOnce("assets/audio/none.mp3");
    FAIL() << "a missing file played";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("assets/audio/none.mp3"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Mix_AllocateChannels(-1), 0);
}

}  // namespace
}  // namespace tamrik
