// AiDifficulty: the strength of the computer opponents, with the three attributes that pick their seat
// kind, and its text form (the member name) for settings and command lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamrik {

enum class AiDifficulty : std::uint8_t { easy, normal, hard, master };

inline constexpr std::array<AiDifficulty, 4> kAllDifficulties{AiDifficulty::easy, AiDifficulty::normal,
                                                               AiDifficulty::hard, AiDifficulty::master};
inline constexpr AiDifficulty kDefaultDifficulty = AiDifficulty::normal;

struct DifficultyTraits {
  int heuristicLevel = 0;      // the light player's level; only > 0 is ever tested
  bool fullHeuristic = false;  // the full rule-based player
  bool neural = false;         // the neural player, when its models are available
};

constexpr DifficultyTraits traitsOf(AiDifficulty difficulty) {
  constexpr std::array<DifficultyTraits, 4> kTraits{{
      {0, false, false},  // easy
      {1, false, false},  // normal
      {0, true, false},   // hard
      {0, true, true},    // master
  }};
  return kTraits[static_cast<int>(difficulty)];
}

// "easy", "normal", "hard", "master".
std::string_view difficultyName(AiDifficulty difficulty);
// The member with that exact name; absent for any other text.
std::optional<AiDifficulty> difficultyFromName(std::string_view name);

}  // namespace tamrik
