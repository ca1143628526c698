/*
 * Plays a computer match to its end within a single call. Fresh and resumed matches both go
 * through playToTheEnd, which hands the runner bare pointers to the seats, so the ComputerSeats
 * must outlive that call. One seed feeds both the seats and the deal generator; a resumed match
 * takes it, like the rules, from the saved state.
 */
#include "tools/cli/computer_match.h"

#include <memory>

#include "base/errors.h"
#include "core/match_runner.h"
#include "tools/cli/cli_args.h"

namespace tamrik::cli {

TableRules parseRules(const std::string& text) {
  const Json object = parseJson(text, /*allowExceptions=*/false);
  // A discarded value is not an object either, so this test has to come first; otherwise broken
  // JSON would be reported as JSON of the wrong kind.
  if (object.is_discarded()) throw UsageError("--rules is not JSON: " + excerpt(text));
  if (!object.is_object()) throw UsageError("--rules takes a JSON object: " + excerpt(text));
  try {
    return TableRules::fromJson(object);
  } catch (const FormatError& error) {
    // Rethrown as UsageError, the type main catches to print the message with the usage text.
    throw UsageError(std::string("--rules: ") + error.what());
  }
}

ComputerSeats makeSeats(const SeatKinds& seats, std::int64_t seed, const SeatMaker& seatMaker) {
  ComputerSeats controllers;
  for (int seat = 0; seat < 3; ++seat) {
    // An empty std::function tests false, which selects the built-in seats. All three seats get
    // the same match seed.
    controllers[seat] = seatMaker ? seatMaker(seats[seat], seed) : makeComputerSeat(seats[seat].difficulty, seed);
  }
  return controllers;
}

namespace {

// The match of `seats` from `start` (a new match without one) to its end, `replay` replayed first.
ResumedMatch playToTheEnd(const ComputerSeats& seats, std::int64_t seed, const TableRules& rules,
                          std::optional<MatchState> start, std::deque<Decision> replay, MatchObserver& observer) {
  MatchRunner runner({seats[0].get(), seats[1].get(), seats[2].get()}, observer, {}, std::move(replay),
                     std::move(start), DealRng(seed), rules, seed);
  Task<MatchResult> match = runner.run();
  // Computer seats and these observers answer at once, so the match has run to its end here.
  if (!match.isReady()) throw StateError("a computer match waited for something");
  return ResumedMatch{match.result(), runner.replayStop()};
}

}  // namespace

MatchResult playComputerMatch(const ComputerSeats& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer) {
  return playToTheEnd(seats, seed, rules, std::nullopt, {}, observer).result;
}

MatchResult playComputerMatch(const SeatKinds& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer, const SeatMaker& seatMaker) {
  // The temporary seats live until the end of this full expression, and so past the whole match.
  return playComputerMatch(makeSeats(seats, seed, seatMaker), seed, rules, observer);
}

ResumedMatch resumeComputerMatch(const SeatKinds& seats, const MatchState& start,
                                 const std::vector<Decision>& decisions, MatchObserver& observer,
                                 const SeatMaker& seatMaker) {
  return playToTheEnd(makeSeats(seats, start.seed, seatMaker), start.seed, start.rules, start,
                      std::deque<Decision>(decisions.begin(), decisions.end()), observer);
}

}  // namespace tamrik::cli
