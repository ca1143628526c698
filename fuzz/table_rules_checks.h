// What the fuzz targets that read TableRules hold every outcome to: a refusal carries one of the
// reader's fixed messages, and an accepted value deals 7, 7, 7 and 3 and keeps every threshold and mark
// count in its range. Written out here apart from the reader so that a change there shows up as a
// finding.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/table_rules.h"
#include "fuzz/checks.h"

namespace tamrik::fuzzing {

inline bool isRulesMessage(std::string_view message) {
  static constexpr std::string_view kFixed[] = {
      "cardsPerHand is not an integer",
      "widowSize is not an integer",
      "drawBand is not an integer",
      "lowPenaltyMax is not an integer",
      "midPenaltyMax is not an integer",
      "lowPenaltyMarks is not an integer",
      "midPenaltyMarks is not an integer",
      "sweepPoints is not an integer",
      "goatMarks is not an integer",
      "mustBeat is not a bool",
      "mustTrumpWhenVoid is not a bool",
      "hands and widow do not add up to 24 cards",
      "a match nobody can lose is not a match",
      "this game deals 7 cards to each hand and 3 to the widow",
      "drawBand is not an integer from -1000 to 1000",
      "lowPenaltyMax is not an integer from -1000 to 1000",
      "midPenaltyMax is not an integer from -1000 to 1000",
      "lowPenaltyMarks is not an integer from -1000 to 1000",
      "midPenaltyMarks is not an integer from -1000 to 1000",
      "sweepPoints is not an integer from -1000 to 1000",
      "goatMarks is not an integer from 1 to 1000",
  };
  for (std::string_view known : kFixed) {
    if (message == known) return true;
  }
  return false;
}

inline bool withinRange(int value, int low, int high) { return value >= low && value <= high; }

inline void checkAcceptedRules(const TableRules& rules) {
  check(rules.cardsPerHand == 7 && rules.widowSize == 3);
  for (int value : {rules.drawBand, rules.lowPenaltyMax, rules.midPenaltyMax, rules.lowPenaltyMarks,
                    rules.midPenaltyMarks, rules.sweepPoints}) {
    check(withinRange(value, -1000, 1000));
  }
  check(withinRange(rules.goatMarks, 1, 1000));
  // The JSON form reads back as the same value.
  const Json written = rules.toJson();
  check(written.size() == 11);
  check(TableRules::fromJson(written) == rules);
}

}  // namespace tamrik::fuzzing
