/*
 * Covers taking --models out of an argument list and building master seats from a folder of nets.
 * ModelFolder writes three random nets to disk, and masterSeatFactory is pointed at such a folder.
 * The fallback test checks the seat's type and the exact message; the worker test plays one card
 * and compares it with a MasterSearch run directly on the same files.
 */
#include "tools/cli/master_seats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "players/master_positions.h"
#include "players/master_search.h"
#include "players/neural_seat.h"
#include "players/nn/random_net.h"
#include "tools/cli/cli_args.h"

namespace tamrik::cli {
namespace {

namespace fs = std::filesystem;

TEST(ModelsOption, IsTakenOutOfTheArgumentsWithItsFolder) {
  std::vector<std::string> args{"--seed", "3", "--models", "/tmp/m", "--json"};
  EXPECT_EQ(takeModelsOption(args), "/tmp/m");
  EXPECT_EQ(args, (std::vector<std::string>{"--seed", "3", "--json"}));
  // The first call removed the option with its folder, so a second call on the same vector finds
  // neither and returns the default.
  EXPECT_EQ(takeModelsOption(args), "assets/models/");
  std::vector<std::string> bare{"--seed", "3", "--models"};
  EXPECT_THROW(takeModelsOption(bare), UsageError);
}

// A folder with three model files of random nets, removed at the end.
class ModelFolder {
 public:
  // The process id keeps test runs at the same time out of each other's folders, and the suffix
  // keeps the two kinds apart within one run.
  explicit ModelFolder(bool soundWorld)
      : path_(fs::temp_directory_path() /
              ("tamrik-models-" + std::to_string(::getpid()) + (soundWorld ? "-sound" : "-unsound"))) {
    fs::create_directories(path_);
    write("play.bin", {241, 8, 27});
    write("world.bin", {197, 8, soundWorld ? 3u : 2u});
    write("hand.bin", {120, 8, 7});
  }
  ~ModelFolder() { fs::remove_all(path_); }
  std::string path() const { return path_.string(); }
  players::ModelBytes bytes(const char* name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return players::ModelBytes(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void write(const char* name, std::vector<std::uint32_t> widths) {
    const players::ModelBytes bytes = players::serializeNet(players::randomNet(widths, widths.back(), true));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anyone reads it.
    std::ofstream(path_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
  }
  fs::path path_;
};

TEST(MasterSeatFactory, WithoutSoundModelsSaysSoOnceAndPlaysAsHard) {
  const ModelFolder unsound(false);
  struct Case {
    std::string folder;
    std::string message;
  };
  const Case cases[] = {
      {"/nonexistent/models",
       "tamrik-cli: no master models in /nonexistent/models (cannot read play.bin); master seats play as hard\n"},
      {unsound.path(), "tamrik-cli: no master models in " + unsound.path() +
                           " (world net has 2 outputs, expected 3); master seats play as hard\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    const NeuralSeatFactory factory = masterSeatFactory(c.folder, err);
    EXPECT_NE(dynamic_cast<HardBotSeat*>(makeComputerSeat(AiDifficulty::master, 5, factory).get()), nullptr);
    EXPECT_NE(dynamic_cast<HardBotSeat*>(makeComputerSeat(AiDifficulty::master, 5, factory).get()), nullptr);
    // Two seats were built, so comparing the whole text also shows that the second added no line.
    EXPECT_EQ(err.str(), c.message);
  }
}

TEST(MasterSeatFactory, SeatsPlayThroughTheWorkerAndAnswerBeforeReturning) {
  const ModelFolder folder(true);
  std::ostringstream err;
  const NeuralSeatFactory factory = masterSeatFactory(folder.path(), err);
  std::unique_ptr<SeatController> seat = makeComputerSeat(AiDifficulty::master, 77, factory);
  ASSERT_EQ(dynamic_cast<HardBotSeat*>(seat.get()), nullptr);

  // Late in a round, where 32 worlds take far less than the 600 ms budget.
  const PlayRequest request = players::positionAfter(13, 4, 0);  // a lead: three legal cards
  // With a single legal card every player would agree, and the comparison below would prove
  // nothing.
  ASSERT_GT(request.legal.size(), 1u);
  Task<Card> play = seat->play(request);
  ASSERT_TRUE(play.isReady());
  // The worker's search: its generator seeded from the seat and the hand size.
  players::ModelSet models(folder.bytes("play.bin"), folder.bytes("world.bin"), folder.bytes("hand.bin"));
  // This clock stands still, so the time budget cannot cut the search short, however slow the
  // machine.
  players::MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  // For example, seat 1 with 3 cards would give 1 * 7919 + 3 = 7922; the 77 given to the seat
  // plays no part.
  DealRng rng(static_cast<std::uint32_t>(request.seat * 7919 + request.hand.size()));
  EXPECT_EQ(play.result(), search.choosePlay(request, {}, players::SearchConfig{}, rng).card);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tamrik::cli
