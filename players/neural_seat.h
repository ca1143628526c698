// NeuralSeat: the Master computer seat. It decides the widow and the put-back itself with the hand
// net, sends its card plays to the NeuralWorker with a budget by hand size, and plays by its own
// local search whenever the worker gives no usable answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/stop.h"
#include "core/match_events.h"
#include "players/bot_seat.h"
#include "players/master_player.h"
#include "players/neural_worker.h"

namespace tamrik::players {

class NeuralSeat final : public SeatController {
 public:
  // The worker is shared with the match's other neural seat; its main-side models serve this seat's
  // own evaluations (REQUIRES: a worker). The seat's generator is seeded with the match seed; the local search has the
  // 400 ms configuration and `clock` for its budget.
  NeuralSeat(std::shared_ptr<NeuralWorker> worker, std::int64_t matchSeed,
             MasterSearch::Clock clock = std::chrono::steady_clock::now);
  NeuralSeat(const NeuralSeat&) = delete;
  NeuralSeat& operator=(const NeuralSeat&) = delete;
  ~NeuralSeat() override;

  // Forgets the previous round's discards, asks the hand net.
  Task<bool> takeWidow(WidowRequest request) override;
  // The hand net's cheapest three cards, remembered for this round's plays as soloist.
  Task<CardList> discard(DiscardRequest request) override;
  // A single legal card at once; else the worker's answer when it is a legal card, else the local
  // search. Never fails because of the worker.
  Task<Card> play(const PlayRequest& request) override;

  bool widowTaken() const noexcept { return widowTaken_; }
  const MasterPlayer& master() const noexcept { return master_; }

  // The worker's time budget for a hand of this many cards: 200 ms from six cards up, 400 ms for four
  // or five, 600 ms for three or fewer.
  static int budgetMsFor(std::size_t handSize) noexcept;

 private:
  // The search of a play that has more than one legal card, on its own copy of the request.
  Task<Card> searchedPlay(PlayRequest request);

  std::shared_ptr<NeuralWorker> worker_;
  MasterPlayer master_;
  bool widowTaken_ = false;
  // Requested when the seat goes, so that a play still waiting for the worker does not touch it.
  StopSource gone_;
};

// Builds a new NeuralSeat for a match seed around the shared worker.
NeuralSeatFactory neuralSeatFactory(std::shared_ptr<NeuralWorker> worker);

}  // namespace tamrik::players
