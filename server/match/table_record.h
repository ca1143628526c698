// TableRecord: everything a table's match follows from. The deals follow from the seed; every decision
// is in the log, with whether the computer made it; so replaying the log against the same seats
// rebuilds the match where it stands (rebuildTableMatch, table_match.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/match_events.h"
#include "core/table_rules.h"
#include "players/ai_difficulty.h"

namespace tamrik::server {

struct SeatRecord {
  std::string name;
  bool human = false;  // played by a client at the start
  // The decision (counted over the whole match, from 0) from which the computer plays this human's
  // seat for good, since its player left; absent while the player keeps the seat.
  std::optional<int> computerFrom;

  friend bool operator==(const SeatRecord&, const SeatRecord&) = default;
};

struct LoggedDecision {
  Decision decision;
  // Made by the computer: a computer seat, or a human's seat played for (left, away past the grace, or
  // no answer within the limit).
  bool byComputer = false;

  friend bool operator==(const LoggedDecision&, const LoggedDecision&) = default;
};

struct TableRecord {
  TableRules rules;
  AiDifficulty computers = AiDifficulty::normal;
  std::int64_t seed = 0;
  std::string salt;  // the wire text: 32 lower-case hex digits
  std::array<SeatRecord, 3> seats;
  std::vector<std::vector<LoggedDecision>> rounds;  // every decision of every round dealt, in order

  // The number of decisions taken in the whole match.
  int decisionCount() const;

  friend bool operator==(const TableRecord&, const TableRecord&) = default;
};

}  // namespace tamrik::server
