/*
 * Checks the TNN1 reader and writer and the arithmetic of the nets. The format tests assemble
 * files byte by byte, damage them in chosen places and compare the exception text from parseNet
 * with the expected message. The arithmetic tests run seeded layers and nets through Layer::apply
 * or Net::forward and compare the results with hand-computed values, with the other weight layout,
 * with a plain reference loop or with outputs stored by PyTorch. Input-major results must match
 * the plain loop bit for bit, whereas comparisons across layouts or with PyTorch allow a
 * tolerance. The generators are seeded, so a failing case comes back on each run.
 */
#include "players/nn/net.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "base/json.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte first: 0x544E4E31 becomes 31 4E 4E 54, which reads as "1NNT" in a text
// dump.
void putU32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Builds the 20-byte header with the reserved word at 0. The layer count is only a claim: no
// records are added, so header(1) alone is a file that ends where layer 0 should begin.
Bytes header(std::uint32_t layerCount, std::uint32_t version = 1, std::uint32_t schema = 1) {
  Bytes bytes;
  putU32(bytes, 0x544E4E31);
  putU32(bytes, version);
  putU32(bytes, schema);
  putU32(bytes, 0);
  putU32(bytes, layerCount);
  return bytes;
}

// A layer record with weights 0.5 and biases 0.25; `floats` overrides the number of floats written.
void appendLayer(Bytes& bytes, std::uint32_t inputs, std::uint32_t outputs, std::uint32_t code = 1,
                 std::uint32_t flags = 0, long long floats = -1) {
  putU32(bytes, inputs);
  putU32(bytes, outputs);
  putU32(bytes, code);
  putU32(bytes, flags);
  // A negative `floats` means a complete body: 3 inputs and 2 outputs give 3 × 2 + 2 = 8 floats.
  // The cast makes the product 64-bit. Records with huge dims must pass a small count, or the loop
  // would try to write billions of floats.
  const long long count = floats >= 0 ? floats : static_cast<long long>(inputs) * outputs + outputs;
  for (long long k = 0; k < count; ++k) putU32(bytes, std::bit_cast<std::uint32_t>(0.5f));
}

// Overwrites float `index` of the body of the first layer record (offset 36 on).
Bytes withFloat(Bytes bytes, std::size_t index, float value) {
  // The offset 36 is the 20-byte header plus the 16-byte record header. The index is not checked,
  // so the bytes must already reach that far. It may run on into later records, as long as the
  // caller counts the four header words of each as floats. Taking `bytes` by value leaves the
  // caller's file unchanged.
  const auto raw = std::bit_cast<std::uint32_t>(value);
  for (int k = 0; k < 4; ++k) bytes[36 + 4 * index + k] = static_cast<std::uint8_t>(raw >> (8 * k));
  return bytes;
}

// Returns the reader's message, or "(parsed)" when the file is accepted, so that a missing fault
// shows up as a plain text mismatch. Another exception type is not caught and fails the test.
std::string parseError(const Bytes& bytes) {
  try {
    parseNet(bytes);
  } catch (const ModelFormatException& error) {
    return error.what();
  }
  return "(parsed)";
}

// One row of the fault table: `name` is printed when the row fails, and `message` must equal the
// whole exception text.
struct FormatCase {
  const char* name;
  Bytes bytes;
  const char* message;
};

// Each entry is {inputs, outputs, activation code, flags}. `count` goes into the header
// independently of the number of entries, which lets a file promise more layers than it holds.
Bytes withLayers(std::uint32_t count, std::initializer_list<std::array<std::uint32_t, 4>> layers) {
  Bytes bytes = header(count);
  for (const auto& [inputs, outputs, code, flags] : layers) appendLayer(bytes, inputs, outputs, code, flags);
  return bytes;
}

// Several files hold more than one fault, so the expected message also fixes the order in which
// the checks run. Reordering the checks in the reader or in Layer's constructor can break these
// cases even if each fault is still found.
TEST(NetReader, ReportsEachFormatFaultWithItsMessage) {
  Bytes tooShort = header(1);
  tooShort.resize(19);
  Bytes textMagic = header(1);
  // The magic in reading order is the reverse of its little-endian bytes, so a file that starts
  // with the text "TNN1" must be refused.
  textMagic[0] = 'T', textMagic[1] = 'N', textMagic[2] = 'N', textMagic[3] = '1';
  Bytes unknownActivationTruncated = header(1);
  // Only 3 of the 10 × 10 + 10 = 110 floats are present, so the message shows that the activation
  // code is checked before the body length.
  appendLayer(unknownActivationTruncated, 10, 10, 2, 0, 3);
  Bytes bodyShortByOne = withLayers(1, {{3, 2, 1, 0}});
  bodyShortByOne.pop_back();
  Bytes secondHeaderTruncated = withLayers(2, {{3, 2, 1, 0}});
  // Adds just 4 of the 16 header bytes that layer 1 needs.
  putU32(secondHeaderTruncated, 2);
  Bytes wrappingSize = header(1);  // 2^30 × 4 weights: a 32-bit record size would wrap to 32 bytes
  // The 40 floats matter: a size wrapped to 32 bytes would fit in the 176 bytes of this record, so
  // only arithmetic that does not wrap reports the truncation.
  appendLayer(wrappingSize, 0x40000000u, 4, 0, 0, 40);
  Bytes hugeSize = header(1);
  // The real float count, (2^32 - 1) × 2^32, does not even fit a signed 64-bit integer, hence the
  // explicit 8. The expected message is the truncated body, not the dims, so the length is checked
  // before the width limit.
  appendLayer(hugeSize, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 8);
  Bytes badSecondLayer = withLayers(2, {{3, 2, 1, 0}, {2, 2, 7, 0}});
  Bytes noOutputsWidestInputs = header(1);  // no floats to hold, but scratch for 2^32 - 1 inputs
  appendLayer(noOutputsWidestInputs, 0xFFFFFFFFu, 0, 0, 0);
  // Counted in floats from offset 36, layer 0 has weights 0 to 5 and biases 6 and 7. Words 8 to 11
  // are the header of layer 1, so its weight 0 is at 12, written as 8 + 4 in the table.
  const Bytes twoLayers = withLayers(2, {{3, 2, 1, 0}, {2, 2, 0, 0}});
  const float inf = std::numeric_limits<float>::infinity();

  // The rows fix this order within a record: activation code, body length, dims, residual dims,
  // finiteness. The chain between layers is checked only after the layers themselves have passed,
  // and 64 is the largest layer count accepted.
  const FormatCase cases[] = {
      {"19 bytes", tooShort, "model file is too short to be a net"},
      {"header only", header(1), "model truncated in the header of layer 0"},
      {"text magic", textMagic, "not a TNN1 model file"},
      {"version 2", header(1, 2), "model format 2, expected 1"},
      {"schema 2", header(1, 1, 2),
       "model was trained against feature schema 2, but this build encodes schema 1"},
      {"no layers", header(0), "implausible layer count 0"},
      {"65 layers", header(65), "implausible layer count 65"},
      {"64 layers pass the count", header(64), "model truncated in the header of layer 0"},
      {"activation before body", unknownActivationTruncated, "unknown activation code 2"},
      {"body one byte short", bodyShortByOne, "model truncated in the body of layer 0"},
      {"record size that would wrap", wrappingSize, "model truncated in the body of layer 0"},
      {"huge I and O", hugeSize, "model truncated in the body of layer 0"},
      {"second header truncated", secondHeaderTruncated, "model truncated in the header of layer 1"},
      {"fault in the second layer", badSecondLayer, "unknown activation code 7"},
      {"residual with unequal dims", withLayers(1, {{64, 32, 1, 1}}),
       "residual layer needs matching dims, got 64 -> 32"},
      {"broken chain", withLayers(2, {{241, 64, 1, 2}, {32, 27, 0, 0}}),
       "layer 1 input 32 does not match layer 0 output 64"},
      {"layer faults before the chain", withLayers(2, {{241, 64, 1, 0}, {32, 30, 1, 1}}),
       "residual layer needs matching dims, got 32 -> 30"},
      {"no outputs", noOutputsWidestInputs, "layer dims must be 1 to 4096, got 4294967295 -> 0"},
      {"no inputs", withLayers(1, {{0, 3, 1, 0}}), "layer dims must be 1 to 4096, got 0 -> 3"},
      {"inputs beyond the widest", withLayers(1, {{4097, 1, 0, 0}}), "layer dims must be 1 to 4096, got 4097 -> 1"},
      {"outputs beyond the widest", withLayers(1, {{1, 4097, 0, 0}}), "layer dims must be 1 to 4096, got 1 -> 4097"},
      {"dims before residual", withLayers(1, {{0, 0, 0, 1}}), "layer dims must be 1 to 4096, got 0 -> 0"},
      {"a NaN weight", withFloat(twoLayers, 4, std::nanf("")), "layer weight 4 is not finite"},
      {"an infinite bias", withFloat(twoLayers, 7, inf), "layer bias 1 is not finite"},
      {"minus infinity in the second layer", withFloat(twoLayers, 8 + 4, -inf), "layer weight 0 is not finite"},
      {"residual before finiteness", withFloat(withLayers(1, {{3, 2, 1, 1}}), 0, inf),
       "residual layer needs matching dims, got 3 -> 2"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(parseError(c.bytes), c.message) << c.name;
}

// The limits refuse nothing a real net may hold: the widest layer, the largest and smallest floats.
TEST(NetReader, ReadsTheWidestLayersAndExtremeFiniteValues) {
  const float extremes[] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(), -0.0f};
  Bytes widestInputs = withLayers(1, {{4096, 1, 0, 0}});
  for (std::size_t k = 0; k < 4; ++k) widestInputs = withFloat(std::move(widestInputs), k, extremes[k]);
  const Net net = parseNet(widestInputs);
  EXPECT_EQ(net.inputs(), 4096u);
  for (std::size_t k = 0; k < 4; ++k) {
    // Bits are compared because -0.0f == 0.0f, so a lost sign would pass an ordinary comparison.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(net.layers()[0].weights()[k]), std::bit_cast<std::uint32_t>(extremes[k]));
  }
  EXPECT_EQ(parseNet(withLayers(1, {{1, 4096, 1, 0}})).outputs(), 4096u);
}

TEST(NetReader, LayerAndNetGuardTheirOwnSizes) {
  // Builds a 3 -> 2 layer directly, without the reader. The reader takes its float counts from the
  // dims, so wrong vector sizes can be tried only here.
  auto layerError = [](std::size_t weights, std::size_t biases, bool residual) -> std::string {
    try {
      Layer(3, 2, std::vector<float>(weights), std::vector<float>(biases), Activation::linear,
            residual, false);
    } catch (const ModelFormatException& error) {
      return error.what();
    }
    return "(built)";
  };
  EXPECT_EQ(layerError(5, 2, false), "layer expects 6 weights, got 5");
  EXPECT_EQ(layerError(6, 3, false), "layer expects 2 biases, got 3");
  // Weights, biases and dims are all wrong here; the weight count must be reported first.
  EXPECT_EQ(layerError(5, 3, true), "layer expects 6 weights, got 5");
  EXPECT_EQ(layerError(6, 2, true), "residual layer needs matching dims, got 3 -> 2");
  EXPECT_EQ(layerError(6, 2, false), "(built)");
  try {
    Net net({});
    ADD_FAILURE() << "built a net without layers";
  } catch (const ModelFormatException& error) {
    EXPECT_STREQ(error.what(), "net has no layers");
  }
}

TEST(NetReader, WritingAndReadingGiveTheSameNetAndTrailingBytesAreIgnored) {
  Net original = randomNet({9, 7, 4}, 5, true);
  Bytes bytes = serializeNet(original);
  Net read = parseNet(bytes);
  ASSERT_EQ(read.layers().size(), 2u);
  for (std::size_t j = 0; j < 2; ++j) {
    EXPECT_EQ(read.layers()[j].weights(), original.layers()[j].weights());
    EXPECT_EQ(read.layers()[j].biases(), original.layers()[j].biases());
    EXPECT_EQ(read.layers()[j].activation(), original.layers()[j].activation());
    EXPECT_TRUE(read.layers()[j].inputMajor());
  }
  // The nine extra bytes follow the last record and must change nothing.
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Net trailing = parseNet(bytes);
  // The zeros among the inputs exercise the skipping of zero inputs in the input-major pass. Both
  // nets do the same arithmetic on the same weights, so the outputs are compared exactly.
  std::vector<float> x{1, 0, -2, 0.5f, 0, 3, 0, 0, 1};
  std::vector<float> a(4), b(4);
  read.forward(x, a);
  trailing.forward(x, b);
  EXPECT_EQ(a, b);
}

Layer constantLayer(std::vector<float> biases, bool residual, bool inputMajor, Activation activation) {
  // The width has to be read before `biases` is moved into the layer.
  const auto width = static_cast<std::uint32_t>(biases.size());
  return Layer(width, width, std::vector<float>(width * width, 0.0f), std::move(biases), activation,
               residual, inputMajor);
}

// Output 1 shows the order of the steps: bias -1 plus input -2 gives -3, and relu then makes it 0.
// Relu before the residual addition would leave -2. These values are exact in single precision, so
// equality is sound.
TEST(NetForward, ZeroWeightsGiveTheBiasesAndResidualAddsTheInputs) {
  std::vector<float> x{1.5f, -2.0f, 0.0f};
  std::vector<float> out(3);
  for (bool inputMajor : {false, true}) {
    Net plain({constantLayer({0.25f, -1.0f, 3.0f}, false, inputMajor, Activation::linear)});
    plain.forward(x, out);
    EXPECT_EQ(out, (std::vector<float>{0.25f, -1.0f, 3.0f}));
    Net residual({constantLayer({0.25f, -1.0f, 3.0f}, true, inputMajor, Activation::linear)});
    residual.forward(x, out);
    EXPECT_EQ(out, (std::vector<float>{1.75f, -3.0f, 3.0f}));
    Net relu({constantLayer({0.25f, -1.0f, 3.0f}, true, inputMajor, Activation::relu)});
    relu.forward(x, out);
    EXPECT_EQ(out, (std::vector<float>{1.75f, 0.0f, 3.0f}));
  }
}

// The same layer in both weight layouts.
Layer transposed(const Layer& layer) {
  // Requires an output-major layer, because the source is read at o × I + i whatever its flag
  // says. With 3 inputs and 2 outputs, the weight from input 2 to output 0 moves from index 2 to
  // index 2 × 2 + 0 = 4.
  std::vector<float> weights(layer.weights().size());
  for (std::uint32_t o = 0; o < layer.outputs(); ++o) {
    for (std::uint32_t i = 0; i < layer.inputs(); ++i) {
      weights[i * layer.outputs() + o] = layer.weights()[o * layer.inputs() + i];
    }
  }
  return Layer(layer.inputs(), layer.outputs(), std::move(weights), layer.biases(), layer.activation(),
               layer.residual(), !layer.inputMajor());
}

TEST(NetForward, BothWeightLayoutsAgree) {
  Net outputMajor = randomNet({40, 24, 24, 6}, 11, false);
  std::vector<Layer> layers;
  for (const Layer& layer : outputMajor.layers()) layers.push_back(transposed(layer));
  Net inputMajor(std::move(layers));

  std::uint32_t state = 99;
  for (int round = 0; round < 20; ++round) {
    std::vector<float> x(40);
    for (float& v : x) {
      state = state * 1664525u + 1013904223u;
      // About a quarter of the inputs are exact zeros, the rest lie in -4 to 4 in steps of 0.004.
      // The cast to int comes before subtracting 1000, since unsigned arithmetic would wrap
      // instead of going negative. For example, 20000 % 2001 = 1991, which gives 991 / 250 =
      // 3.964.
      v = (state >> 30) == 0 ? 0.0f : static_cast<float>(static_cast<int>(state >> 16) % 2001 - 1000) / 250.0f;
    }
    std::vector<float> a(6), b(6);
    outputMajor.forward(x, a);
    inputMajor.forward(x, b);
    // The layouts round differently, one summing in double and the other in single precision, so
    // they agree only within a tolerance that grows with the output.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-4f * (1.0f + std::fabs(a[k]))) << round;
  }

  // All-zero input: both give relu of the first layer's biases, carried through the rest.
  Net firstOnlyOm({outputMajor.layers()[0]});
  Net firstOnlyIm({inputMajor.layers()[0]});
  std::vector<float> zeros(40, 0.0f), a(24), b(24);
  firstOnlyOm.forward(zeros, a);
  firstOnlyIm.forward(zeros, b);
  for (int k = 0; k < 24; ++k) {
    const float bias = outputMajor.layers()[0].biases()[k];
    EXPECT_EQ(a[k], bias > 0 ? bias : 0.0f);
    EXPECT_EQ(b[k], a[k]);
  }
}

// Test values: uniform in [-scale, scale), with exact zeros of either sign at `zeroRate`.
class Values {
 public:
  explicit Values(std::uint32_t seed) : state_(seed) {}

  float next(double zeroRate, float scale = 1.0f) {
    // Two numbers are drawn on each call, even when a zero is returned, so the zero rate does not
    // shift the values that follow.
    const std::uint32_t pick = bits();
    // The top 24 bits fit a float exactly. Divided by 2^23 they cover [0, 2), and subtracting 1
    // gives [-1, 1): 6291456 / 8388608 - 1 = -0.25.
    const float value = (static_cast<float>(bits() >> 8) / static_cast<float>(1u << 23) - 1.0f) * scale;
    // The low ten bits of `pick` decide whether to return a zero and bit 16 decides its sign. A
    // rate of 0.05 gives the threshold 51.2, so 52 of the 1024 remainders become zeros.
    if (static_cast<double>(pick % 1024) < zeroRate * 1024) return (pick >> 16 & 1) != 0 ? -0.0f : 0.0f;
    return value;
  }

 private:
  std::uint32_t bits() { return state_ = state_ * 1664525u + 1013904223u; }
  std::uint32_t state_;
};

// An input-major layer whose weights hold some zeros of either sign and whose biases hold many.
Layer testLayer(std::uint32_t inputs, std::uint32_t outputs, Activation activation, bool residual, Values& values) {
  // Weights are drawn before biases from the shared generator, so changing the order or the sizes
  // changes the values of later layers too.
  std::vector<float> weights(std::size_t{inputs} * outputs), biases(outputs);
  for (float& weight : weights) weight = values.next(0.05, 2.0f);
  for (float& bias : biases) bias = values.next(0.3);
  return Layer(inputs, outputs, std::move(weights), std::move(biases), activation, residual, true);
}

// The input-major pass written plainly: each output starts at its bias and adds the products of
// the non-zero inputs in increasing order, rounding to single precision after every addition;
// then the residual input and relu.
std::vector<float> plainInputMajor(const Layer& layer, const std::vector<float>& in) {
  std::vector<float> out(layer.biases());
  for (std::uint32_t i = 0; i < layer.inputs(); ++i) {
    // True for -0 as well. The skip shows in the bits: adding a +0 product to a bias of -0 would
    // turn it into +0.
    if (in[i] == 0.0f) continue;
    for (std::uint32_t o = 0; o < layer.outputs(); ++o) {
      // The product is rounded on its own before the addition. A fused multiply-add rounds once
      // and could differ in the last bit.
      const float product = layer.weights()[std::size_t{i} * layer.outputs() + o] * in[i];
      out[o] = out[o] + product;
    }
  }
  for (std::uint32_t o = 0; o < layer.outputs(); ++o) {
    if (layer.residual()) out[o] = out[o] + in[o];
    // The comparison is false for -0 and for NaN, so both pass through unchanged, and a faster
    // relu has to keep them too.
    if (layer.activation() == Activation::relu && out[o] < 0.0f) out[o] = 0.0f;
  }
  return out;
}

// Comparing bits tells -0 from +0 and lets equal NaN patterns match, neither of which float
// equality does.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
  return bits;
}

// Inputs as the layers meet them: all zeros (only the biases, -0 kept), one-hot-like sparse ones,
// relu-like ones (zeros or positive), dense ones, and tiny ones whose products are subnormal.
std::vector<std::vector<float>> testInputs(std::uint32_t width, Values& values) {
  std::vector<std::vector<float>> inputs(5, std::vector<float>(width));
  for (std::uint32_t k = 0; k < width; ++k) {
    inputs[0][k] = k % 2 == 0 ? 0.0f : -0.0f;
    inputs[1][k] = values.next(0.85);
    inputs[2][k] = std::fabs(values.next(0.5, 3.0f));
    inputs[3][k] = values.next(0.0, 3.0f);
    // The magnitudes stay at or below 1e-38, under the smallest normal float of about 1.18e-38, so
    // code that flushes subnormals to zero would be noticed.
    inputs[4][k] = values.next(0.3, 1e-38f);
  }
  return inputs;
}

// Every width of output blocks and their leftovers, inputs over more than one chunk, residual and
// relu and linear layers: the pass gives the plain loop's results bit for bit. Under
// ThreadSanitizer the nets' loops are built for any x86-64 only, so that build checks the other
// clone against the same loop.
TEST(NetForward, InputMajorPassRoundsExactlyLikeThePlainLoop) {
  struct Shape {
    std::uint32_t inputs;
    std::uint32_t outputs;
    bool residual;
  };
  std::vector<Shape> shapes;
  std::vector<std::uint32_t> outputWidths{75, 127, 128, 129, 256};
  for (std::uint32_t width = 1; width <= 70; ++width) outputWidths.push_back(width);
  for (std::uint32_t inputs : {1u, 3u, 40u, 197u, 300u}) {
    for (std::uint32_t outputs : outputWidths) shapes.push_back({inputs, outputs, false});
  }
  // Residual layers need equal inputs and outputs, so they get their own square shapes.
  for (std::uint32_t width = 1; width <= 70; ++width) shapes.push_back({width, width, true});
  shapes.push_back({256, 256, true});

  Values values(21);
  for (const Shape& shape : shapes) {
    for (Activation activation : {Activation::linear, Activation::relu}) {
      const Layer layer = testLayer(shape.inputs, shape.outputs, activation, shape.residual, values);
      const auto inputs = testInputs(shape.inputs, values);
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        std::vector<float> out(shape.outputs);
        layer.apply(inputs[k].data(), out.data());
        // Stops at the first mismatch, as one rounding difference would probably repeat over
        // thousands of the remaining combinations.
        ASSERT_EQ(bitsOf(out), bitsOf(plainInputMajor(layer, inputs[k])))
            << shape.inputs << " -> " << shape.outputs << (shape.residual ? " residual" : "")
            << (activation == Activation::relu ? " relu" : " linear") << ", input " << k;
      }
    }
  }
}

// A whole net of the shipped and the wider shapes is the plain loop layer after layer.
TEST(NetForward, InputMajorNetsChainThePlainLoop) {
  const std::vector<std::vector<std::uint32_t>> shapes{
      {197, 64, 32, 3}, {241, 64, 27}, {120, 64, 7}, {197, 256, 128, 3}, {241, 256, 128, 27}, {120, 128, 64, 7}};
  Values values(5);
  for (const auto& widths : shapes) {
    Net net = randomNet(widths, widths[1], true);
    // `x` is a copy because the loop below replaces it with each layer's output, until it holds
    // the result of the whole net.
    for (std::vector<float> x : testInputs(widths.front(), values)) {
      std::vector<float> out(net.outputs());
      net.forward(x, out);
      for (const Layer& layer : net.layers()) x = plainInputMajor(layer, x);
      EXPECT_EQ(bitsOf(out), bitsOf(x)) << widths.front() << " -> " << widths[1];
    }
  }
}

TEST(NetForward, ReluTurnsANotANumberSumToZeroOnlyInTheOutputMajorLayout) {
  const float nan = std::nanf("");
  // The constructor demands finite weights and biases but knows nothing of the inputs, so the NaN
  // enters through `x`. It does not compare equal to zero, so the input-major pass does not skip
  // it.
  Layer om(1, 1, {1.0f}, {0.0f}, Activation::relu, false, false);
  Net outputMajor({om});
  Net inputMajor({transposed(om)});
  std::vector<float> x{nan}, out(1);
  outputMajor.forward(x, out);
  EXPECT_EQ(out[0], 0.0f);
  inputMajor.forward(x, out);
  EXPECT_TRUE(std::isnan(out[0]));
}

// A file that cannot be opened yields no bytes instead of an error, so callers must notice the
// empty result.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixture was written by tools/train/torch_reference.py: nets built and evaluated by PyTorch.
TEST(NetForward, MatchesPyTorchOnTheReferenceNets) {
  const std::string dir = TAMRIK_NN_TESTDATA;
  const Bytes text = readFile(dir + "/reference.json");
  // Reports a missing fixture here, before the JSON parser fails on empty text.
  ASSERT_FALSE(text.empty());
  const Json reference = Json::parse(text.begin(), text.end());
  // A fixed count keeps an empty or shortened fixture from passing without comparing anything.
  ASSERT_EQ(reference["cases"].size(), 3u);
  for (const Json& c : reference["cases"]) {
    Net net = parseNet(readFile(dir + "/" + c["file"].get<std::string>()));
    ASSERT_EQ(c["inputs"].size(), c["outputs"].size());
    for (std::size_t k = 0; k < c["inputs"].size(); ++k) {
      const auto x = c["inputs"][k].get<std::vector<float>>();
      const auto expected = c["outputs"][k].get<std::vector<float>>();
      std::vector<float> out(net.outputs());
      ASSERT_EQ(out.size(), expected.size());
      net.forward(x, out);
      for (std::size_t o = 0; o < out.size(); ++o) {
        // The margin is relative for large outputs and absolute near zero: an expected 3 allows
        // 4e-5, an expected 0 allows 1e-5.
        EXPECT_NEAR(out[o], expected[o], 1e-5f * (1.0f + std::fabs(expected[o])))
            << c["file"] << " input " << k << " output " << o;
      }
    }
  }
}

}  // namespace
}  // namespace tamrik::players
