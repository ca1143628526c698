#include "players/neural_seat.h"

#include <optional>
#include <utility>

namespace tamrik::players {

NeuralSeat::NeuralSeat(std::shared_ptr<NeuralWorker> worker, std::int64_t matchSeed, MasterSearch::Clock clock)
    : worker_(std::move(worker)), master_(worker_->models(), matchSeed, SearchConfig{}, std::move(clock)) {}

NeuralSeat::~NeuralSeat() { gone_.request_stop(); }

Task<bool> NeuralSeat::takeWidow(WidowRequest request) {
  widowTaken_ = master_.takeWidow(request);
  co_return widowTaken_;
}

Task<CardList> NeuralSeat::discard(DiscardRequest request) { co_return master_.discard(request); }

int NeuralSeat::budgetMsFor(std::size_t handSize) noexcept {
  if (handSize >= 6) return 200;
  if (handSize >= 4) return 400;
  return 600;
}

Task<Card> NeuralSeat::play(const PlayRequest& request) {
  // 1. A forced card needs no search.
  if (request.legal.size() == 1) return Task<Card>::ready(request.legal[0]);
  return searchedPlay(request);
}

Task<Card> NeuralSeat::searchedPlay(PlayRequest request) {
  // 2-4. Ask the worker; every failure leaves `answer` empty.
  std::optional<int> answer;
  const StopToken gone = gone_.get_token();
  {
    WorkerRequest message{request, widowTaken_, master_.discardsFor(request), budgetMsFor(request.hand.size())};
    Task<int> asked = worker_->chooseCard(std::move(message));
    try {
      answer = co_await std::move(asked);
    } catch (...) {
      answer.reset();
    }
  }
  // The match that asked has gone with this seat; any card of `legal` ends the wait.
  if (gone.stop_requested()) co_return request.legal[0];

  // 5. A legal card from the worker is played.
  if (answer && *answer >= 1 && *answer <= kDeckSize) {
    const Card card = cardOf(static_cast<int>(*answer));
    if (request.legal.contains(card)) co_return card;
  }
  // 6. Anything else: the same search here, with the seat's own generator.
  co_return master_.play(request);
}

NeuralSeatFactory neuralSeatFactory(std::shared_ptr<NeuralWorker> worker) {
  return [worker = std::move(worker)](std::int64_t matchSeed) -> std::unique_ptr<SeatController> {
    return std::make_unique<NeuralSeat>(worker, matchSeed);
  };
}

}  // namespace tamrik::players
