/*
 * Evaluates nets on sparse rows, computes losses and gradients, and rearranges trained parameters
 * into the players' nets. For one row, forward fills scratch.activations, scoreRow turns the
 * outputs into a loss and an output gradient, and backward walks the layers in reverse, reading
 * those same activations. backward adds to the gradient and does not clear it, so rows accumulate
 * until the caller zeroes it. The offsets of MlpShape index the parameters and the gradient alike.
 */
#include "tools/train/mlp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "players/nn/target_clones.h"
#include "tools/train/training_random.h"

namespace tamrik::train {
namespace {

// Eight floats, added and multiplied lane by lane exactly as eight scalar floats would be.
using Float8 = float __attribute__((vector_size(32)));

// to[o] += from[o] × scale for o below n, each sum rounded on its own.
[[gnu::always_inline]] inline void addScaled(float* to, const float* from, float scale, std::uint32_t n) {
  std::uint32_t o = 0;
  for (; o + 8 <= n; o += 8) {
    // memcpy loads and stores the lanes without requiring the 32-byte alignment that dereferencing
    // a Float8 pointer would.
    Float8 sum;
    Float8 term;
    std::memcpy(&sum, to + o, sizeof sum);
    std::memcpy(&term, from + o, sizeof term);
    sum = sum + term * scale;
    std::memcpy(to + o, &sum, sizeof sum);
  }
  // The remainder goes one by one: for n = 19 the vector loop covers 0 to 15 and this one 16 to
  // 18.
  for (; o < n; ++o) to[o] = to[o] + from[o] * scale;
}

// The sum of a[o] × b[o], in eight running sums that are added at the end.
[[gnu::always_inline]] inline float dot(const float* a, const float* b, std::uint32_t n) {
  Float8 sums{};
  std::uint32_t o = 0;
  for (; o + 8 <= n; o += 8) {
    Float8 left;
    Float8 right;
    std::memcpy(&left, a + o, sizeof left);
    std::memcpy(&right, b + o, sizeof right);
    sums = sums + left * right;
  }
  // The pairing is written out because float addition depends on its order; another grouping could
  // change the last bits of the gradients.
  float sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
  for (; o < n; ++o) sum = sum + a[o] * b[o];
  return sum;
}

// The hot loops, compiled for AVX2 and for any x86-64; the file is built without floating-point
// contraction, so both clones compute the same values.
TAMRIK_X86_64_V3_CLONES
void forwardPass(const MlpShape& shape, const float* parameters, SparseInputs row, MlpScratch& scratch) {
  const std::size_t last = shape.layerCount() - 1;
  for (std::size_t j = 0; j <= last; ++j) {
    const std::uint32_t outputs = shape.outputs(j);
    const float* weights = parameters + shape.weightOffset(j);
    const float* biases = parameters + shape.biasOffset(j);
    float* out = scratch.activations[j].data();
    std::copy(biases, biases + outputs, out);
    if (j == 0) {
      for (std::size_t k = 0; k < row.index.size(); ++k) {
        // Input i's weights to all outputs lie side by side, so an input that is set costs one run
        // of `outputs` floats and an unset one costs nothing.
        addScaled(out, weights + std::size_t{row.index[k]} * outputs, row.value[k], outputs);
      }
    } else {
      const float* in = scratch.activations[j - 1].data();
      for (std::uint32_t i = 0; i < shape.inputs(j); ++i) {
        // A hidden value that relu made zero would add nothing to the sums, so its whole run of
        // weights is skipped.
        if (in[i] != 0.0f) addScaled(out, weights + std::size_t{i} * outputs, in[i], outputs);
      }
    }
    // The last layer keeps its negative values, which the losses need.
    if (j < last) {
      for (std::uint32_t o = 0; o < outputs; ++o) out[o] = std::max(out[o], 0.0f);
    }
  }
}

TAMRIK_X86_64_V3_CLONES
void backwardPass(const MlpShape& shape, const float* parameters, SparseInputs row, const float* outputGradient,
                  MlpScratch& scratch, float* gradient) {
  // delta holds the loss's gradient with respect to the current layer's sums before relu; the last
  // layer is linear, so it starts as the output gradient itself.
  std::copy_n(outputGradient, shape.outputs(shape.layerCount() - 1), scratch.delta.data());
  for (std::size_t j = shape.layerCount(); j-- > 0;) {
    const std::uint32_t outputs = shape.outputs(j);
    // Fetched anew for each layer, because the swap at the end of the loop exchanges the buffers.
    const float* delta = scratch.delta.data();
    float* weightGradient = gradient + shape.weightOffset(j);
    // A bias enters its sum with factor one, so its gradient is delta itself.
    addScaled(gradient + shape.biasOffset(j), delta, 1.0f, outputs);
    if (j == 0) {
      for (std::size_t k = 0; k < row.index.size(); ++k) {
        addScaled(weightGradient + std::size_t{row.index[k]} * outputs, delta, row.value[k], outputs);
      }
      // The first layer's inputs are data, so there is no earlier layer to pass a delta to.
      break;
    }
    // The layer's inputs are the previous layer's relu outputs: where one is zero, neither its
    // weights nor the previous layer receive any gradient through it.
    const float* weights = parameters + shape.weightOffset(j);
    const float* in = scratch.activations[j - 1].data();
    float* previous = scratch.previousDelta.data();
    for (std::uint32_t i = 0; i < shape.inputs(j); ++i) {
      if (in[i] == 0.0f) {
        previous[i] = 0.0f;
        continue;
      }
      addScaled(weightGradient + std::size_t{i} * outputs, delta, in[i], outputs);
      // Hidden value i reaches the loss through all its outgoing weights, so its gradient is their
      // products with delta, summed. Relu has slope one where its output is positive, so no
      // further factor is needed.
      previous[i] = dot(weights + std::size_t{i} * outputs, delta, outputs);
    }
    std::swap(scratch.delta, scratch.previousDelta);
  }
}

}  // namespace

MlpShape::MlpShape(std::vector<std::uint32_t> widths) : widths_(std::move(widths)), offsets_{0} {
  for (std::size_t j = 0; j < layerCount(); ++j) {
    // The plus one makes room for the biases: widths {3, 2, 1} take (3 + 1) × 2 = 8 and (2 + 1) ×
    // 1 = 3 parameters, so the offsets are 0, 8 and 11.
    offsets_.push_back(offsets_.back() + (std::size_t{inputs(j)} + 1) * outputs(j));
  }
}

std::vector<float> initialParameters(const MlpShape& shape, std::uint64_t seed, std::uint64_t stream) {
  TrainingRng rng(seed, stream);
  std::vector<float> parameters(shape.parameterCount());
  for (std::size_t j = 0; j < shape.layerCount(); ++j) {
    const float bound = 1.0f / std::sqrt(static_cast<float>(shape.inputs(j)));
    // The range runs to the next layer's start and so takes in the biases; with 64 inputs the
    // bound is 1/8. Changing the order of the draws would change the net a seed gives.
    for (std::size_t k = shape.weightOffset(j); k < shape.weightOffset(j + 1); ++k) {
      parameters[k] = rng.symmetric() * bound;
    }
  }
  return parameters;
}

MlpScratch::MlpScratch(const MlpShape& shape) {
  std::uint32_t widest = 0;
  for (std::size_t j = 0; j < shape.layerCount(); ++j) {
    activations.emplace_back(shape.outputs(j), 0.0f);
    // The two deltas swap roles from layer to layer, so both are sized for the widest layer.
    widest = std::max({widest, shape.inputs(j), shape.outputs(j)});
  }
  delta.assign(widest, 0.0f);
  previousDelta.assign(widest, 0.0f);
}

std::span<const float> forward(const MlpShape& shape, std::span<const float> parameters, SparseInputs row,
                               MlpScratch& scratch) {
  forwardPass(shape, parameters.data(), row, scratch);
  return scratch.activations.back();
}

void backward(const MlpShape& shape, std::span<const float> parameters, SparseInputs row,
              std::span<const float> outputGradient, MlpScratch& scratch, std::span<float> gradient) {
  backwardPass(shape, parameters.data(), row, outputGradient.data(), scratch, gradient.data());
}

RowScore scoreRow(Loss loss, std::span<const float> outputs, const Target& target, std::span<float> outputGradient) {
  RowScore score;
  if (loss == Loss::meanSquared) {
    const float error = outputs[0] - target.value;
    score.loss = error * error;
    score.absoluteError = std::abs(error);
    // An output of 0.75 against a target of 0.5 gives error 0.25, loss 0.0625 and gradient 0.5.
    outputGradient[0] = 2.0f * error;
    return score;
  }
  // The softmax over the allowed classes, shifted by their highest output so that exp cannot overflow.
  auto allowed = [&](std::size_t c) { return (target.classes >> c & 1u) != 0; };
  // Starting from the label and replacing it only by a strictly higher output makes a tie count as
  // correct.
  std::size_t best = static_cast<std::size_t>(target.label);
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    if (allowed(c) && outputs[c] > outputs[best]) best = c;
  }
  // With the highest output subtracted, no exponent is above zero and the best class adds exactly
  // 1, so the total is at least 1 and the division is sound.
  double total = 0.0;
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    if (allowed(c)) total += std::exp(static_cast<double>(outputs[c]) - outputs[best]);
  }
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    const double probability = allowed(c) ? std::exp(static_cast<double>(outputs[c]) - outputs[best]) / total : 0.0;
    // The gradient is the probability less one for the label: two allowed classes with equal
    // outputs get −0.5 for the label and 0.5 for the other, with a loss of log 2, about 0.69.
    outputGradient[c] = static_cast<float>(probability - (static_cast<std::int32_t>(c) == target.label ? 1.0 : 0.0));
  }
  // Worked out from the outputs rather than as the log of the probability, which could underflow
  // to zero for a label far below the best.
  score.loss = static_cast<float>(std::log(total) - (static_cast<double>(outputs[target.label]) - outputs[best]));
  score.correct = best == static_cast<std::size_t>(target.label);
  return score;
}

players::Net toNet(const MlpShape& shape, std::span<const float> parameters, std::span<const std::uint32_t> slots,
                   std::uint32_t fileOutputs) {
  std::vector<players::Layer> layers;
  const std::size_t last = shape.layerCount() - 1;
  for (std::size_t j = 0; j <= last; ++j) {
    const std::uint32_t inputs = shape.inputs(j);
    const std::uint32_t outputs = shape.outputs(j);
    const float* weights = parameters.data() + shape.weightOffset(j);
    const float* biases = parameters.data() + shape.biasOffset(j);
    if (j < last) {
      layers.emplace_back(inputs, outputs, std::vector<float>(weights, weights + std::size_t{inputs} * outputs),
                          std::vector<float>(biases, biases + outputs), players::Activation::relu, false, true);
      continue;
    }
    std::vector<float> fileWeights(std::size_t{inputs} * fileOutputs, 0.0f);
    std::vector<float> fileBiases(fileOutputs, 0.0f);
    for (std::uint32_t o = 0; o < outputs; ++o) {
      for (std::uint32_t i = 0; i < inputs; ++i) {
        // The stride changes from outputs to fileOutputs. With 3 trained outputs, 7 in the file
        // and slots {1, 4, 6}, the weight from input 5 to output 2 moves from 5 × 3 + 2 = 17 to 5
        // × 7 + 6 = 41.
        fileWeights[std::size_t{i} * fileOutputs + slots[o]] = weights[std::size_t{i} * outputs + o];
      }
      fileBiases[slots[o]] = biases[o];
    }
    layers.emplace_back(inputs, fileOutputs, std::move(fileWeights), std::move(fileBiases), players::Activation::linear,
                        false, true);
  }
  return players::Net(std::move(layers));
}

}  // namespace tamrik::train
