// How a table was opened: its rules, the strength of its computer seats, and how players came to it.
#pragma once

#include <cstdint>

#include "core/table_rules.h"
#include "players/ai_difficulty.h"

namespace tamrik::server {

inline constexpr int kSeatCount = 3;

// How players came to a table: by its code, or by asking to be seated with whoever is waiting.
enum class TableKind : std::uint8_t { byCode, quickMatch };

struct TableSettings {
  TableRules rules;
  AiDifficulty computers = kDefaultDifficulty;
  TableKind kind = TableKind::byCode;

  friend bool operator==(const TableSettings&, const TableSettings&) = default;
};

}  // namespace tamrik::server
