// The Master's search against a record of its own earlier decisions: for fixed positions, nets and
// draws, the chosen card, the iterations, and the exact value of every legal card in the first
// sampled world, and the endgame gain of positions near the end of the round. A change that is meant
// to make the search faster must leave every line of the record as it is.
//
// To write the record afresh (only when the decisions are meant to change), run the test with
// TAMRIK_GOLDEN_OUT set to a file name and copy that file over players/testdata/golden_decisions.txt.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "players/master_positions.h"
#include "players/master_search.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

// The shapes of the shipped models, with seeded random weights.
ModelSet shippedShapeModels() {
  return ModelSet(serializeNet(randomNet({241, 64, 27}, 1, true)), serializeNet(randomNet({197, 64, 32, 3}, 2, true)),
                  serializeNet(randomNet({120, 64, 7}, 3, true)));
}

MasterSearch::Clock frozenClock() {
  return [] { return std::chrono::steady_clock::time_point{}; };
}

std::string bitsOf(double value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

// The cards out of play: neither held nor played, i.e. the refused widow.
CardList cardsOutOfPlay(const PlayRequest& request) {
  CardSet out = CardSet::all();
  for (const CardList& hand : *request.hands) out -= CardSet::of(hand);
  for (const Trick& trick : request.completed) out -= CardSet::of(trick.cards());
  out -= CardSet::of(request.trick.cards());
  CardList list;
  for (Card card : out) list.push_back(card);
  return list;
}

// One play decision and the card values of its first sampled world.
std::string playRecord(MasterSearch& search, std::int64_t seed, int tricks, int plays, const CardList& discards) {
  const PlayRequest request = positionAfter(seed, tricks, plays);
  const auto rngSeed = static_cast<std::uint32_t>(seed * 1000 + tricks * 10 + plays);
  DealRng rng(rngSeed);
  const PlayChoice choice = search.choosePlay(request, discards, SearchConfig{}, rng);
  std::string line = "play " + std::to_string(seed) + " " + std::to_string(tricks) + " " + std::to_string(plays) +
                     " discards=" + std::to_string(discards.size()) + " card=" + std::to_string(choice.card.number()) +
                     " iterations=" + std::to_string(choice.iterations) +
                     " worlds=" + std::to_string(choice.worldsEvaluated) + " values=";
  DealRng replay(rngSeed);
  const CardTracker tracker = trackCards(request, discards);
  std::optional<World> world;
  for (int attempt = 0; attempt < SearchConfig{}.triesPerWorld && !world; ++attempt) {
    world = sampleWorld(tracker, request.seat, replay);
  }
  if (world) {
    for (Card card : request.legal) {
      line += std::to_string(card.number()) + ":" + bitsOf(search.cardValue(request, *world, card)) + ",";
    }
  }
  return line;
}

// The endgame gain of the true deal after the mover's first legal card, for each seat as soloist.
std::string endgameRecord(MasterSearch& search, std::int64_t seed, int tricks, int plays) {
  const PlayRequest request = positionAfter(seed, tricks, plays);
  SimState state{*request.hands, request.trick, request.points, request.soloist};
  state.play(request.seat, request.legal[0]);
  std::string line = "endgame " + std::to_string(seed) + " " + std::to_string(tricks) + " " + std::to_string(plays) +
                     " gains=";
  for (int shift = 0; shift < 3; ++shift) {
    SimState asSoloist = state;
    asSoloist.soloist = (request.soloist + shift) % 3;
    line += std::to_string(search.endgameGain(asSoloist)) + ",";
  }
  return line;
}

std::vector<std::string> currentRecord() {
  ModelSet models = shippedShapeModels();
  MasterSearch search(models, frozenClock());
  std::vector<std::string> lines;
  // Every trick and every place in it, for the defenders and the soloist without discards.
  for (std::int64_t seed = 1; seed <= 24; ++seed) {
    for (int tricks = 0; tricks < 7; ++tricks) {
      for (int plays = 0; plays < 3; ++plays) lines.push_back(playRecord(search, seed, tricks, plays, {}));
    }
  }
  // The soloist knowing its put-back cards, which no opponent may then hold.
  for (std::int64_t seed = 25; seed <= 50; ++seed) {
    for (int tricks : {0, 2, 3, 4}) {
      for (int plays = 0; plays < 3; ++plays) {
        const PlayRequest request = positionAfter(seed, tricks, plays);
        if (request.seat == request.soloist) {
          lines.push_back(playRecord(search, seed, tricks, plays, cardsOutOfPlay(request)));
        }
      }
    }
  }
  // The endgame from where the mover is left with three cards to the last trick.
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    for (int tricks : {3, 4, 5, 6}) {
      for (int plays = 0; plays < 3; ++plays) lines.push_back(endgameRecord(search, seed, tricks, plays));
    }
  }
  // Longer endgames, from the second and third trick, as self-play searches them for its labels.
  for (std::int64_t seed = 1; seed <= 10; ++seed) {
    for (int tricks : {1, 2}) {
      for (int plays = 0; plays < 3; ++plays) lines.push_back(endgameRecord(search, seed, tricks, plays));
    }
  }
  return lines;
}

TEST(GoldenDecisions, MatchTheRecordedDecisionsBitForBit) {
  const std::vector<std::string> current = currentRecord();
  if (const char* out = std::getenv("TAMRIK_GOLDEN_OUT")) {
    std::ofstream file(out);
    for (const std::string& line : current) file << line << '\n';
  }
  std::ifstream file(std::string(TAMRIK_PLAYERS_TESTDATA) + "/golden_decisions.txt");
  ASSERT_TRUE(file) << "no record in " << TAMRIK_PLAYERS_TESTDATA;
  std::vector<std::string> recorded;
  for (std::string line; std::getline(file, line);) recorded.push_back(line);
  ASSERT_EQ(recorded.size(), current.size()) << "the record covers other positions";
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    ASSERT_EQ(current[k], recorded[k]) << "first difference at line " << k + 1;
  }
}

}  // namespace
}  // namespace tamrik::players
