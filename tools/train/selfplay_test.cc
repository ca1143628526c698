#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "players/neural_test_support.h"
#include "tools/train/selfplay_command.h"
#include "tools/train/selfplay_rows.h"

namespace tamrik::train {
namespace {

using players::SimState;

// An empty folder for a run's rows, removed at the end.
class OutFolder {
 public:
  explicit OutFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / ("tamrik-selfplay-" + std::to_string(::getpid()) + "-" + name)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~OutFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string path() const { return path_.string(); }
  std::string read(const std::string& file) const {
    std::ifstream in(path_ / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path path_;
};

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome selfPlay(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = runSelfPlay(args, out, err);
  return {status, out.str(), err.str()};
}

template <typename T>
T at(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Checks one row's pairs: the set inputs in ascending order below `inputs`, each with a finite value
// that is not zero, then only unused pairs with value zero.
void expectPairs(const std::string& bytes, std::size_t offset, std::size_t inputs) {
  bool unused = false;
  int previous = -1;
  for (std::size_t k = 0; k < kPairs; ++k) {
    const auto index = at<std::uint8_t>(bytes, offset + k);
    const auto value = at<float>(bytes, offset + kPairs + k * sizeof(float));
    if (index == kUnusedIndex) {
      unused = true;
      ASSERT_EQ(value, 0.0f) << "pair " << k;
      continue;
    }
    ASSERT_FALSE(unused) << "a set input after an unused pair, pair " << k;
    ASSERT_LT(index, inputs);
    ASSERT_GT(static_cast<int>(index), previous);
    ASSERT_TRUE(std::isfinite(value) && value != 0.0f) << "pair " << k;
    previous = index;
  }
  ASSERT_GE(previous, 0) << "a row without inputs";
}

// Every target a world row can have: a seat's cost in marks for some soloist's points, over four.
std::set<float> worldTargets() {
  std::set<float> targets;
  for (int points = 0; points <= 120; ++points) {
    for (int view = 0; view < 3; ++view) targets.insert(static_cast<float>(players::markCost(view, 0, points) / 4.0));
  }
  return targets;
}

// Parses the three files of a run, checks every row, and returns the counts of world, exact world,
// hand and play rows that the run printed, as the files hold them.
void expectSoundRows(const OutFolder& folder, const std::string& printed) {
  const std::string world = folder.read("world.rows");
  const std::string hand = folder.read("hand.rows");
  const std::string play = folder.read("play.rows");
  ASSERT_FALSE(world.empty());
  ASSERT_FALSE(hand.empty());
  ASSERT_FALSE(play.empty());
  ASSERT_EQ(world.size() % kWorldRowBytes, 0u);
  ASSERT_EQ(hand.size() % kHandRowBytes, 0u);
  ASSERT_EQ(play.size() % kPlayRowBytes, 0u);

  const std::set<float> targets = worldTargets();
  for (std::size_t offset = 0; offset < world.size(); offset += kWorldRowBytes) {
    expectPairs(world, offset, players::kWorldFeatureCount);
    ASSERT_EQ(targets.count(at<float>(world, offset + kSparseBytes)), 1u) << "world row at " << offset;
  }
  for (std::size_t offset = 0; offset < hand.size(); offset += kHandRowBytes) {
    expectPairs(hand, offset, players::kHandFeatureCount);
    const auto bucket = at<std::int32_t>(hand, offset + kSparseBytes);
    ASSERT_TRUE(bucket >= 0 && bucket < 6) << bucket;
  }
  for (std::size_t offset = 0; offset < play.size(); offset += kPlayRowBytes) {
    expectPairs(play, offset, players::kPlayFeatureCount);
    const auto chosen = at<std::int32_t>(play, offset + kSparseBytes);
    const auto legal = at<std::uint32_t>(play, offset + kSparseBytes + 4);
    ASSERT_TRUE(chosen >= 0 && chosen < kDeckSize) << chosen;
    ASSERT_NE(legal & (1u << chosen), 0u) << "the chosen card is not legal";
    ASSERT_EQ(legal >> kDeckSize, 0u);
    ASSERT_GT(std::popcount(legal), 1) << "a forced card is no choice";
  }
  const std::size_t worldRows = world.size() / kWorldRowBytes;
  std::size_t exact = 0;
  std::size_t printedWorld = 0;
  std::size_t printedHand = 0;
  std::size_t printedPlay = 0;
  ASSERT_EQ(std::sscanf(printed.c_str(), "world %zu rows (%zu searched out exactly), hand %zu rows, play %zu rows",
                        &printedWorld, &exact, &printedHand, &printedPlay),
            4)
      << printed;
  EXPECT_EQ(printedWorld, worldRows);
  EXPECT_EQ(printedHand, hand.size() / kHandRowBytes);
  EXPECT_EQ(printedPlay, play.size() / kPlayRowBytes);
  EXPECT_GT(exact, 0u);
  EXPECT_LT(exact, worldRows);
}

// Both kinds of run, rule-based and on models, write the same files on one thread and on four, and
// every row of them reads back.
TEST(SelfPlayTest, WritesSoundRowsThatDoNotDependOnTheThreads) {
  const players::testing::ModelFolder models;
  for (const bool withModels : {false, true}) {
    SCOPED_TRACE(withModels ? "with models" : "rule-based");
    std::vector<std::string> args{"--matches", "4", "--seed", "11"};
    if (withModels) args.insert(args.end(), {"--models", models.path()});
    const OutFolder one("one");
    const OutFolder four("four");
    std::vector<std::string> oneArgs = args;
    oneArgs.insert(oneArgs.end(), {"--out", one.path(), "--threads", "1"});
    std::vector<std::string> fourArgs = args;
    fourArgs.insert(fourArgs.end(), {"--out", four.path(), "--threads", "4"});
    const Outcome first = selfPlay(oneArgs);
    const Outcome second = selfPlay(fourArgs);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    for (const char* file : {"world.rows", "hand.rows", "play.rows"}) {
      EXPECT_TRUE(one.read(file) == four.read(file)) << file << " differs between one thread and four";
    }
    expectSoundRows(one, first.out);
  }
}

TEST(SelfPlayTest, RefusesBadCommandLinesAndModelsWithOneLine) {
  players::testing::ModelFolder damaged;
  damaged.write("world.bin", {1, 2, 3});
  const players::testing::ModelFolder sound;
  const OutFolder out("refused");
  const std::string missing = out.path() + "/nowhere";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"--out", out.path()}, 2, "--matches"},
      {{"--matches", "0", "--out", out.path()}, 2, "--matches"},
      {{"--matches", "1"}, 2, "--out is required"},
      {{"--matches", "1", "--out", out.path(), "--threads", "0"}, 2, "--threads"},
      {{"--matches", "1", "--out", out.path(), "--threads", "many"}, 2, "--threads"},
      {{"--matches", "1", "--out", out.path(), "--models"}, 2, "--models"},
      {{"--matches", "1", "--out", out.path(), "--workers", "2"}, 2, "--workers"},
      {{"--matches", "1", "--out", out.path(), "--models", missing}, 1, "cannot read " + missing + "/play.bin"},
      {{"--matches", "1", "--out", out.path(), "--models", damaged.path()}, 1, "unusable models in " + damaged.path()},
      {{"--matches", "1", "--out", missing, "--models", sound.path()}, 1, "cannot write to " + missing},
  };
  for (const Case& c : cases) {
    const Outcome run = selfPlay(c.args);
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.rfind("tamrik-selfplay: ", 0), 0u);
    EXPECT_NE(run.err.find(c.message), std::string::npos);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(out.path() + "/world.rows")) << "a refused run wrote rows";
}

// A disk that fills up under the rows fails the run instead of reporting rows that were lost.
TEST(SelfPlayTest, FailsWhenTheRowsDoNotReachTheDisk) {
  const OutFolder out("full");
  std::filesystem::create_symlink("/dev/full", out.path() + "/play.rows");
  const Outcome run = selfPlay({"--matches", "2", "--out", out.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tamrik-selfplay: could not write every row to " + out.path() + "\n");
  EXPECT_TRUE(run.out.empty());
}

TEST(SelfPlayRowsTest, SparseRowsListTheSetInputsInOrder) {
  std::vector<float> features(players::kWorldFeatureCount, 0.0f);
  features[0] = 1.0f;
  features[7] = -0.5f;
  features[196] = 0.25f;
  const SparseRow row = sparse(features);
  EXPECT_EQ(row.index[0], 0);
  EXPECT_EQ(row.index[1], 7);
  EXPECT_EQ(row.index[2], 196);
  EXPECT_EQ(row.value[1], -0.5f);
  EXPECT_EQ(row.value[2], 0.25f);
  for (std::size_t k = 3; k < kPairs; ++k) {
    EXPECT_EQ(row.index[k], kUnusedIndex);
    EXPECT_EQ(row.value[k], 0.0f);
  }
  std::vector<float> crowded(players::kWorldFeatureCount, 1.0f);
  EXPECT_THROW(sparse(crowded), std::runtime_error);
}

players::ModelSet randomModels() {
  const players::ModelFiles files = players::testing::randomModelFiles();
  return players::ModelSet(files.play, files.world, files.hand);
}

// Hands of `sizes` cards, dealt from the deck in order.
std::array<CardList, 3> handsOf(std::array<std::size_t, 3> sizes) {
  std::array<CardList, 3> hands;
  std::size_t next = 0;
  for (int seat = 0; seat < 3; ++seat) {
    for (std::size_t k = 0; k < sizes[seat]; ++k) hands[seat].push_back(kDeck[next++]);
  }
  return hands;
}

TEST(SelfPlayRowsTest, ExactTargetsAreTheCostsOfTheSearchedOutEnd) {
  players::ModelSet models = randomModels();
  players::MasterSearch search(models);
  // The last trick: seat 0 leads the ace of diamonds, seat 1 must follow with the ten, seat 2 trumps
  // with the king of clubs and takes 11 + 10 + 4 = 25 points.
  const std::array<CardList, 3> lastTrick{CardList{kAceOfDiamonds}, CardList{kTenOfDiamonds}, CardList{kKingOfClubs}};
  struct Case {
    int soloist;
    SeatPoints points;
    int soloistPointsAtTheEnd;
  };
  for (const Case& c : {Case{0, {70, 10, 15}, 70}, Case{2, {40, 25, 30}, 55}, Case{1, {20, 50, 25}, 50}}) {
    SCOPED_TRACE(c.soloist);
    const std::optional<std::array<float, 3>> targets =
        exactWorldTargets(search, SimState{lastTrick, Trick{0, {}}, c.points, c.soloist});
    ASSERT_TRUE(targets);
    for (int view = 0; view < 3; ++view) {
      const double cost = players::markCost(view, c.soloist, c.soloistPointsAtTheEnd);
      EXPECT_EQ((*targets)[view], static_cast<float>(cost / 4.0));
    }
  }
  // The trick decides the round of seat 2 as soloist: it ends in the middle band, not the low one.
  EXPECT_NE(players::markCost(2, 2, 30), players::markCost(2, 2, 55));

  // Hands up to the limit are searched out; larger ones are left to the round's end.
  Trick secondCardToCome{0, {}};
  secondCardToCome.addPlay(0, kDeck[20]);
  EXPECT_TRUE(exactWorldTargets(search, SimState{handsOf({5, 6, 6}), secondCardToCome, {}, 0}));
  EXPECT_FALSE(exactWorldTargets(search, SimState{handsOf({6, 6, 6}), Trick{0, {}}, {}, 0}));
}

TEST(SelfPlayRowsTest, WorldRowsAreTheViewsThePlaySearchAsksAbout) {
  // A request of the first round's position with `completed` tricks done and `played` cards of the
  // current trick, led by seat 1.
  const auto request = [](std::size_t completed, std::size_t played) {
    PlayRequest r;
    for (std::size_t k = 0; k < completed; ++k) r.completed.push_back(Trick{});
    r.trick.leader = 1;
    const std::size_t inHand = 7 - completed;
    r.hands = handsOf({inHand, inHand, inHand});
    for (std::size_t k = 0; k < played; ++k) {
      const int seat = static_cast<int>((1 + k) % 3);
      r.trick.addPlay(seat, (*r.hands)[seat].back());
      (*r.hands)[seat].eraseValue((*r.hands)[seat].back());
    }
    r.seat = static_cast<int>((1 + played) % 3);
    return r;
  };
  struct Case {
    std::size_t completed;
    std::size_t played;
    std::vector<int> views;
  };
  const std::vector<Case> cases{
      {0, 0, {}},         // the opening position
      {0, 1, {1}},        // six cards left to the seat that has just played
      {0, 2, {2}},
      {1, 0, {0, 1, 2}},  // six cards each after the first trick
      {3, 0, {0, 1, 2}},  // four
      {2, 2, {2}},        // four left to the seat that has just played
      {3, 1, {}},         // three: the endgame search's
      {4, 0, {}},
      {6, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.completed << " tricks done, " << c.played << " played");
    const InlineVector<int, 3> views = worldViews(request(c.completed, c.played));
    EXPECT_EQ(std::vector<int>(views.begin(), views.end()), c.views);
  }
}

}  // namespace
}  // namespace tamrik::train
