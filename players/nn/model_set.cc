#include "players/nn/model_set.h"

#include <string>
#include <utility>

namespace tamrik::players {
namespace {

// Parses one role's file and checks its widths, inputs before outputs.
Net parseRole(std::span<const std::uint8_t> bytes, const char* role, std::uint32_t inputs,
              std::uint32_t outputs) {
  Net net = parseNet(bytes);
  if (net.inputs() != inputs) {
    throw ModelFormatException(std::string(role) + " net takes " + std::to_string(net.inputs()) +
                               " inputs, but the encoder produces " + std::to_string(inputs));
  }
  if (net.outputs() != outputs) {
    throw ModelFormatException(std::string(role) + " net has " + std::to_string(net.outputs()) +
                               " outputs, expected " + std::to_string(outputs));
  }
  return net;
}

}  // namespace

EvaluatedNet::EvaluatedNet(Net net) : net_(std::move(net)), output_(net_.outputs(), 0.0f) {}

std::span<const float> EvaluatedNet::evaluate(std::span<const float> input) noexcept {
  net_.forward(input, output_);
  return output_;
}

// Members are initialised in declaration order, which is the checking order play, world, hand.
ModelSet::ModelSet(std::span<const std::uint8_t> play, std::span<const std::uint8_t> world,
                   std::span<const std::uint8_t> hand)
    : play_(parseRole(play, "play", kPlayInputs, kPlayOutputs)),
      world_(parseRole(world, "world", kWorldInputs, kWorldOutputs)),
      hand_(parseRole(hand, "hand", kHandInputs, kHandOutputs)) {}

}  // namespace tamrik::players
