#include "players/nn/random_net.h"

#include <cmath>
#include <utility>

namespace tamrik::players {
namespace {

// A uniform number in [-1, 1) from a 32-bit LCG; self-contained so that nets do not depend on the
// standard library's distributions, which differ between implementations.
float uniform(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

}  // namespace

Net randomNet(const std::vector<std::uint32_t>& widths, std::uint32_t seed, bool inputMajor) {
  std::uint32_t state = seed;
  std::vector<Layer> layers;
  for (std::size_t j = 0; j + 1 < widths.size(); ++j) {
    const std::uint32_t inputs = widths[j];
    const std::uint32_t outputs = widths[j + 1];
    const float scale = 1.0f / std::sqrt(static_cast<float>(inputs));
    std::vector<float> weights(std::size_t{inputs} * outputs);
    for (float& weight : weights) weight = uniform(state) * scale;
    std::vector<float> biases(outputs);
    for (float& bias : biases) bias = uniform(state) * 0.1f;
    const bool last = j + 2 == widths.size();
    layers.emplace_back(inputs, outputs, std::move(weights), std::move(biases),
                        last ? Activation::linear : Activation::relu, false, inputMajor);
  }
  return Net(std::move(layers));
}

}  // namespace tamrik::players
