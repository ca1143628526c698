// One self-play match: its seats, drawn from the match seed, and the training rows it leaves.
//
// Without models every seat is a rule-based player (hard, or normal one time in four) that takes or
// refuses the widow at random and puts back either its own choice or three random cards, one time in
// two. With models a match has three Master seats seven times in ten, one rule-based seat (hard or
// normal, evenly) two times in ten and two one time in ten; every seat then decides the widow by a
// coin toss one time in eight and puts back three random cards one time in four, so that the hand net
// keeps seeing decisions the Master would not make.
//
// Master seats search with the default configuration on a clock that never moves, so every searched
// play values all 32 worlds whatever the machine's load, and a match's rows depend on its seed alone.
// Play rows are the Master seats' choices (any seat's without models), one play in four that had a
// choice; world rows are every position and view that the play search asks its world net about.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "players/nn/model_set.h"
#include "tools/train/selfplay_rows.h"

namespace tamrik::train {

// How often a seat's round decision is random: one time in `...OneIn`.
struct Exploration {
  std::uint32_t randomWidowOneIn;
  std::uint32_t randomPutBackOneIn;
};

inline constexpr Exploration kRuleMatchExploration{1, 2};
inline constexpr Exploration kMasterMatchExploration{8, 4};

// Plays self-play matches on one thread. Holds the nets the Master seats play with, parsed once.
class SelfPlayer {
 public:
  // `models`: the files play.bin, world.bin and hand.bin for Master seats, or nothing for rule-based
  // matches only. Fails with ModelFormatException when the files do not make a model set.
  explicit SelfPlayer(const std::optional<std::array<players::ModelBytes, 3>>& models);
  SelfPlayer(const SelfPlayer&) = delete;
  SelfPlayer& operator=(const SelfPlayer&) = delete;

  // The rows of the match with this seed, in the order of its rounds.
  RowBatch play(std::int64_t seed);

 private:
  const bool mastersPlay_;
  players::ModelSet models_;
  players::MasterSearch labels_;
};

}  // namespace tamrik::train
