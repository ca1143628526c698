// The three nets of the Master player, each with the output vector that every evaluation reuses.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "players/nn/net.h"

namespace tamrik::players {

// Input and output widths of the three nets (the encoders of feature schema 1).
inline constexpr std::uint32_t kPlayInputs = 241;
inline constexpr std::uint32_t kPlayOutputs = 27;
inline constexpr std::uint32_t kWorldInputs = 197;
inline constexpr std::uint32_t kWorldOutputs = 3;
inline constexpr std::uint32_t kHandInputs = 120;
inline constexpr std::uint32_t kHandOutputs = 7;

// A net with its reused output vector.
class EvaluatedNet {
 public:
  explicit EvaluatedNet(Net net);

  // Runs the net and returns its outputs; the view is overwritten by the next evaluation.
  // REQUIRES: input.size() >= the net's inputs.
  std::span<const float> evaluate(std::span<const float> input) noexcept;

  const Net& net() const noexcept { return net_; }

 private:
  Net net_;
  std::vector<float> output_;
};

using ModelBytes = std::vector<std::uint8_t>;

// The play net (241 → 27), the world net (197 → 3) and the hand net (120 → 7). One set per thread:
// evaluating changes the nets' scratch and output vectors.
class ModelSet {
 public:
  // Parses and checks the three files in the order play, world, hand; the first failure ends the
  // build with ModelFormatException (so a faulty world file leaves the hand file unread).
  ModelSet(std::span<const std::uint8_t> play, std::span<const std::uint8_t> world,
           std::span<const std::uint8_t> hand);

  EvaluatedNet& play() noexcept { return play_; }
  EvaluatedNet& world() noexcept { return world_; }
  EvaluatedNet& hand() noexcept { return hand_; }
  // Scratch for the hand net's outcome distribution over the six buckets.
  std::array<float, 6>& handDistribution() noexcept { return handDistribution_; }

 private:
  EvaluatedNet play_;
  EvaluatedNet world_;
  EvaluatedNet hand_;
  std::array<float, 6> handDistribution_{};
};

}  // namespace tamrik::players
