// Speed of the rules core: the deal, legal cards, and whole rounds through the real match runner.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "base/promise.h"
#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "core/trick_rules.h"

namespace tamrik {
namespace {

void BM_ShuffleAndDeal(benchmark::State& state) {
  DealRng rng(12345);
  for (auto _ : state) {
    Deal dealt = deal(shuffle(rng));
    benchmark::DoNotOptimize(dealt);
  }
}
BENCHMARK(BM_ShuffleAndDeal);

void BM_LegalCards(benchmark::State& state) {
  DealRng rng(99);
  const Deal dealt = deal(shuffle(rng));
  Trick trick{0, kDefaultRules, {}};
  trick.addPlay(0, dealt.hands[0][0]);
  const TableRules rules = kDefaultRules.withAgreements(true, std::nullopt);
  for (auto _ : state) {
    for (int seat = 1; seat < 3; ++seat) {
      CardList legal = legalCards(dealt.hands[seat], trick, rules);
      benchmark::DoNotOptimize(legal);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LegalCards);

// Seats that take the widow, put back their first three cards and play their lowest legal card.
class LowestCardSeat final : public SeatController {
 public:
  Task<bool> takeWidow(WidowRequest) override { co_return true; }
  Task<CardList> discard(DiscardRequest request) override {
    co_return CardList{request.hand[0], request.hand[1], request.hand[2]};
  }
  Task<Card> play(PlayRequest request) override {
    co_return *std::min_element(request.legal.begin(), request.legal.end(),
                                [](Card a, Card b) { return a.number() < b.number(); });
  }
};

// Whole matches; the figure is rounds per second (each match plays several rounds to the goat).
void BM_RoundsThroughMatchRunner(benchmark::State& state) {
  LowestCardSeat seats[3];
  QuietObserver observer;
  std::int64_t seed = 1;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    MatchRunner runner({&seats[0], &seats[1], &seats[2]}, observer, nullptr, {}, std::nullopt, DealRng(seed),
                       kDefaultRules, seed);
    Task<MatchResult> match = runner.run();
    benchmark::DoNotOptimize(match.result());
    rounds += static_cast<std::int64_t>(runner.history().size());
    ++seed;
  }
  state.counters["rounds/s"] = benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundsThroughMatchRunner);

// The cost of one awaited call that completes at once: a coroutine frame, its result and the resume.
Task<int> immediate(int value) { co_return value; }
Task<int> awaitMany(int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += co_await immediate(i);
  co_return sum;
}

void BM_AwaitedCall(benchmark::State& state) {
  constexpr int kCalls = 1000;
  for (auto _ : state) {
    Task<int> task = awaitMany(kCalls);
    benchmark::DoNotOptimize(task.result());
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_AwaitedCall);

// An awaited call that suspends on a promise and is resumed by its answer.
void BM_AwaitedPromise(benchmark::State& state) {
  auto waiter = [](Future<int> future) -> Task<int> { co_return co_await future; };
  for (auto _ : state) {
    Promise<int> promise;
    Task<int> task = waiter(promise.future());
    promise.complete(1);
    benchmark::DoNotOptimize(task.result());
  }
}
BENCHMARK(BM_AwaitedPromise);

}  // namespace
}  // namespace tamrik
