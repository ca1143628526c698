// One match of three computer seats, played without a window, as a local match plays it: the deal
// from the match's own generator, each seat built for its difficulty with the match seed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/match_events.h"
#include "core/match_runner.h"
#include "players/ai_difficulty.h"
#include "players/bot_seat.h"

namespace tamrik::cli {

using SeatDifficulties = std::array<AiDifficulty, 3>;

// "easy,normal,hard": exactly three difficulty names. Fails with UsageError otherwise.
SeatDifficulties parseSeats(const std::string& text);

// The --rules text: a TableRules JSON object read strictly. A text that is not JSON or not an object
// fails with UsageError quoting a short excerpt of it; one the reader refuses, with the reader's
// message.
TableRules parseRules(const std::string& text);

// Plays the match to its end, reporting every step to `observer`. Seats with a neural difficulty are
// built by `neuralSeatFactory` when it is given, and play as hard otherwise.
MatchResult playComputerMatch(const SeatDifficulties& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer, const NeuralSeatFactory& neuralSeatFactory);

struct ResumedMatch {
  MatchResult result;
  std::optional<ReplayStop> replayStop;  // where the replay ended early, if it did
};

// Plays a saved match on from the start of its round to its end: the round re-dealt from the seed,
// the decisions replayed as checked by the runner, the seats asked from where they end.
ResumedMatch resumeComputerMatch(const SeatDifficulties& seats, const MatchState& start,
                                 const std::vector<Decision>& decisions, MatchObserver& observer,
                                 const NeuralSeatFactory& neuralSeatFactory);

}  // namespace tamrik::cli
