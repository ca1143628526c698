// NeuralSeat: the Master computer seat. It decides the widow and the put-back itself with the hand
// net, sends its card plays to the NeuralWorker with a budget by hand size, and, whenever the worker
// gives no usable answer, plays by its own local search (the app) or, keeping the table's pace, by the
// full rule-based player's rules (the server, whose one loop thread serves every table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/stop.h"
#include "core/deal_rng.h"
#include "core/match_events.h"
#include "players/bot_seat.h"
#include "players/master_player.h"
#include "players/neural_worker.h"

namespace tamrik::players {

// What a seat does when the worker gives no usable answer.
enum class WhenUnanswered : std::uint8_t {
  // Waits up to the worker's limit (NeuralWorker::kAnswerLimit), then runs the same search itself.
  searchHere,
  // Waits the search's budget and kPaceMargin at most, then plays the card of HardBotSeat's rules at
  // once; the search itself never runs on the loop's thread.
  playByRules,
};

class NeuralSeat final : public SeatController {
 public:
  // How much longer than its budget a pace-keeping seat waits for the worker: the time for the answer
  // to come back, and for a search that had to wait a little for a free thread.
  static constexpr Duration kPaceMargin{150};

  // The worker is shared with the match's other neural seat (on the server, with every table); its
  // main-side models serve this seat's own evaluations (REQUIRES: a worker). The seat's generators are
  // seeded with the match seed; the local search has the 400 ms configuration and `clock` for its
  // budget.
  NeuralSeat(std::shared_ptr<NeuralWorker> worker, std::int64_t matchSeed,
             MasterSearch::Clock clock = std::chrono::steady_clock::now,
             WhenUnanswered whenUnanswered = WhenUnanswered::searchHere);
  NeuralSeat(const NeuralSeat&) = delete;
  NeuralSeat& operator=(const NeuralSeat&) = delete;
  ~NeuralSeat() override;

  // Forgets the previous round's discards, asks the hand net.
  Task<bool> takeWidow(WidowRequest request) override;
  // The hand net's cheapest three cards, remembered for this round's plays as soloist.
  Task<CardList> discard(DiscardRequest request) override;
  // A single legal card at once; else the worker's answer when it is a legal card, else the local
  // search or the rules' card (see WhenUnanswered). A request still with the worker is withdrawn when
  // the seat goes or stops waiting. Never fails because of the worker.
  Task<Card> play(const PlayRequest& request) override;

  bool widowTaken() const noexcept { return widowTaken_; }
  const MasterPlayer& master() const noexcept { return master_; }

  // The worker's time budget for a hand of this many cards: 200 ms from six cards up, 400 ms for four
  // or five, 600 ms for three or fewer.
  static int budgetMsFor(std::size_t handSize) noexcept;

 private:
  // The search of a play that has more than one legal card, on its own copy of the request.
  Task<Card> searchedPlay(PlayRequest request);

  // The card of HardBotSeat's rules, with the memory a HardBotSeat would have of this round.
  Card ruledPlay(const PlayRequest& request);

  std::shared_ptr<NeuralWorker> worker_;
  MasterPlayer master_;
  const WhenUnanswered whenUnanswered_;
  DealRng rulesRng_;  // the rules' random last resort, as a HardBotSeat's
  bool widowTaken_ = false;
  // Requested when the seat goes, so that a play still waiting for the worker does not touch it.
  StopSource gone_;
};

// Whether a HardBotSeat that played this seat's cards of the round would remember the six of clubs
// when asked `request`: the seat played it, or it lay in a trick before the seat's card, in one of the
// round's completed tricks.
bool sixOfClubsSeenThisRound(const PlayRequest& request);

// Builds a new NeuralSeat for a match seed around the shared worker (the app's seats).
NeuralSeatFactory neuralSeatFactory(std::shared_ptr<NeuralWorker> worker);

// Builds a new pace-keeping NeuralSeat (WhenUnanswered::playByRules) for a match seed around the
// shared pool (the server's seats).
NeuralSeatFactory poolSeatFactory(std::shared_ptr<NeuralWorker> pool);

// The server's search pool: `threads` threads (at least 1) with four waiting searches each, started
// from the model files in `modelsDirectory` (see modelFilesIn), each thread making its answer with
// `factory`. Yields nothing when a file is missing or malformed, or no thread could make its answer,
// and then logs once, as a warning, "Master seats play as Hard: " and the reason: the caller then
// passes no factory to makeComputerSeat. REQUIRES: `loop` outlives the pool.
Task<std::shared_ptr<NeuralWorker>> startSearchPool(EventLoop& loop, std::string modelsDirectory, int threads,
                                                    WorkerFactory factory = masterWorker);

}  // namespace tamrik::players
