// Many computer matches on several threads, summed up per difficulty. The figures depend only on the
// plan, never on the number of threads: each match is played alone and the sums are whole counts, so
// the order in which matches finish cannot change them. Memory does not grow with the matches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/json.h"
#include "tools/cli/computer_match.h"

namespace tamrik::cli {

struct TournamentPlan {
  SeatDifficulties seats{};
  int matches = 1;        // seeds firstSeed, firstSeed + 1, ...
  std::int64_t firstSeed = 0;
  bool rotate = false;    // every seed three times, the seats turned one place each time
  int threads = 1;
  TableRules rules;
};

// The sums for one difficulty over every seat it held in every match.
struct DifficultyStats {
  AiDifficulty difficulty = AiDifficulty::easy;
  int matches = 0;  // seats held, one per match and seat
  int goats = 0;
  std::int64_t finalMarks = 0;
  std::int64_t rounds = 0;
  std::int64_t widowDecisions = 0;
  std::int64_t widowsTaken = 0;
  std::int64_t soloRounds = 0;
  std::int64_t soloRoundsWon = 0;  // 61 points or more as soloist

  friend bool operator==(const DifficultyStats&, const DifficultyStats&) = default;
};

struct Interval {
  double low = 0;
  double high = 0;
};

// The 95% Wilson score interval of `hits` out of `trials`. REQUIRES: trials > 0.
Interval wilsonInterval(int hits, int trials);

// Plays every match of the plan and returns the sums per difficulty, in the order easy, normal, hard,
// master, for the difficulties that sit at the table. `progress` is called now and then from the
// calling thread with the matches done and the total.
std::vector<DifficultyStats> playTournament(const TournamentPlan& plan, const NeuralSeatFactory& neuralSeatFactory,
                                            const std::function<void(int done, int total)>& progress = {});

// {"matches":…,"firstSeed":…,"rotate":…,"difficulties":[{"difficulty":"easy","matches":…,"goatRate":…,
// "goatRateLow":…,"goatRateHigh":…,"meanMarks":…,"meanRounds":…,"widowTakeRate":…,"soloWinRate":…}]};
// a rate without any case is null.
Json tournamentJson(const TournamentPlan& plan, const std::vector<DifficultyStats>& stats);

// The same figures as a table for the terminal.
std::string tournamentTable(const TournamentPlan& plan, const std::vector<DifficultyStats>& stats);

}  // namespace tamrik::cli
