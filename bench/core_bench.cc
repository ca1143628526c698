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
  Trick trick{0, {}};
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
  Task<bool> takeWidow(WidowRequest) override { return Task<bool>::ready(true); }
  Task<CardList> discard(DiscardRequest request) override {
    return Task<CardList>::ready(CardList{request.hand[0], request.hand[1], request.hand[2]});
  }
  Task<Card> play(const PlayRequest& request) override {
    return Task<Card>::ready(*std::min_element(request.legal.begin(), request.legal.end(),
                                               [](Card a, Card b) { return a.number() < b.number(); }));
  }
};

// A checksum of a match's rounds: who played alone, the points and the marks after each round.
std::uint64_t mix(std::uint64_t sum, std::initializer_list<int> values) {
  for (int value : values) sum = sum * 1000003u + static_cast<std::uint64_t>(value + 1000);
  return sum;
}

struct Rounds {
  std::int64_t count = 0;
  std::uint64_t checksum = 0;
};

// One match through the real MatchRunner with the lowest-card seats.
void playThroughRunner(std::int64_t seed, Rounds& rounds) {
  static LowestCardSeat seats[3];
  static QuietObserver observer;
  MatchRunner runner({&seats[0], &seats[1], &seats[2]}, observer, nullptr, {}, std::nullopt, DealRng(seed),
                     kDefaultRules, seed);
  Task<MatchResult> match = runner.run();
  benchmark::DoNotOptimize(match.result());
  for (const RoundRecord& record : runner.history()) {
    rounds.checksum = mix(rounds.checksum, {record.soloistSeat, record.soloistPoints, record.pairPoints,
                                            record.marksAfter[0], record.marksAfter[1], record.marksAfter[2]});
    ++rounds.count;
  }
}

// The ceiling: the same matches with the same seats (take the widow, put back the first three cards,
// play the lowest legal card) as one straight loop on 24-bit masks, under the default agreements
// (must trump when void, no must-beat). No requests, no awaits, no observer.
void playStraightLine(std::int64_t seed, Rounds& rounds) {
  constexpr std::uint32_t kTrumps = 0xFFF000;  // numbers 13-24
  constexpr std::uint32_t kSuits[4] = {0x00000F, 0x0000F0, 0x000F00, kTrumps};
  constexpr std::uint32_t kJacksStrongestFirst[4] = {1u << 18, 1u << 17, 1u << 16, 1u << 15};
  constexpr int kPoints[24] = {0, 4, 10, 11, 0, 4, 10, 11, 0, 4, 10, 11, 4, 10, 11, 2, 2, 2, 2, 3, 3, 3, 3, 0};
  const auto bit = [](Card card) { return 1u << (card.number() - 1); };
  const auto suitOf = [&](std::uint32_t card) { return card & kTrumps ? 3 : __builtin_ctz(card) / 4; };

  DealRng rng(seed);
  SeatMarks marks{};
  for (int round = 0; round < kRoundLimit; ++round) {
    const Deal dealt = deal(shuffle(rng));
    std::array<std::uint32_t, 3> hands{};
    std::uint32_t widow = 0;
    for (int seat = 0; seat < 3; ++seat) {
      for (Card card : dealt.hands[seat]) hands[seat] |= bit(card);
    }
    for (Card card : dealt.widow) widow |= bit(card);
    // The soloist holds the strongest Jack outside the widow; it takes the widow and puts back the
    // first three cards it was dealt.
    int soloist = 0;
    for (std::uint32_t jack : kJacksStrongestFirst) {
      if (widow & jack) continue;
      soloist = hands[0] & jack ? 0 : hands[1] & jack ? 1 : 2;
      break;
    }
    std::array<int, 3> points{};
    hands[soloist] |= widow;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t card = bit(dealt.hands[soloist][k]);
      hands[soloist] &= ~card;
      points[soloist] += kPoints[__builtin_ctz(card)];
    }
    // The highest plain diamond leads; seat 0 without one.
    int leader = 0;
    for (std::uint32_t diamond = 1u << 3; diamond != 0; diamond >>= 1) {
      if ((hands[0] | hands[1] | hands[2]) & diamond) {
        leader = hands[0] & diamond ? 0 : hands[1] & diamond ? 1 : 2;
        break;
      }
    }
    for (int trickIndex = 0; trickIndex < 7; ++trickIndex) {
      std::array<std::uint32_t, 3> played{};
      const int led = [&] {
        played[leader] = hands[leader] & -hands[leader];
        return suitOf(played[leader]);
      }();
      for (int offset = 1; offset < 3; ++offset) {
        const int seat = (leader + offset) % 3;
        std::uint32_t legal = hands[seat] & kSuits[led];
        if (legal == 0) legal = hands[seat] & kTrumps;
        if (legal == 0) legal = hands[seat];
        played[seat] = legal & -legal;
      }
      int winner = leader;
      for (int seat = 0; seat < 3; ++seat) {
        const bool trump = played[seat] & kTrumps, winningTrump = played[winner] & kTrumps;
        if ((trump && (!winningTrump || played[seat] > played[winner])) ||
            (!trump && !winningTrump && suitOf(played[seat]) == led && played[seat] > played[winner])) {
          winner = seat;
        }
      }
      for (int seat = 0; seat < 3; ++seat) {
        hands[seat] &= ~played[seat];
        points[winner] += kPoints[__builtin_ctz(played[seat])];
      }
      leader = winner;
    }
    const std::array<int, 2> pair{soloist == 0 ? 1 : 0, soloist == 2 ? 1 : 2};
    const RoundOutcome outcome{soloist, true, points[soloist], points[pair[0]] + points[pair[1]], pair};
    applyRoundMarks(marks, outcome, kDefaultRules);
    rounds.checksum =
        mix(rounds.checksum, {soloist, outcome.soloistPoints, outcome.pairPoints, marks[0], marks[1], marks[2]});
    ++rounds.count;
    if (findGoat(marks, kDefaultRules)) break;
  }
}

// Whole matches, the same seeds for both forms; the figure is rounds per second (each match plays
// several rounds to the goat). Both first play 500 matches and must agree on every round.
template <void (*Play)(std::int64_t, Rounds&)>
void BM_Rounds(benchmark::State& state) {
  Rounds viaRunner, viaLoop;
  for (std::int64_t seed = 1; seed <= 500; ++seed) {
    playThroughRunner(seed, viaRunner);
    playStraightLine(seed, viaLoop);
  }
  if (viaRunner.checksum != viaLoop.checksum || viaRunner.count != viaLoop.count) {
    state.SkipWithError("the straight loop does not play the runner's rounds");
    return;
  }
  Rounds rounds;
  std::int64_t seed = 1;
  for (auto _ : state) Play(seed++, rounds);
  state.counters["rounds/s"] = benchmark::Counter(static_cast<double>(rounds.count), benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_Rounds, playThroughRunner)->Name("BM_RoundsThroughMatchRunner");
BENCHMARK_TEMPLATE(BM_Rounds, playStraightLine)->Name("BM_RoundsStraightLineCeiling");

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
