// Feeds arbitrary bytes to the model reader and runs what it accepts. A finding is a crash, a sanitizer
// report (a forward pass that reads or writes beyond its vectors among them), an exception other than
// ModelFormatException, a message outside the reader's set, an accepted net that breaks the reader's
// guarantees (widths 1 to kMaxLayerWidth, a chain, finite weights and biases, the same net when written
// and read again), or a forward pass that does not give the same outputs twice. The same bytes then
// go into each role of a ModelSet beside sound nets for the other two roles.
// Outputs may overflow to infinity with huge finite weights: that is no fault.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "fuzz/checks.h"
#include "players/nn/model_set.h"
#include "players/nn/net.h"
#include "players/nn/random_net.h"

namespace {

using tamrik::ModelFormatException;
using tamrik::players::Layer;
using tamrik::players::ModelBytes;
using tamrik::players::ModelSet;
using tamrik::players::Net;

using tamrik::fuzzing::check;

// The messages a file can bring about. The weight and bias counts, and a net without layers, cannot
// fail for a file (the reader sizes the vectors from the header and refuses a count of 0).
bool isReaderMessage(std::string_view message) {
  static constexpr std::string_view kExact[] = {"model file is too short to be a net", "not a TNN1 model file"};
  static constexpr std::string_view kPrefixes[] = {
      "model format ", "model was trained against feature schema ", "implausible layer count ",
      "model truncated in the header of layer ", "model truncated in the body of layer ",
      "unknown activation code ", "residual layer needs matching dims, got ", "layer dims must be 1 to 4096, got ",
      "layer weight ", "layer bias ",
  };
  for (std::string_view known : kExact) {
    if (message == known) return true;
  }
  if (message.starts_with("layer expects ")) return false;
  for (std::string_view prefix : kPrefixes) {
    if (message.starts_with(prefix)) return true;
  }
  // The chain: "layer J input X does not match layer J-1 output Y".
  return message.starts_with("layer ") && message.find(" does not match layer ") != std::string_view::npos;
}

bool isRoleMessage(std::string_view message) {
  for (std::string_view role : {"play net ", "world net ", "hand net "}) {
    if (message.starts_with(role)) {
      return message.find(" inputs, but the encoder produces ") != std::string_view::npos ||
             message.find(" outputs, expected ") != std::string_view::npos;
    }
  }
  return false;
}

bool sameBits(std::span<const float> a, std::span<const float> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

void checkAccepted(const Net& net, std::size_t fileSize) {
  const std::vector<Layer>& layers = net.layers();
  check(!layers.empty() && layers.size() <= 64);
  for (std::size_t j = 0; j < layers.size(); ++j) {
    const Layer& layer = layers[j];
    check(layer.inputs() >= 1 && layer.inputs() <= tamrik::players::kMaxLayerWidth);
    check(layer.outputs() >= 1 && layer.outputs() <= tamrik::players::kMaxLayerWidth);
    check(layer.weights().size() == std::size_t{layer.inputs()} * layer.outputs());
    check(layer.biases().size() == layer.outputs());
    check(!layer.residual() || layer.inputs() == layer.outputs());
    for (float value : layer.weights()) check(std::isfinite(value));
    for (float value : layer.biases()) check(std::isfinite(value));
    if (j > 0) check(layer.inputs() == layers[j - 1].outputs());
  }
  // Written again it is at most the file (the reader ignores trailing bytes and unknown flag bits)
  // and reads back as the same net.
  const ModelBytes written = tamrik::players::serializeNet(net);
  check(written.size() <= fileSize);
  const Net again = tamrik::players::parseNet(written);
  check(again.layers().size() == layers.size());
  for (std::size_t j = 0; j < layers.size(); ++j) {
    const Layer& a = layers[j];
    const Layer& b = again.layers()[j];
    check(a.inputs() == b.inputs() && a.outputs() == b.outputs() && a.activation() == b.activation() &&
          a.residual() == b.residual() && a.inputMajor() == b.inputMajor());
    check(sameBits(a.weights(), b.weights()) && sameBits(a.biases(), b.biases()));
  }
}

// Zeros, ones and a one-hot, each in a vector of exactly inputs() values and run twice.
void runForward(Net& net) {
  std::vector<std::vector<float>> inputs(3, std::vector<float>(net.inputs(), 0.0f));
  std::fill(inputs[1].begin(), inputs[1].end(), 1.0f);
  inputs[2][net.inputs() / 2] = 1.0f;
  for (const std::vector<float>& input : inputs) {
    std::vector<float> first(net.outputs()), second(net.outputs());
    net.forward(input, first);
    net.forward(input, second);
    check(sameBits(first, second));
  }
}

struct Role {
  std::uint32_t inputs;
  std::uint32_t outputs;
};

const ModelBytes& soundModel(int role) {
  static const ModelBytes models[3] = {
      tamrik::players::serializeNet(tamrik::players::randomNet({241, 4, 27}, 1, true)),
      tamrik::players::serializeNet(tamrik::players::randomNet({197, 4, 3}, 2, true)),
      tamrik::players::serializeNet(tamrik::players::randomNet({120, 4, 7}, 3, true)),
  };
  return models[role];
}

// The bytes in role `role` of a set: built exactly when they make a net of the role's widths, and then
// evaluated; else failed with the reader's own message or the role's.
void checkRole(std::span<const std::uint8_t> bytes, int role, const std::optional<Net>& net,
               const std::string& readerMessage) {
  static constexpr Role kRoles[3] = {{tamrik::players::kPlayInputs, tamrik::players::kPlayOutputs},
                                     {tamrik::players::kWorldInputs, tamrik::players::kWorldOutputs},
                                     {tamrik::players::kHandInputs, tamrik::players::kHandOutputs}};
  std::span<const std::uint8_t> files[3] = {soundModel(0), soundModel(1), soundModel(2)};
  files[role] = bytes;
  const bool fits = net && net->inputs() == kRoles[role].inputs && net->outputs() == kRoles[role].outputs;
  try {
    ModelSet models(files[0], files[1], files[2]);
    check(fits);
    tamrik::players::EvaluatedNet* evaluated[3] = {&models.play(), &models.world(), &models.hand()};
    std::vector<float> input(kRoles[role].inputs, 0.0f);
    input[0] = 1.0f;
    check(evaluated[role]->evaluate(input).size() == kRoles[role].outputs);
  } catch (const ModelFormatException& error) {
    check(!fits);
    check(net ? isRoleMessage(error.what()) : readerMessage == error.what());
  }
}

// Room for a one-layer play net (241 × 27 weights, 26 KiB) and a layer of the widest outputs (32 KiB);
// longer inputs reach no other check and only slow every run down. Run with -max_len=65536.
constexpr std::size_t kMaxInput = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  std::optional<Net> net;
  std::string readerMessage;
  try {
    net = tamrik::players::parseNet(bytes);
  } catch (const ModelFormatException& error) {
    readerMessage = error.what();
    check(isReaderMessage(readerMessage));
  }
  if (net) {
    checkAccepted(*net, size);
    runForward(*net);
  }
  for (int role = 0; role < 3; ++role) checkRole(bytes, role, net, readerMessage);
  return 0;
}
