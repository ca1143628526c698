#include "players/neural_seat.h"

#include <optional>
#include <utility>

#include "base/log.h"
#include "players/heuristic_play.h"

namespace tamrik::players {

NeuralSeat::NeuralSeat(std::shared_ptr<NeuralWorker> worker, std::int64_t matchSeed, MasterSearch::Clock clock,
                       WhenUnanswered whenUnanswered)
    : worker_(std::move(worker)),
      master_(worker_->models(), matchSeed, SearchConfig{}, std::move(clock)),
      whenUnanswered_(whenUnanswered),
      rulesRng_(matchSeed) {}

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
  // 2-4. Ask the worker; every failure leaves `answer` empty. The request is withdrawn as soon as
  //      nobody waits for it, so that a busy pool does not spend a thread on it.
  std::optional<int> answer;
  const StopToken gone = gone_.get_token();
  StopSource withdrawn;
  const std::stop_callback withdrawWhenGone(gone, [&withdrawn] { withdrawn.request_stop(); });
  {
    const int budgetMs = budgetMsFor(request.hand.size());
    const Duration limit =
        whenUnanswered_ == WhenUnanswered::playByRules ? Duration(budgetMs) + kPaceMargin : NeuralWorker::kAnswerLimit;
    WorkerRequest message{request, widowTaken_, master_.discardsFor(request), budgetMs};
    Task<int> asked = worker_->chooseCard(std::move(message), {limit, withdrawn.get_token()});
    try {
      answer = co_await std::move(asked);
    } catch (...) {
      answer.reset();
    }
  }
  withdrawn.request_stop();
  // The match that asked has gone with this seat; any card of `legal` ends the wait.
  if (gone.stop_requested()) co_return request.legal[0];

  // 5. A legal card from the worker is played.
  if (answer && *answer >= 1 && *answer <= kDeckSize) {
    const Card card = cardOf(static_cast<int>(*answer));
    if (request.legal.contains(card)) co_return card;
  }
  // 6. Anything else: the same search here, with the seat's own generator, or the rules' card at once.
  if (whenUnanswered_ == WhenUnanswered::playByRules) co_return ruledPlay(request);
  co_return master_.play(request);
}

Card NeuralSeat::ruledPlay(const PlayRequest& request) {
  bool sixOfClubsSeen = sixOfClubsSeenThisRound(request);
  return heuristic::fullPlay(request, sixOfClubsSeen, rulesRng_);
}

bool sixOfClubsSeenThisRound(const PlayRequest& request) {
  for (const Trick& trick : request.completed) {
    for (const Play& play : trick.plays) {
      if (play.card == kSixOfClubs) return true;
      if (play.seat == request.seat) break;  // what came after the seat's card it did not see
    }
  }
  return false;
}

NeuralSeatFactory neuralSeatFactory(std::shared_ptr<NeuralWorker> worker) {
  return [worker = std::move(worker)](std::int64_t matchSeed) -> std::unique_ptr<SeatController> {
    return std::make_unique<NeuralSeat>(worker, matchSeed);
  };
}

NeuralSeatFactory poolSeatFactory(std::shared_ptr<NeuralWorker> pool) {
  return [pool = std::move(pool)](std::int64_t matchSeed) -> std::unique_ptr<SeatController> {
    return std::make_unique<NeuralSeat>(pool, matchSeed, std::chrono::steady_clock::now,
                                        WhenUnanswered::playByRules);
  };
}

Task<std::shared_ptr<NeuralWorker>> startSearchPool(EventLoop& loop, std::string modelsDirectory, int threads,
                                                    WorkerFactory factory) {
  Task<NeuralWorker::Launch> launching =
      NeuralWorker::launch(loop, modelFilesIn(modelsDirectory), SearchPool::Shape::of(threads), std::move(factory));
  NeuralWorker::Launch launched = co_await std::move(launching);
  if (launched.worker && launched.worker->searchThreads() == 0) {
    launched.worker->dispose();
    launched = {nullptr, "no search thread could read the models"};
  }
  if (!launched.worker) log::warning("Master seats play as Hard: " + launched.failure + " (models folder " + modelsDirectory + ")");
  co_return std::move(launched.worker);
}

}  // namespace tamrik::players
