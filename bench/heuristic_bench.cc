// Speed of the rule-based players: single decisions of the light and the full player over requests
// taken from real matches, and whole matches of three hard seats on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/match_runner.h"
#include "players/bot_seat.h"
#include "players/heuristic_discard.h"
#include "players/heuristic_light.h"
#include "players/heuristic_play.h"

namespace tamrik {
namespace {

// A hard seat that keeps a copy of every request it answers.
class RecordingSeat final : public SeatController {
 public:
  explicit RecordingSeat(std::int64_t seed) : seat_(seed) {}
  Task<bool> takeWidow(WidowRequest request) override { return seat_.takeWidow(request); }
  Task<CardList> discard(DiscardRequest request) override {
    // The copy is stored before the seat is asked, so the list keeps requests in the order they
    // arrive.
    discards.push_back(request);
    return seat_.discard(request);
  }
  Task<Card> play(const PlayRequest& request) override {
    plays.push_back(request);
    return seat_.play(request);
  }
  std::vector<DiscardRequest> discards;
  std::vector<PlayRequest> plays;

 private:
  HardBotSeat seat_;
};

// Plays one match to its end and returns its result. The seats are passed as raw pointers, so the
// caller must keep them alive throughout; the observer and runner are locals, so the result is
// taken before they go out of scope. The one seed feeds both the deal generator and the runner.
MatchResult playMatch(std::array<SeatController*, 3> seats, std::int64_t seed) {
  QuietObserver observer;
  MatchRunner runner(seats, observer, {}, {}, std::nullopt, DealRng(seed), kDefaultRules, seed);
  Task<MatchResult> match = runner.run();
  return match.result();
}

// The requests of a few matches of hard seats: every trick position, both roles.
struct Requests {
  std::vector<PlayRequest> plays;
  std::vector<DiscardRequest> discards;
};

// Plays the 20 matches on the first call only and hands out the same static object afterwards. The
// benchmarks call it ahead of their timed loops, so recording is not measured, and the references
// they keep into it stay valid.
const Requests& recordedRequests() {
  static const Requests requests = [] {
    Requests recorded;
    for (std::int64_t seed = 1; seed <= 20; ++seed) {
      RecordingSeat a(seed), b(seed), c(seed);
      playMatch({&a, &b, &c}, seed);
      // Requests end up grouped by match and then by seat, not in the order the three seats took
      // turns.
      for (RecordingSeat* seat : {&a, &b, &c}) {
        recorded.plays.insert(recorded.plays.end(), seat->plays.begin(), seat->plays.end());
        recorded.discards.insert(recorded.discards.end(), seat->discards.begin(), seat->discards.end());
      }
    }
    return recorded;
  }();
  return requests;
}

void BM_LightPlay(benchmark::State& state) {
  const std::vector<PlayRequest>& plays = recordedRequests().plays;
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(heuristic::lightPlay(plays[next], 1));
    // Wraps to the start after the last request: with three recorded, next runs 0, 1, 2, 0. The
    // list must not be empty, since plays[0] is read before this test.
    next = next + 1 == plays.size() ? 0 : next + 1;
  }
  // One iteration is one decision, so the reported item rate is decisions per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightPlay);

void BM_FullPlay(benchmark::State& state) {
  const std::vector<PlayRequest>& plays = recordedRequests().plays;
  bool sixOfClubsSeen = false;
  // Built once per run from a fixed seed, outside the timed loop.
  DealRng rng(5);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(heuristic::fullPlay(plays[next], sixOfClubsSeen, rng));
    next = next + 1 == plays.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullPlay);

void BM_LightDiscard(benchmark::State& state) {
  const std::vector<DiscardRequest>& discards = recordedRequests().discards;
  std::size_t next = 0;
  for (auto _ : state) {
    // The light player gets just the hand from the request, while BM_FullDiscard passes the whole
    // request.
    benchmark::DoNotOptimize(heuristic::lightDiscard(discards[next].hand, 3));
    next = next + 1 == discards.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightDiscard);

void BM_FullDiscard(benchmark::State& state) {
  const std::vector<DiscardRequest>& discards = recordedRequests().discards;
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(heuristic::fullDiscard(discards[next]));
    next = next + 1 == discards.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullDiscard);

// Whole matches of hard, hard, hard through the match runner, one core.
void BM_HardMatch(benchmark::State& state) {
  // Restarts at 1 for every run and rises by one per iteration, so the time is averaged over
  // different matches.
  std::int64_t seed = 1;
  for (auto _ : state) {
    // Fresh seats are needed for each new seed, so building them counts in the measured time.
    HardBotSeat a(seed), b(seed), c(seed);
    benchmark::DoNotOptimize(playMatch({&a, &b, &c}, seed));
    ++seed;
  }
  // Here an item is a whole match.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HardMatch);

}  // namespace
}  // namespace tamrik
