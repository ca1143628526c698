// The nets as the trainer holds them, their forward and backward passes, the two losses, and the
// conversion to the players' TNN1 nets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "players/nn/net.h"
#include "tools/train/training_rows.h"

namespace tamrik::train {

// The shape of a feed-forward net: widths {inputs, hidden..., outputs}, hidden layers relu, the last
// linear. Its parameters sit in one vector, layer after layer: the weights input-major (input i to
// output o at i × outputs + o), then the biases.
class MlpShape {
 public:
  // REQUIRES: at least two widths, each 1 to players::kMaxLayerWidth.
  explicit MlpShape(std::vector<std::uint32_t> widths);

  const std::vector<std::uint32_t>& widths() const noexcept { return widths_; }
  std::size_t layerCount() const noexcept { return widths_.size() - 1; }
  std::uint32_t inputs(std::size_t layer) const noexcept { return widths_[layer]; }
  std::uint32_t outputs(std::size_t layer) const noexcept { return widths_[layer + 1]; }
  // Where layer `layer`'s parameters start; weightOffset(layerCount()) is parameterCount().
  std::size_t weightOffset(std::size_t layer) const noexcept { return offsets_[layer]; }
  std::size_t biasOffset(std::size_t layer) const noexcept {
    return offsets_[layer] + std::size_t{inputs(layer)} * outputs(layer);
  }
  std::size_t parameterCount() const noexcept { return offsets_.back(); }

 private:
  std::vector<std::uint32_t> widths_;
  std::vector<std::size_t> offsets_;  // layer j's parameters start at offsets_[j]; the last is the total
};

// Weights and biases uniform in ±1/sqrt(the layer's inputs), as PyTorch starts a linear layer, drawn
// from `seed` and `stream` (see TrainingRng).
std::vector<float> initialParameters(const MlpShape& shape, std::uint64_t seed, std::uint64_t stream);

// One row's activations (layer by layer) and backward deltas, reused from row to row.
struct MlpScratch {
  explicit MlpScratch(const MlpShape& shape);

  std::vector<std::vector<float>> activations;
  std::vector<float> delta;
  std::vector<float> previousDelta;
};

// Runs the net on one row and returns its outputs, a view into `scratch` that the next pass
// overwrites. Each output starts from its bias and adds the set inputs in the row's order, then the
// non-zero hidden values in order, rounding after every addition: a players::Net made by toNet gives
// the same values for a row whose indices ascend.
// REQUIRES: every index below the net's inputs.
std::span<const float> forward(const MlpShape& shape, std::span<const float> parameters, SparseInputs row,
                               MlpScratch& scratch);

// After forward() on the same row and scratch: adds the gradient of the row's loss with respect to
// every parameter to `gradient`, given `outputGradient`, the loss's gradient with respect to the
// outputs. The first layer's weights of inputs the row does not set are not touched.
void backward(const MlpShape& shape, std::span<const float> parameters, SparseInputs row,
              std::span<const float> outputGradient, MlpScratch& scratch, std::span<float> gradient);

// One row's loss and what the held-out report counts.
struct RowScore {
  float loss = 0.0f;
  float absoluteError = 0.0f;  // meanSquared: |output − target|
  bool correct = false;        // crossEntropy: the highest allowed output is the label's
};

// The row's loss and its gradient with respect to the outputs (written to `outputGradient`, one value
// per output). meanSquared: (output 0 − target)². crossEntropy: −log of the label's softmax
// probability among target.classes; the other outputs get gradient zero.
RowScore scoreRow(Loss loss, std::span<const float> outputs, const Target& target,
                  std::span<float> outputGradient);

// The net as a players::Net of input-major layers whose last layer has `fileOutputs` outputs:
// trained output k becomes output slots[k], every other output has zero weights and bias.
// REQUIRES: slots.size() == the net's outputs, each slot below fileOutputs and used once.
players::Net toNet(const MlpShape& shape, std::span<const float> parameters,
                   std::span<const std::uint32_t> slots, std::uint32_t fileOutputs);

}  // namespace tamrik::train
