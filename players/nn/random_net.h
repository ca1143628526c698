// Nets of a given shape with seeded random weights: the starting point for tests and benchmarks that
// need nets of a realistic size. Such a net plays no better than chance; shipped models are trained.
#pragma once

#include <cstdint>
#include <vector>

#include "players/nn/net.h"

namespace tamrik::players {

// widths = {inputs, hidden..., outputs}; hidden layers use relu, the last layer is linear. Weights
// are uniform in ±1/sqrt(inputs of the layer), biases in ±0.1, drawn from a generator seeded with
// `seed`, so a seed always gives the same net.
Net randomNet(const std::vector<std::uint32_t>& widths, std::uint32_t seed, bool inputMajor);

}  // namespace tamrik::players
