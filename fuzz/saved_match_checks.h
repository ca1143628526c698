// What the fuzz targets that read a saved match hold an accepted record to: a round from 0, a 7/3
// deal, marks from 0 to below the goat bound, and a record that writes and reads back equal.
#pragma once

#include <optional>

#include "app/saved_match.h"
#include "fuzz/checks.h"

namespace tamrik::fuzzing {

inline void checkSavedMatch(const std::optional<SavedMatch>& saved) {
  if (!saved) return;
  const MatchState& state = saved->state;
  check(state.round >= 0);
  check(3 * state.rules.cardsPerHand + state.rules.widowSize == 24);
  for (int mark : state.marks) check(mark >= 0 && mark < state.rules.goatMarks);
  check(decodeSavedMatch(encodeSavedMatch(*saved)) == saved);
}

}  // namespace tamrik::fuzzing
