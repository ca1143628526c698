// The Master player's decisions: the widow and the put-back with the hand net, and the card play by
// sampling the hidden cards, playing every legal card out in each sampled deal and scoring the
// results with the world net or, near the end of the round, an exact search.
//
// Every simulation uses the default table rules; only the request's legal cards come from the real
// table. Card sets are 24-bit masks (CardSet); hands keep their order, which breaks ties.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "base/stop.h"
#include "core/deal_rng.h"
#include "core/match_events.h"
#include "players/master_features.h"
#include "players/nn/model_set.h"

namespace tamrik::players {

struct SearchConfig {
  int budgetMs = 400;     // wall-clock time for the play search, checked before each new world
  int maxWorlds = 32;     // iterations (sampled worlds) at most
  int minAttempts = 1;    // iterations made whatever the time
  int triesPerWorld = 8;  // sampling tries before an iteration is given up
};

// The three hands of one sampled deal.
using World = std::array<CardList, 3>;

// One sampling try for `seat`: its own hand is what the tracker knows; each hidden card goes to an
// opponent that may hold it and still needs cards, the most constrained card first. Absent when some
// opponent needs more cards than can still go to it. Draws one number per card placed.
std::optional<World> sampleWorld(const CardTracker& tracker, int seat, DealRng& rng);

struct PlayChoice {
  Card card;
  int iterations = 0;       // sampling iterations spent
  int worldsEvaluated = 0;  // of which a world was sampled and every legal card valued in it
};

struct DiscardChoice {
  CardList cards;  // the three cards to put back
  double cost = 0;  // their expected cost in marks, from the hand net
};

// Runs the Master's algorithms on one ModelSet. Holds the nets' input vectors and the endgame memo,
// so one MasterSearch serves one thread at a time; nothing is kept from one decision to the next.
class MasterSearch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `models` must outlive the search. `clock` tells the time for the play search's budget.
  explicit MasterSearch(ModelSet& models, Clock clock = std::chrono::steady_clock::now);
  MasterSearch(const MasterSearch&) = delete;
  MasterSearch& operator=(const MasterSearch&) = delete;

  // Expected cost in marks for `seat` as soloist keeping `kept` and putting back `putBack` (three
  // cards, or none when it refused the widow).
  double handNetCost(int seat, const CardList& putBack, bool refused, const CardList& kept,
                     const SeatMarks& marks);

  // The cheapest three of the seven cards followed by the three widow cards (120 triples in
  // lexicographic order of positions; a later triple wins only when strictly cheaper).
  DiscardChoice bestDiscard(int seat, const CardList& seven, const CardList& widow, const SeatMarks& marks);

  // Takes the widow exactly when the best discard costs no more than refusing (NaN refuses).
  bool takeWidow(int seat, const CardList& seven, const CardList& widow, const SeatMarks& marks);

  // One card of request.legal. `discards` are the seat's put-back cards this round (empty unless it
  // is the soloist). Draws from `rng` only to sample worlds. A stop requested through `stop` (from any
  // thread) ends the search before its next world; the choice then rests on the worlds valued so far.
  PlayChoice choosePlay(const PlayRequest& request, const CardList& discards, const SearchConfig& config,
                        DealRng& rng, StopToken stop = {});

  // The pieces of the play search, public for tests and benchmarks.
  // The value for the request's seat of playing `card` in `world` (lower is better).
  double cardValue(const PlayRequest& request, const World& world, Card card);
  // The world net's estimate of the cost for `seat` of a simulated round.
  double worldValue(int seat, const SimState& state);
  // The points the soloist still gains when every seat plays to minimise its own cost in marks.
  // Memoised within the call only.
  int endgameGain(const SimState& state);

 private:
  struct EndgameBoard;
  struct MemoEntry {
    std::uint64_t key;  // see memoKey in the source
    int gain;
    std::uint32_t generation;  // the entry belongs to the current call only when it matches
  };

  int searchGain(EndgameBoard& board);
  Card rolloutChoice(SimState& state, int seat, const CardList& legal);
  double continueTrick(SimState& state, int seat);
  double endgameValue(int seat, const SimState& state);
  Card playNetChoice(const PlayRequest& request, const CardTracker& tracker);

  const int* memoFind(std::uint64_t key) const;
  void memoStore(std::uint64_t key, int gain);

  ModelSet& models_;
  Clock clock_;
  std::array<float, kHandFeatureCount> handInput_{};
  std::array<float, kWorldFeatureCount> worldInput_{};
  std::array<float, kPlayFeatureCount> playInput_{};
  std::vector<MemoEntry> memo_;
  std::size_t memoUsed_ = 0;
  std::uint32_t memoGeneration_ = 0;
};

}  // namespace tamrik::players
