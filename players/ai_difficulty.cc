/*
 * Turns a difficulty into its name and back through one table, comparing names exactly.
 */
#include "players/ai_difficulty.h"

namespace tamrik {
namespace {

// Indexed by enumerator value, so the order must match AiDifficulty.
constexpr std::array<std::string_view, 4> kNames{"easy", "normal", "hard", "master"};

}  // namespace

std::string_view difficultyName(AiDifficulty difficulty) { return kNames[static_cast<int>(difficulty)]; }

std::optional<AiDifficulty> difficultyFromName(std::string_view name) {
  for (AiDifficulty difficulty : kAllDifficulties) {
    if (difficultyName(difficulty) == name) return difficulty;
  }
  return std::nullopt;
}

}  // namespace tamrik
