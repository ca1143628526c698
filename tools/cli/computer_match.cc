#include "tools/cli/computer_match.h"

#include <memory>

#include "base/errors.h"
#include "core/match_runner.h"
#include "tools/cli/cli_args.h"

namespace tamrik::cli {

SeatDifficulties parseSeats(const std::string& text) {
  SeatDifficulties seats{};
  std::size_t start = 0;
  for (int seat = 0; seat < 3; ++seat) {
    const std::size_t comma = text.find(',', start);
    const bool last = seat == 2;
    if (last != (comma == std::string::npos)) {
      throw UsageError("--seats takes three difficulties separated by commas, not '" + excerpt(text) + "'");
    }
    const std::string name = text.substr(start, last ? std::string::npos : comma - start);
    const std::optional<AiDifficulty> difficulty = difficultyFromName(name);
    if (!difficulty) {
      throw UsageError("--seats: unknown difficulty '" + excerpt(name) + "' (easy, normal, hard or master)");
    }
    seats[seat] = *difficulty;
    start = comma + 1;
  }
  return seats;
}

TableRules parseRules(const std::string& text) {
  const Json object = parseJson(text, /*allowExceptions=*/false);
  if (object.is_discarded()) throw UsageError("--rules is not JSON: " + excerpt(text));
  if (!object.is_object()) throw UsageError("--rules takes a JSON object: " + excerpt(text));
  try {
    return TableRules::fromJson(object);
  } catch (const FormatError& error) {
    throw UsageError(std::string("--rules: ") + error.what());
  }
}

namespace {

// The match of `seats` from `start` (a new match without one) to its end, `replay` replayed first.
ResumedMatch playToTheEnd(const SeatDifficulties& seats, std::int64_t seed, const TableRules& rules,
                          std::optional<MatchState> start, std::deque<Decision> replay, MatchObserver& observer,
                          const NeuralSeatFactory& neuralSeatFactory) {
  std::array<std::unique_ptr<SeatController>, 3> controllers;
  for (int seat = 0; seat < 3; ++seat) controllers[seat] = makeComputerSeat(seats[seat], seed, neuralSeatFactory);
  MatchRunner runner({controllers[0].get(), controllers[1].get(), controllers[2].get()}, observer, {},
                     std::move(replay), std::move(start), DealRng(seed), rules, seed);
  Task<MatchResult> match = runner.run();
  // Computer seats and these observers answer at once, so the match has run to its end here.
  if (!match.isReady()) throw StateError("a computer match waited for something");
  return ResumedMatch{match.result(), runner.replayStop()};
}

}  // namespace

MatchResult playComputerMatch(const SeatDifficulties& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer, const NeuralSeatFactory& neuralSeatFactory) {
  return playToTheEnd(seats, seed, rules, std::nullopt, {}, observer, neuralSeatFactory).result;
}

ResumedMatch resumeComputerMatch(const SeatDifficulties& seats, const MatchState& start,
                                 const std::vector<Decision>& decisions, MatchObserver& observer,
                                 const NeuralSeatFactory& neuralSeatFactory) {
  return playToTheEnd(seats, start.seed, start.rules, start, std::deque<Decision>(decisions.begin(), decisions.end()),
                      observer, neuralSeatFactory);
}

}  // namespace tamrik::cli
