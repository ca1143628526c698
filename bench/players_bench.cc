// Speed of the Master player: one evaluation of each net at a realistic shape, whole play decisions
// of 32 sampled worlds at the first, fourth and sixth trick, and the endgame search alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "players/master_features.h"
#include "players/master_positions.h"
#include "players/master_search.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

ModelSet realisticModels() {
  return ModelSet(serializeNet(randomNet({241, 256, 128, 27}, 1, true)),
                  serializeNet(randomNet({197, 256, 128, 3}, 2, true)),
                  serializeNet(randomNet({120, 128, 64, 7}, 3, true)));
}

// The shapes of the shipped models (the default widths of scripts/models).
ModelSet shippedShapeModels() {
  return ModelSet(serializeNet(randomNet({241, 64, 27}, 1, true)), serializeNet(randomNet({197, 64, 32, 3}, 2, true)),
                  serializeNet(randomNet({120, 64, 7}, 3, true)));
}

long maxResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Inputs as the encoders make them for a position of a real round: mostly zeros.
void BM_WorldNet(benchmark::State& state) {
  ModelSet models = realisticModels();
  const PlayRequest request = positionAfter(7, 2, 1);
  std::vector<float> input(kWorldFeatureCount);
  worldFeatures(request.seat, SimState{*request.hands, request.trick, request.points, request.soloist}, input);
  for (auto _ : state) benchmark::DoNotOptimize(models.world().evaluate(input).data());
}
BENCHMARK(BM_WorldNet);

// The same inputs through a world net a quarter as wide.
void BM_WorldNetNarrow(benchmark::State& state) {
  Net net = randomNet({197, 64, 32, 3}, 2, true);
  const PlayRequest request = positionAfter(7, 2, 1);
  std::vector<float> input(kWorldFeatureCount), output(3);
  worldFeatures(request.seat, SimState{*request.hands, request.trick, request.points, request.soloist}, input);
  for (auto _ : state) {
    net.forward(input, output);
    benchmark::DoNotOptimize(output.data());
  }
}
BENCHMARK(BM_WorldNetNarrow);

void BM_PlayNet(benchmark::State& state) {
  ModelSet models = realisticModels();
  PlayRequest request = positionAfter(7, 2, 1);
  request.marks = {2, 5, 0};
  std::vector<float> input(kPlayFeatureCount);
  playFeatures(request, trackCards(request, {}), input);
  for (auto _ : state) benchmark::DoNotOptimize(models.play().evaluate(input).data());
}
BENCHMARK(BM_PlayNet);

void BM_HandNet(benchmark::State& state) {
  ModelSet models = realisticModels();
  const PlayRequest request = positionAfter(7, 0, 0);
  std::vector<float> input(kHandFeatureCount);
  handFeatures(request.seat, {}, true, request.hand, {2, 5, 0}, input);
  for (auto _ : state) benchmark::DoNotOptimize(models.hand().evaluate(input).data());
}
BENCHMARK(BM_HandNet);

// One decision with every one of the 32 worlds (a clock that never moves), averaged over several
// deals; "worlds" is the rate of worlds evaluated.
// Arguments: the tricks already played, and 1 for the wide nets above or 0 for the shipped shapes.
void BM_PlayDecision(benchmark::State& state) {
  ModelSet models = state.range(1) ? realisticModels() : shippedShapeModels();
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  const int tricks = static_cast<int>(state.range(0));
  std::vector<PlayRequest> requests;
  for (std::int64_t seed = 1; requests.size() < 8; ++seed) {
    PlayRequest request = positionAfter(seed, tricks, 0);
    if (request.legal.size() > 1) requests.push_back(request);
  }
  std::size_t next = 0;
  std::int64_t worlds = 0;
  for (auto _ : state) {
    const PlayRequest& request = requests[next++ % requests.size()];
    DealRng rng(static_cast<std::uint32_t>(request.seat * 7919 + request.hand.size()));
    const PlayChoice choice = search.choosePlay(request, {}, SearchConfig{}, rng);
    worlds += choice.worldsEvaluated;
    benchmark::DoNotOptimize(choice.card);
  }
  state.counters["worlds"] = benchmark::Counter(static_cast<double>(worlds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayDecision)
    ->ArgsProduct({{0, 3, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The endgame search alone, from the true deals of several rounds just after the mover's first legal
// card. Argument: the tricks already played (3: the mover keeps three cards, the others four; 1: the
// seventeen cards from which self-play labels its rows exactly).
void BM_EndgameGain(benchmark::State& state) {
  ModelSet models = shippedShapeModels();
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  std::vector<SimState> positions;
  for (std::int64_t seed = 1; positions.size() < 8; ++seed) {
    const PlayRequest request = positionAfter(seed, static_cast<int>(state.range(0)), 0);
    SimState position{*request.hands, request.trick, request.points, request.soloist};
    position.play(request.seat, request.legal[0]);
    positions.push_back(position);
  }
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(search.endgameGain(positions[next++ % positions.size()]));
}
BENCHMARK(BM_EndgameGain)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

// A thousand decisions of one search over whole rounds: "grownKb" is how much the process's peak
// resident memory rose over them, after a first round that sizes the reused buffers.
void BM_ThousandDecisionsMemory(benchmark::State& state) {
  ModelSet models = shippedShapeModels();
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  auto decide = [&search](std::int64_t seed) {
    for (int tricks = 0; tricks < 7; ++tricks) {
      const PlayRequest request = positionAfter(seed, tricks, static_cast<int>(seed % 3));
      DealRng rng(static_cast<std::uint32_t>(seed));
      benchmark::DoNotOptimize(search.choosePlay(request, {}, SearchConfig{}, rng).card);
    }
  };
  decide(1);
  long grown = 0;
  for (auto _ : state) {
    const long before = maxResidentKb();
    for (std::int64_t seed = 2; seed < 2 + 1000 / 7; ++seed) decide(seed);
    grown = maxResidentKb() - before;
  }
  state.counters["grownKb"] = static_cast<double>(grown);
}
BENCHMARK(BM_ThousandDecisionsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamrik::players
