// Speed of one forward pass of each net: the shipped shapes and the wider ones, on inputs as the
// encoders make them for a position of a real round (mostly zeros).
#include <benchmark/benchmark.h>

#include <vector>

#include "players/master_features.h"
#include "players/master_positions.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

using Inputs = std::vector<std::vector<float>>;

// The positions the inputs come from: several seeds, each early, midway and late in the round, so
// that a pass cannot learn one input's pattern of zeros.
template <typename Encode>
Inputs inputsOf(std::size_t width, Encode encode) {
  Inputs inputs;
  for (std::int64_t seed = 1; seed <= 16; ++seed) {
    for (int tricks : {0, 2, 4}) {
      PlayRequest request = positionAfter(seed, tricks, static_cast<int>(seed % 3));
      request.marks = {2, 5, 0};
      std::vector<float>& input = inputs.emplace_back(width);
      encode(request, input);
    }
  }
  return inputs;
}

Inputs worldInputs() {
  return inputsOf(kWorldFeatureCount, [](const PlayRequest& request, std::vector<float>& input) {
    worldFeatures(request.seat, SimState{*request.hands, request.trick, request.points, request.soloist}, input);
  });
}

Inputs playInputs() {
  return inputsOf(kPlayFeatureCount, [](const PlayRequest& request, std::vector<float>& input) {
    playFeatures(request, trackCards(request, {}), input);
  });
}

Inputs handInputs() {
  return inputsOf(kHandFeatureCount, [](const PlayRequest& request, std::vector<float>& input) {
    handFeatures(request.seat, {}, true, request.hand, request.marks, input);
  });
}

// One forward pass of a random input-major net from the encoder's input through hidden layers of
// the argument widths (0 for none) to `Outputs`, each pass on the next of the inputs.
template <Inputs (*Encoded)(), std::uint32_t Outputs>
void BM_Forward(benchmark::State& state) {
  const Inputs inputs = Encoded();
  std::vector<std::uint32_t> widths{static_cast<std::uint32_t>(inputs.front().size())};
  for (std::int64_t width : {state.range(0), state.range(1)}) {
    if (width > 0) widths.push_back(static_cast<std::uint32_t>(width));
  }
  widths.push_back(Outputs);
  Net net = randomNet(widths, 2, true);
  std::vector<float> output(Outputs);
  std::size_t next = 0;
  for (auto _ : state) {
    net.forward(inputs[next], output);
    benchmark::DoNotOptimize(output.data());
    next = next + 1 == inputs.size() ? 0 : next + 1;
  }
}
// The shipped shapes first, then the wider ones.
BENCHMARK_TEMPLATE(BM_Forward, worldInputs, 3)->ArgNames({"h1", "h2"})->Args({64, 32})->Args({256, 128});
BENCHMARK_TEMPLATE(BM_Forward, playInputs, 27)->ArgNames({"h1", "h2"})->Args({64, 0})->Args({256, 128});
BENCHMARK_TEMPLATE(BM_Forward, handInputs, 7)->ArgNames({"h1", "h2"})->Args({64, 0})->Args({128, 64});

}  // namespace
}  // namespace tamrik::players
