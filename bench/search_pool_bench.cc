// Throughput of the shared search pool: whole Master play decisions (all 32 worlds, nets of the
// shipped shapes) answered per second by pools of one, two and four threads, with the queue kept full
// so that no thread is ever idle. "searches" is the rate of answers; "failed" counts the answers
// of -1, which there should be none of.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/manual_loop.h"
#include "players/master_player.h"
#include "players/master_positions.h"
#include "players/neural_worker.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

// The shapes of the shipped models (the default widths of scripts/models).
ModelFiles shippedShapeFiles() {
  return {serializeNet(randomNet({241, 64, 27}, 1, true)), serializeNet(randomNet({197, 64, 32, 3}, 2, true)),
          serializeNet(randomNet({120, 64, 7}, 3, true))};
}

// Requests with a choice to make, from the first, fourth and sixth tricks of several deals.
std::vector<WorkerRequest> requests() {
  std::vector<WorkerRequest> made;
  for (std::int64_t seed = 1; made.size() < 24; ++seed) {
    for (int tricks : {0, 3, 5}) {
      WorkerRequest message{masterView(positionAfter(seed, tricks, 1)), false, {}, 1'000'000};
      if (message.request.legal.size() > 1) made.push_back(message);
    }
  }
  return made;
}

// Argument: the pool's threads. Each iteration waits for the next answers and fills the queue again.
void BM_PoolSearches(benchmark::State& state) {
  ManualLoop loop;
  SearchPool pool(SearchPool::Shape::of(static_cast<int>(state.range(0))), shippedShapeFiles(), masterWorker,
                  [](int) {});
  const std::vector<WorkerRequest> asked = requests();
  std::size_t next = 0;
  std::int64_t answered = 0, failed = 0;
  const auto fill = [&] {
    while (pool.submit({asked[next % asked.size()], {}, loop.poster(), [&answered, &failed](int card) {
                          ++answered;
                          failed += card < 1;
                        }})) {
      ++next;
    }
  };
  fill();
  for (auto _ : state) {
    loop.waitForThreadPosts(std::chrono::seconds(60));
    fill();
  }
  pool.stop();
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["searches"] = benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolSearches)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace
}  // namespace tamrik::players
