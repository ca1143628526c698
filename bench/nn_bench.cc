// Speed of one forward pass of each net: the shipped shapes and the wider ones, on inputs as the
// encoders make them for a position of a real round (mostly zeros).
#include <benchmark/benchmark.h>

#include <vector>

#include "players/master_features.h"
#include "players/master_positions.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

std::vector<float> worldInput() {
  const PlayRequest request = positionAfter(7, 2, 1);
  std::vector<float> input(kWorldFeatureCount);
  worldFeatures(request.seat, SimState{*request.hands, request.trick, request.points, request.soloist}, input);
  return input;
}

std::vector<float> playInput() {
  PlayRequest request = positionAfter(7, 2, 1);
  request.marks = {2, 5, 0};
  std::vector<float> input(kPlayFeatureCount);
  playFeatures(request, trackCards(request, {}), input);
  return input;
}

std::vector<float> handInput() {
  const PlayRequest request = positionAfter(7, 0, 0);
  std::vector<float> input(kHandFeatureCount);
  handFeatures(request.seat, {}, true, request.hand, {2, 5, 0}, input);
  return input;
}

// One forward pass of a random input-major net from the encoder's input through hidden layers of
// the argument widths (0 for none) to `Outputs`.
template <std::vector<float> (*Input)(), std::uint32_t Outputs>
void BM_Forward(benchmark::State& state) {
  const std::vector<float> input = Input();
  std::vector<std::uint32_t> widths{static_cast<std::uint32_t>(input.size())};
  for (std::int64_t width : {state.range(0), state.range(1)}) {
    if (width > 0) widths.push_back(static_cast<std::uint32_t>(width));
  }
  widths.push_back(Outputs);
  Net net = randomNet(widths, 2, true);
  std::vector<float> output(Outputs);
  for (auto _ : state) {
    net.forward(input, output);
    benchmark::DoNotOptimize(output.data());
  }
}
// The shipped shapes first, then the wider ones.
BENCHMARK_TEMPLATE(BM_Forward, worldInput, 3)->ArgNames({"h1", "h2"})->Args({64, 32})->Args({256, 128});
BENCHMARK_TEMPLATE(BM_Forward, playInput, 27)->ArgNames({"h1", "h2"})->Args({64, 0})->Args({256, 128});
BENCHMARK_TEMPLATE(BM_Forward, handInput, 7)->ArgNames({"h1", "h2"})->Args({64, 0})->Args({128, 64});

}  // namespace
}  // namespace tamrik::players
