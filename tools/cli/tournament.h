// Many computer matches on several threads, summed up per player (a seat text such as "hard" or
// "master:/tmp/gen2"). The figures but the times depend only on the plan, never on the number of
// threads: each match is played alone and the sums are whole counts, so the order in which matches
// finish cannot change them. Memory does not grow with the matches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/json.h"
#include "tools/cli/computer_match.h"
#include "tools/cli/decision_times.h"

namespace tamrik::cli {

struct TournamentPlan {
  SeatKinds seats{};
  int matches = 1;        // seeds firstSeed, firstSeed + 1, ...
  std::int64_t firstSeed = 0;
  bool rotate = false;    // every seed in every seating of seatingsOf(seats, true)
  int threads = 1;
  TableRules rules;
};

// The seatings each seed is played in: `seats` alone; with `rotate` the distinct ones among the three
// rotations of `seats` and then the three of its mirror (c, b, a), in that order, the rotation by k
// giving seat i to seats[(i + k) % 3]. So every player holds every seat equally often and sits before
// and after each other player equally often: 1, 3 or 6 seatings for 1, 2 or 3 distinct players.
std::vector<SeatKinds> seatingsOf(const SeatKinds& seats, bool rotate);

// The sums for one player over every seat it held in every match.
struct PlayerStats {
  SeatKind player;
  int matches = 0;  // seats held, one per match and seat
  int goats = 0;
  std::int64_t finalMarks = 0;
  std::int64_t rounds = 0;
  std::int64_t widowDecisions = 0;
  std::int64_t widowsTaken = 0;
  std::int64_t soloRounds = 0;
  std::int64_t soloRoundsWon = 0;  // 61 points or more as soloist
  DecisionTimes times;             // each widow, put-back and card decision

  friend bool operator==(const PlayerStats&, const PlayerStats&) = default;
};

struct Interval {
  double low = 0;
  double high = 0;
};

// The 95% Wilson score interval of `hits` out of `trials`. REQUIRES: trials > 0.
Interval wilsonInterval(int hits, int trials);

// Plays every match of the plan and returns the sums per distinct player at the table, in the order
// easy, normal, hard, master, oracle, players of one kind by their text. `progress` is called now and
// then from the calling thread with the matches done and the total.
std::vector<PlayerStats> playTournament(const TournamentPlan& plan, const SeatMaker& seatMaker,
                                        const std::function<void(int done, int total)>& progress = {});

// {"matches":…,"firstSeed":…,"rotate":…,"difficulties":[{"player":"master:/tmp/gen2",
// "difficulty":"master","matches":…,"goatRate":…,"goatRateLow":…,"goatRateHigh":…,"meanMarks":…,
// "meanRounds":…,"widowTakeRate":…,"soloWinRate":…,"meanDecisionMs":…,"p99DecisionMs":…}]}, one entry
// per player; a rate without any case is null.
Json tournamentJson(const TournamentPlan& plan, const std::vector<PlayerStats>& stats);

// The same figures as a table for the terminal.
std::string tournamentTable(const TournamentPlan& plan, const std::vector<PlayerStats>& stats);

}  // namespace tamrik::cli
