#include "players/nn/net.h"
#include "players/nn/target_clones.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace tamrik::players {
namespace {

constexpr std::uint32_t kMagic = 0x544E4E31;
constexpr std::uint32_t kFormatVersion = 1;
// The limit is tested before parseNet reserves space for the layers, so a corrupt count cannot ask
// for a huge allocation.
constexpr std::uint32_t kMaxLayers = 64;
constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kLayerHeaderBytes = 16;

std::string num(std::uint64_t value) { return std::to_string(value); }

// The index of the first value that is NaN or infinite, or values.size() when there is none.
std::size_t firstNotFinite(const std::vector<float>& values) {
  const auto found = std::find_if(values.begin(), values.end(), [](float value) { return !std::isfinite(value); });
  return static_cast<std::size_t>(found - values.begin());
}

// Does no bounds check, so the caller must know that four bytes are left at `offset`. Building the
// value from single bytes works on any host byte order and alignment: 31 4E 4E 54 gives
// 0x544E4E31. Widening before the shift keeps the top byte out of a signed int's sign bit.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Allocates `count` floats before reading, so the caller must first hold `count` against the bytes
// that are left.
std::vector<float> readFloats(std::span<const std::uint8_t> bytes, std::size_t offset,
                              std::size_t count) {
  std::vector<float> values(count);
  for (std::size_t k = 0; k < count; ++k) {
    values[k] = std::bit_cast<float>(readU32(bytes, offset + 4 * k));
  }
  return values;
}

// The hot loops. Both clones compute bit-identical results (the file is built without
// floating-point contraction), so a match plays the same on every x86-64 machine.
TAMRIK_X86_64_V3_CLONES
void applyOutputMajor(const float* weights, const float* biases, std::uint32_t inputs,
                      std::uint32_t outputs, bool residual, bool relu, const float* in,
                      float* out) noexcept {
  for (std::uint32_t o = 0; o < outputs; ++o) {
    const float* row = weights + std::size_t{o} * inputs;
    double sum = biases[o];
    for (std::uint32_t i = 0; i < inputs; ++i) {
      // The product of two floats is exact in double (24 + 24 significant bits fit in 53), so
      // rounding comes from the additions and the final conversion.
      sum += static_cast<double>(row[i]) * static_cast<double>(in[i]);
    }
    if (residual) sum += in[o];
    // Written as a negated comparison so that a NaN sum also becomes zero; `sum < 0.0` would let
    // it through.
    if (relu && !(sum > 0.0)) sum = 0.0;
    out[o] = static_cast<float>(sum);
  }
}

// Eight floats, added and multiplied lane by lane exactly as eight scalar floats would be.
using Float8 = float __attribute__((vector_size(32)));

// The first `lanes` floats at `from` (1 to 8), the other lanes zero. A constant 8 makes it one load.
[[gnu::always_inline]] inline void loadLanes(Float8& vector, const float* from, std::uint32_t lanes) noexcept {
  vector = Float8{};
  std::memcpy(&vector, from, lanes * sizeof(float));
}

// An input-major layer reads its inputs a chunk at a time, so that the list of a chunk's non-zero
// inputs fits on the stack whatever the layer's width.
constexpr std::uint32_t kChunkInputs = 256;

// kNonZeroLanes[m] lists the lanes of a four-bit mask m in increasing order (the rest is unused),
// kLaneCount[m] how many there are.
constexpr auto kNonZeroLanes = [] {
  std::array<std::array<std::uint32_t, 4>, 16> lanes{};
  for (std::uint32_t mask = 0; mask < 16; ++mask) {
    std::uint32_t count = 0;
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      if (mask >> lane & 1) lanes[mask][count++] = lane;
    }
  }
  return lanes;
}();
constexpr std::array<std::uint32_t, 16> kLaneCount{0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Lists the inputs in [begin, end) that are not zero (NaN is not zero), in increasing order, and
// returns how many there are. Four at a time and without a branch: a relu layer's outputs are zero
// at random. REQUIRES: nonZero has room for end - begin values.
[[gnu::always_inline]] inline std::uint32_t listNonZero(const float* in, std::uint32_t begin, std::uint32_t end,
                                                        std::uint32_t* nonZero) noexcept {
  std::uint32_t count = 0;
  std::uint32_t i = begin;
  __m128i first = _mm_set1_epi32(static_cast<int>(begin));
  auto listFour = [&](const float* values) {
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(values), _mm_setzero_ps())));
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kNonZeroLanes[mask].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(nonZero + count), _mm_add_epi32(lanes, first));
    count += kLaneCount[mask];
    first = _mm_add_epi32(first, _mm_set1_epi32(4));
  };
  for (; i + 8 <= end; i += 8) {
    listFour(in + i);
    listFour(in + i + 4);
  }
  if (i + 4 <= end) {
    listFour(in + i);
    i += 4;
  }
  for (; i < end; ++i) {
    nonZero[count] = i;
    count += in[i] != 0.0f ? 1 : 0;
  }
  return count;
}

// Adds the listed inputs, in list order, to outputs [first, first + lanes) of an input-major layer,
// 8 × (Vectors - 1) < lanes <= 8 × Vectors. The running sums stay in Vectors registers, independent
// chains of additions, and each output still sees its sum plus one product after another, rounded
// after every addition, exactly as in the plain loop. The lanes past `lanes` of the last vector
// hold products of the next outputs' weights and are never stored; on the last rows, where that
// vector would read past the end of the weights, it reads its own lanes only.
template <std::uint32_t Vectors>
[[gnu::always_inline]] inline void accumulateBlock(const float* weights, std::uint32_t inputs, std::uint32_t outputs,
                                                   std::uint32_t first, std::uint32_t lanes,
                                                   const std::uint32_t* nonZero, std::uint32_t count,
                                                   const float* in, float* out) noexcept {
  constexpr std::uint32_t kLast = Vectors - 1;
  const std::uint32_t lastLanes = lanes - 8 * kLast;
  Float8 sums[Vectors];
  for (std::uint32_t k = 0; k < kLast; ++k) loadLanes(sums[k], out + first + 8 * k, 8);
  loadLanes(sums[kLast], out + first + 8 * kLast, lastLanes);

  auto add = [&](std::uint32_t i, std::uint32_t lastLoaded) {
    const float value = in[i];
    const float* column = weights + std::size_t{i} * outputs + first;
    Float8 weight;
    for (std::uint32_t k = 0; k < kLast; ++k) {
      loadLanes(weight, column + 8 * k, 8);
      sums[k] = sums[k] + weight * value;
    }
    loadLanes(weight, column + 8 * kLast, lastLoaded);
    sums[kLast] = sums[kLast] + weight * value;
  };
  // The last vector's padding lanes run past the block's outputs into the next rows, and past the
  // end of the weights on the last ceil(padding / outputs) rows: those rows load their own lanes only.
  const std::uint32_t padding = 8 * Vectors - lanes;
  const std::uint32_t shortRows = (padding + outputs - 1) / outputs;
  const std::uint32_t wholeRows = inputs > shortRows ? inputs - shortRows : 0;
  const std::uint32_t* whole = nonZero + count;
  while (whole > nonZero && whole[-1] >= wholeRows) --whole;
  for (const std::uint32_t* i = nonZero; i < whole; ++i) add(*i, 8);
  for (const std::uint32_t* i = whole; i < nonZero + count; ++i) add(*i, lastLanes);

  for (std::uint32_t k = 0; k < kLast; ++k) std::memcpy(out + first + 8 * k, &sums[k], sizeof sums[k]);
  std::memcpy(out + first + 8 * kLast, &sums[kLast], lastLanes * sizeof(float));
}

// Blocks of up to 64 outputs: eight registers of sums, or as few as the last block needs.
constexpr std::uint32_t kBlockOutputs = 64;

TAMRIK_X86_64_V3_CLONES
void applyInputMajor(const float* weights, const float* biases, std::uint32_t inputs,
                     std::uint32_t outputs, bool residual, bool relu, const float* in,
                     float* out) noexcept {
  std::copy(biases, biases + outputs, out);
  std::uint32_t nonZero[kChunkInputs];
  for (std::uint32_t begin = 0; begin < inputs; begin += kChunkInputs) {
    const std::uint32_t count = listNonZero(in, begin, std::min(inputs, begin + kChunkInputs), nonZero);
    for (std::uint32_t first = 0; first < outputs; first += kBlockOutputs) {
      const std::uint32_t lanes = std::min(kBlockOutputs, outputs - first);
      auto block = [&]<std::uint32_t Vectors>() {
        accumulateBlock<Vectors>(weights, inputs, outputs, first, lanes, nonZero, count, in, out);
      };
      switch ((lanes + 7) / 8) {
        case 1: block.operator()<1>(); break;
        case 2: block.operator()<2>(); break;
        case 3: block.operator()<3>(); break;
        case 4: block.operator()<4>(); break;
        case 5: block.operator()<5>(); break;
        case 6: block.operator()<6>(); break;
        case 7: block.operator()<7>(); break;
        default: block.operator()<8>(); break;
      }
    }
  }
  if (residual) {
    for (std::uint32_t o = 0; o < outputs; ++o) out[o] = out[o] + in[o];
  }
  if (relu) {
    // A select rather than a branch or a maximum: it keeps -0 and NaN as they are.
    for (std::uint32_t o = 0; o < outputs; ++o) out[o] = out[o] < 0.0f ? 0.0f : out[o];
  }
}

}  // namespace

Layer::Layer(std::uint32_t inputs, std::uint32_t outputs, std::vector<float> weights,
             std::vector<float> biases, Activation activation, bool residual, bool inputMajor)
    : inputs_(inputs),
      outputs_(outputs),
      weights_(std::move(weights)),
      biases_(std::move(biases)),
      activation_(activation),
      residual_(residual),
      inputMajor_(inputMajor) {
  auto isWidth = [](std::uint32_t width) { return width >= 1 && width <= kMaxLayerWidth; };
  if (!isWidth(inputs) || !isWidth(outputs)) {
    throw ModelFormatException("layer dims must be 1 to " + num(kMaxLayerWidth) + ", got " + num(inputs) +
                               " -> " + num(outputs));
  }
  const std::uint64_t expectedWeights = std::uint64_t{inputs} * outputs;
  if (weights_.size() != expectedWeights) {
    throw ModelFormatException("layer expects " + num(expectedWeights) + " weights, got " +
                               num(weights_.size()));
  }
  if (biases_.size() != outputs) {
    throw ModelFormatException("layer expects " + num(outputs) + " biases, got " +
                               num(biases_.size()));
  }
  if (residual && inputs != outputs) {
    throw ModelFormatException("residual layer needs matching dims, got " + num(inputs) + " -> " +
                               num(outputs));
  }
  // A not-a-number or infinite parameter makes every output it reaches meaningless.
  if (const std::size_t k = firstNotFinite(weights_); k < weights_.size()) {
    throw ModelFormatException("layer weight " + num(k) + " is not finite");
  }
  if (const std::size_t k = firstNotFinite(biases_); k < biases_.size()) {
    throw ModelFormatException("layer bias " + num(k) + " is not finite");
  }
}

void Layer::apply(const float* in, float* out) const noexcept {
  const bool relu = activation_ == Activation::relu;
  if (inputMajor_) {
    applyInputMajor(weights_.data(), biases_.data(), inputs_, outputs_, residual_, relu, in, out);
  } else {
    applyOutputMajor(weights_.data(), biases_.data(), inputs_, outputs_, residual_, relu, in, out);
  }
}

Net::Net(std::vector<Layer> layers) : layers_(std::move(layers)) {
  if (layers_.empty()) throw ModelFormatException("net has no layers");
  std::uint32_t width = layers_.front().inputs();
  for (std::size_t j = 1; j < layers_.size(); ++j) {
    if (layers_[j].inputs() != layers_[j - 1].outputs()) {
      throw ModelFormatException("layer " + num(j) + " input " + num(layers_[j].inputs()) +
                                 " does not match layer " + num(j - 1) + " output " +
                                 num(layers_[j - 1].outputs()));
    }
  }
  // Later layers' inputs equal the preceding outputs, so the first input width and all output
  // widths cover every vector in the chain. For 241 → 16 → 27 both scratch vectors get 241 floats.
  for (const Layer& layer : layers_) width = std::max(width, layer.outputs());
  scratchA_.assign(width, 0.0f);
  scratchB_.assign(width, 0.0f);
}

void Net::forward(std::span<const float> input, std::span<float> output) noexcept {
  // The first layer reads the input where it is; the others read the scratch the last one wrote.
  const float* in = input.data();
  float* out = scratchA_.data();
  float* spare = scratchB_.data();
  for (const Layer& layer : layers_) {
    layer.apply(in, out);
    in = out;
    std::swap(out, spare);
  }
  std::copy_n(in, outputs(), output.data());
}

Net parseNet(std::span<const std::uint8_t> bytes) {
  // 1. The header, field by field.
  if (bytes.size() < kHeaderBytes) throw ModelFormatException("model file is too short to be a net");
  if (readU32(bytes, 0) != kMagic) throw ModelFormatException("not a TNN1 model file");
  const std::uint32_t version = readU32(bytes, 4);
  if (version != kFormatVersion) {
    throw ModelFormatException("model format " + num(version) + ", expected " + num(kFormatVersion));
  }
  const std::uint32_t schema = readU32(bytes, 8);
  if (schema != kFeatureSchema) {
    throw ModelFormatException("model was trained against feature schema " + num(schema) +
                               ", but this build encodes schema " + num(kFeatureSchema));
  }
  // The reserved word at offset 12 is skipped without a check.
  const std::uint32_t layerCount = readU32(bytes, 16);
  if (layerCount == 0 || layerCount > kMaxLayers) {
    throw ModelFormatException("implausible layer count " + num(layerCount));
  }

  // 2. The layer records, each checked as it is read.
  std::vector<Layer> layers;
  layers.reserve(layerCount);
  std::size_t cursor = kHeaderBytes;
  for (std::uint32_t j = 0; j < layerCount; ++j) {
    // The subtraction cannot wrap: the header check and each body check keep `cursor` within the
    // file size.
    if (bytes.size() - cursor < kLayerHeaderBytes) {
      throw ModelFormatException("model truncated in the header of layer " + num(j));
    }
    const std::uint32_t inputs = readU32(bytes, cursor);
    const std::uint32_t outputs = readU32(bytes, cursor + 4);
    const std::uint32_t code = readU32(bytes, cursor + 8);
    const std::uint32_t flags = readU32(bytes, cursor + 12);
    if (code > 1) throw ModelFormatException("unknown activation code " + num(code));
    // (2^32 - 1)^2 + (2^32 - 1) still fits 64 bits; comparing against the floats left avoids the
    // multiplication by 4 that could wrap around.
    const std::uint64_t weightCount = std::uint64_t{inputs} * outputs;
    const std::uint64_t floatCount = weightCount + outputs;
    const std::size_t bodyStart = cursor + kLayerHeaderBytes;
    // A 3 → 2 layer needs 6 + 2 = 8 floats. With 31 bytes left the division gives 7, so the record
    // is refused before anything is allocated for it.
    if (floatCount > (bytes.size() - bodyStart) / 4) {
      throw ModelFormatException("model truncated in the body of layer " + num(j));
    }
    std::vector<float> weights = readFloats(bytes, bodyStart, weightCount);
    std::vector<float> biases = readFloats(bytes, bodyStart + 4 * weightCount, outputs);
    // The cast is valid because codes above 1 were refused earlier. The Layer constructor runs
    // here, so a residual mismatch is reported before the next record is read. Flag bits above the
    // lowest two are ignored.
    layers.emplace_back(inputs, outputs, std::move(weights), std::move(biases),
                        static_cast<Activation>(code), (flags & 1u) != 0, (flags & 2u) != 0);
    cursor = bodyStart + 4 * floatCount;
  }

  // 3. The chain and the scratch vectors.
  return Net(std::move(layers));
}

// Weights go out in the order they are stored, so the input-major flag must be written with them
// for the reader to interpret them correctly.
std::vector<std::uint8_t> serializeNet(const Net& net) {
  std::vector<std::uint8_t> bytes;
  auto put = [&bytes](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  put(kMagic);
  put(kFormatVersion);
  put(kFeatureSchema);
  put(0);
  put(static_cast<std::uint32_t>(net.layers().size()));
  for (const Layer& layer : net.layers()) {
    put(layer.inputs());
    put(layer.outputs());
    put(static_cast<std::uint32_t>(layer.activation()));
    put((layer.residual() ? 1u : 0u) | (layer.inputMajor() ? 2u : 0u));
    for (float weight : layer.weights()) put(std::bit_cast<std::uint32_t>(weight));
    for (float bias : layer.biases()) put(std::bit_cast<std::uint32_t>(bias));
  }
  return bytes;
}

}  // namespace tamrik::players
