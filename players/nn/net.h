// Small feed-forward nets of the Master player and their TNN1 file format.
//
// File layout (integers unsigned 32-bit little-endian, weights and biases IEEE single-precision
// little-endian):
//   header, 20 bytes: magic 0x544E4E31 | format version 1 | feature schema 1 | reserved | layer count
//   then `layer count` records back to back, each:
//     inputs I | outputs O | activation (0 linear, 1 relu) | flags (bit 0 residual, bit 1 input-major)
//     I × O weights | O biases
// Output-major weights hold the weight from input i to output o at o × I + i, input-major ones at
// i × O + o. Every I and O is 1 to kMaxLayerWidth and every weight and bias is finite. Bytes after the
// last record are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/errors.h"

namespace tamrik::players {

enum class Activation : std::uint32_t { linear = 0, relu = 1 };

// The widest layer a file may hold. Sixteen times the widest net shipped, trained or benchmarked
// (241 inputs, 256 hidden outputs), so no real net meets it, while a layer of this width keeps its
// scratch at 16 KiB and its weights at 64 MiB: a damaged header cannot ask for gigabytes.
inline constexpr std::uint32_t kMaxLayerWidth = 4096;

// One dense layer. Immutable after construction.
class Layer {
 public:
  // Fails with ModelFormatException when I or O is outside 1 to kMaxLayerWidth, the weights are not
  // I × O values, the biases not O values, a residual layer has I ≠ O, or a weight or a bias is not
  // finite (checked in that order).
  Layer(std::uint32_t inputs, std::uint32_t outputs, std::vector<float> weights,
        std::vector<float> biases, Activation activation, bool residual, bool inputMajor);

  std::uint32_t inputs() const noexcept { return inputs_; }
  std::uint32_t outputs() const noexcept { return outputs_; }
  const std::vector<float>& weights() const noexcept { return weights_; }
  const std::vector<float>& biases() const noexcept { return biases_; }
  Activation activation() const noexcept { return activation_; }
  bool residual() const noexcept { return residual_; }
  bool inputMajor() const noexcept { return inputMajor_; }

  // Computes the layer's outputs from `in` (inputs() values) into `out` (outputs() values).
  // Output-major layers accumulate each output in double precision; input-major layers skip the
  // inputs that are exactly zero and round to single precision after every addition.
  void apply(const float* in, float* out) const noexcept;

 private:
  std::uint32_t inputs_;
  std::uint32_t outputs_;
  std::vector<float> weights_;
  std::vector<float> biases_;
  Activation activation_;
  bool residual_;
  bool inputMajor_;
};

// A chain of layers with two scratch vectors, so that an evaluation allocates nothing.
// Not safe for concurrent use: each thread evaluates its own parsed copy.
class Net {
 public:
  // Fails with ModelFormatException when there are no layers or a layer's inputs differ from the
  // previous layer's outputs (checked from layer 1 upwards).
  explicit Net(std::vector<Layer> layers);

  std::uint32_t inputs() const noexcept { return layers_.front().inputs(); }
  std::uint32_t outputs() const noexcept { return layers_.back().outputs(); }
  const std::vector<Layer>& layers() const noexcept { return layers_; }

  // Runs the net on the first inputs() values of `input` and writes outputs() values to `output`.
  // REQUIRES: input.size() >= inputs(), output.size() >= outputs().
  void forward(std::span<const float> input, std::span<float> output) noexcept;

 private:
  std::vector<Layer> layers_;
  std::vector<float> scratchA_;
  std::vector<float> scratchB_;
};

// The feature schema that this build's encoders produce.
inline constexpr std::uint32_t kFeatureSchema = 1;

// Reads a TNN1 file. Fails with ModelFormatException carrying the message of the first failed check.
Net parseNet(std::span<const std::uint8_t> bytes);

// Writes a net as a TNN1 file of feature schema 1 (for the tools that make model files and for tests).
std::vector<std::uint8_t> serializeNet(const Net& net);

}  // namespace tamrik::players
