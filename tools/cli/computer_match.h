// One match of three computer seats, played without a window, as a local match plays it: the deal
// from the match's own generator, each seat built for its kind with the match seed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/match_events.h"
#include "core/match_runner.h"
#include "players/ai_difficulty.h"
#include "players/bot_seat.h"
#include "tools/cli/seat_kind.h"

namespace tamrik::cli {

// Builds the seat of `kind` for a match with this seed.
using SeatMaker = std::function<std::unique_ptr<SeatController>(const SeatKind& kind, std::int64_t matchSeed)>;

using ComputerSeats = std::array<std::unique_ptr<SeatController>, 3>;

// The seats of a match, seat 0 first: by `seatMaker` when it is given, else by makeComputerSeat for
// the kind's difficulty (so master and oracle play as hard).
ComputerSeats makeSeats(const SeatKinds& seats, std::int64_t seed, const SeatMaker& seatMaker);

// The --rules text: a TableRules JSON object read strictly. A text that is not JSON or not an object
// fails with UsageError quoting a short excerpt of it; one the reader refuses, with the reader's
// message.
TableRules parseRules(const std::string& text);

// Plays the match to its end with these seats, reporting every step to `observer`.
MatchResult playComputerMatch(const ComputerSeats& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer);
// The same with the seats of makeSeats.
MatchResult playComputerMatch(const SeatKinds& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer, const SeatMaker& seatMaker);

struct ResumedMatch {
  MatchResult result;
  std::optional<ReplayStop> replayStop;  // where the replay ended early, if it did
};

// Plays a saved match on from the start of its round to its end: the round re-dealt from the seed,
// the decisions replayed as checked by the runner, the seats asked from where they end.
ResumedMatch resumeComputerMatch(const SeatKinds& seats, const MatchState& start,
                                 const std::vector<Decision>& decisions, MatchObserver& observer,
                                 const SeatMaker& seatMaker);

}  // namespace tamrik::cli
