/*
 * Checks the master_seats functions from argument list to played card: the folder taken out of the
 * arguments goes to masterSeatMaker, and the seats it hands out are examined. A seat's kind is
 * told by a dynamic_cast to HardBotSeat: null means the models loaded, anything else means the
 * fallback was used. The error stream is compared whole, so a stray or repeated line fails a test
 * as much as a lacking one. The last test rebuilds the worker's search by hand and expects the
 * same card from the seat.
 */
#include "tools/cli/master_seats.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include "players/master_positions.h"
#include "players/master_search.h"
#include "players/neural_seat.h"
#include "players/neural_test_support.h"
#include "tools/cli/cli_args.h"

namespace tamrik::cli {
namespace {

namespace fs = std::filesystem;
namespace testing = players::testing;
using testing::ModelFolder;
using testing::NotAModelFile;

TEST(ModelsOption, IsTakenOutOfTheArgumentsWithItsFolder) {
  // The option stands between other arguments, so the test shows that both the name and its value
  // go and that the order on either side stays.
  std::vector<std::string> args{"--seed", "3", "--models", "/tmp/m", "--json"};
  EXPECT_EQ(takeModelsOption(args), "/tmp/m");
  EXPECT_EQ(args, (std::vector<std::string>{"--seed", "3", "--json"}));
  std::vector<std::string> bare{"--seed", "3", "--models"};
  EXPECT_THROW(takeModelsOption(bare), UsageError);
}

TEST(ModelsOption, DefaultsToTheShippedModelsWhereverTheProgramIsStartedFrom) {
  const fs::path before = fs::current_path();
  // From the root directory a models path relative to the starting folder would not resolve. The
  // folder is read when the first seat is built, so the seat must be made before the old directory
  // is restored.
  fs::current_path("/");
  std::vector<std::string> args{"--seed", "3"};
  std::ostringstream err;
  const SeatMaker seats = masterSeatMaker(takeModelsOption(args), err);
  const std::unique_ptr<SeatController> seat = seats(parseSeatKind("master"), 5);
  fs::current_path(before);
  EXPECT_EQ(dynamic_cast<HardBotSeat*>(seat.get()), nullptr) << err.str();
  EXPECT_EQ(err.str(), "");
}

// Whatever keeps the files from making three nets: one line, once, and Hard seats.
TEST(MasterSeatFactory, WithoutUsableModelsSaysSoOnceAndPlaysAsHard) {
  struct Case {
    const char* name;
    std::function<void(ModelFolder&)> spoil;
    std::string reason;
  };
  const Case cases[] = {
      {"no folder", [](ModelFolder& f) { fs::remove_all(f.path()); }, "cannot read play.bin"},
      {"world with two outputs",
       [](ModelFolder& f) { f.write("world.bin", players::serializeNet(players::randomNet({197, 8, 2}, 2, true))); },
       "world net has 2 outputs, expected 3"},
      {"play with a layer without outputs", [](ModelFolder& f) { f.write("play.bin", testing::layerWithoutOutputs()); },
       "layer dims must be 1 to 4096, got 4294967295 -> 0"},
      {"hand with a NaN bias",
       [](ModelFolder& f) {
         players::ModelBytes hand = f.files().hand;
         const auto nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
         // Overwrites the last four bytes, lowest byte first, with the bits of a NaN. They hold
         // the last bias of the net, which the expected message counts from zero as bias 6.
         for (int k = 0; k < 4; ++k) hand[hand.size() - 4 + k] = static_cast<std::uint8_t>(nan >> (8 * k));
         f.write("hand.bin", hand);
       },
       "layer bias 6 is not finite"},
      {"play is a folder", [](ModelFolder& f) { f.replace("play.bin", NotAModelFile::folder); }, "cannot read play.bin"},
      {"world is a FIFO", [](ModelFolder& f) { f.replace("world.bin", NotAModelFile::fifo); }, "cannot read world.bin"},
      {"hand links to /dev/zero", [](ModelFolder& f) { f.replace("hand.bin", NotAModelFile::linkToDevZero); },
       "cannot read hand.bin"},
      {"hand beyond the size limit", [](ModelFolder& f) { f.replace("hand.bin", NotAModelFile::beyondSizeLimit); },
       "cannot read hand.bin"},
  };
  for (const Case& c : cases) {
    ModelFolder folder;
    c.spoil(folder);
    std::ostringstream err;
    const SeatMaker seats = masterSeatMaker(folder.path(), err);
    // One maker is asked three times, so the single line expected below also proves that neither
    // the second kind of seat nor a repeated kind reports the folder again.
    for (const char* seat : {"master", "oracle", "master"}) {
      EXPECT_NE(dynamic_cast<HardBotSeat*>(seats(parseSeatKind(seat), 5).get()), nullptr) << c.name << ' ' << seat;
    }
    EXPECT_EQ(err.str(), "tamrik-cli: no master models in " + folder.path() + " (" + c.reason +
                             "); master seats play as hard\n")
        << c.name;
  }
}

TEST(MasterSeatFactory, SeatsPlayThroughTheWorkerAndAnswerBeforeReturning) {
  const ModelFolder folder;
  std::ostringstream err;
  const SeatMaker seats = masterSeatMaker(folder.path(), err);
  std::unique_ptr<SeatController> seat = seats(parseSeatKind("master"), 77);
  ASSERT_EQ(dynamic_cast<HardBotSeat*>(seat.get()), nullptr);

  // Late in a round, where 32 worlds take far less than the 600 ms budget.
  const PlayRequest request = players::positionAfter(13, 4, 0);  // a lead: three legal cards
  // With a single legal card any seat would give the same answer, and the comparison below would
  // prove nothing.
  ASSERT_GT(request.legal.size(), 1u);
  Task<Card> play = seat->play(request);
  ASSERT_TRUE(play.isReady());
  // The worker's search: its generator seeded from the seat and the hand size.
  const players::ModelFiles& files = folder.files();
  players::ModelSet models(files.play, files.world, files.hand);
  // This clock stands still, so the time budget cannot cut the expected search short, however slow
  // the machine is.
  players::MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  // Must match the worker's own seeding, or the two searches draw different worlds. For example,
  // seat 2 with three cards gives 2 * 7919 + 3 = 15841.
  DealRng rng(static_cast<std::uint32_t>(request.seat * 7919 + request.hand.size()));
  EXPECT_EQ(play.result(), search.choosePlay(request, {}, players::SearchConfig{}, rng).card);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tamrik::cli
