/*
 * Plays a plan's matches on several threads and turns the outcomes into figures per difficulty.
 * Each thread takes the next free match index, and playOne derives seed and seating from the plan
 * and that index, runs the match with an OutcomeObserver counting its events and returns a
 * MatchOutcome. After the threads are joined, the outcomes are summed into DifficultyStats, which
 * tournamentJson and tournamentTable turn into rates and Wilson intervals. The seat factory is
 * shared, so it must accept calls from several threads.
 */
#include "tools/cli/tournament.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace tamrik::cli {
namespace {

// What one seat did in one match.
struct SeatOutcome {
  bool goat = false;
  int finalMarks = 0;
  int widowDecisions = 0;
  int widowsTaken = 0;
  int soloRounds = 0;
  int soloRoundsWon = 0;
};

// Holds the seating as played, after any turn, so that the sums can match each seat to its
// difficulty.
struct MatchOutcome {
  SeatDifficulties seats{};
  std::array<SeatOutcome, 3> seatOutcomes{};
  int rounds = 0;
};

// Counts into the caller's outcome while the match runs; goat and final marks are known only at
// its end and are filled in by playOne.
class OutcomeObserver final : public QuietObserver {
 public:
  explicit OutcomeObserver(MatchOutcome& outcome) : outcome_(outcome) {}

  Task<void> widowDecision(int seat, bool taken, int) override {
    ++outcome_.seatOutcomes[seat].widowDecisions;
    if (taken) ++outcome_.seatOutcomes[seat].widowsTaken;
    co_return;
  }
  Task<void> roundScored(RoundRecord record) override {
    SeatOutcome& soloist = outcome_.seatOutcomes[record.soloistSeat];
    ++soloist.soloRounds;
    if (record.soloistPoints >= 61) ++soloist.soloRoundsWon;
    ++outcome_.rounds;
    co_return;
  }

 private:
  MatchOutcome& outcome_;
};

// With rotation, three indices in a row share a seed and differ in the turn: index 7 gives
// firstSeed + 2 and turn 1, which puts plan seats 1, 2, 0 at places 0, 1, 2. Without it, the turn
// stays 0 and each index has its own seed.
MatchOutcome playOne(const TournamentPlan& plan, int index, const NeuralSeatFactory& neuralSeatFactory) {
  const int turns = plan.rotate ? 3 : 1;
  const std::int64_t seed = plan.firstSeed + index / turns;
  const int turn = index % turns;
  MatchOutcome outcome;
  for (int seat = 0; seat < 3; ++seat) outcome.seats[seat] = plan.seats[(seat + turn) % 3];
  OutcomeObserver observer(outcome);
  const MatchResult result = playComputerMatch(outcome.seats, seed, plan.rules, observer, neuralSeatFactory);
  for (int seat = 0; seat < 3; ++seat) {
    outcome.seatOutcomes[seat].finalMarks = result.marks[seat];
    // An empty goat equals no seat, so a match without one leaves all three false.
    outcome.seatOutcomes[seat].goat = result.goat == seat;
  }
  return outcome;
}

std::optional<double> rate(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return std::nullopt;
  return static_cast<double>(part) / static_cast<double>(whole);
}

Json orNull(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

std::string percent(std::optional<double> value) {
  if (!value) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", *value * 100);
  return text;
}

}  // namespace

// Worked example: 0 hits in 10 trials give a centre and a half-width of about 0.139 each, so the
// interval runs from 0 to about 0.278 instead of shrinking to a point at 0.
Interval wilsonInterval(int hits, int trials) {
  constexpr double z = 1.959963984540054;
  const double n = trials;
  const double p = hits / n;
  const double denominator = 1 + z * z / n;
  const double centre = (p + z * z / (2 * n)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
  // Rounding could carry a bound just past 0 or 1, hence the clamps.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<DifficultyStats> playTournament(const TournamentPlan& plan, const NeuralSeatFactory& neuralSeatFactory,
                                            const std::function<void(int done, int total)>& progress) {
  // Step 1. Play the matches on the threads, each into its own slot.
  const int total = plan.matches * (plan.rotate ? 3 : 1);
  // Sized before the threads start and not resized after, so each thread can write its own element
  // without a lock.
  std::vector<MatchOutcome> outcomes(total);
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    for (int index = next++; index < total; index = next++) {
      // An exception leaving a thread's function would end the program, so the first one is kept
      // in `failure`.
      try {
        outcomes[index] = playOne(plan, index, neuralSeatFactory);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        // Past the last index, so the threads start no further match.
        next = total;
      }
      ++done;
    }
  };
  std::vector<std::thread> workers;
  for (int thread = 0; thread < std::max(1, plan.threads); ++thread) workers.emplace_back(work);
  if (progress) {
    while (done < total) {
      progress(done, total);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    progress(total, total);
  }
  // The threads use this function's locals by reference, so they must end before it returns;
  // joining also makes their outcomes visible to the sums below.
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);

  // Step 2. Sum up in match order, per difficulty.
  std::vector<DifficultyStats> stats;
  for (AiDifficulty difficulty : kAllDifficulties) {
    if (std::find(plan.seats.begin(), plan.seats.end(), difficulty) == plan.seats.end()) continue;
    DifficultyStats sums;
    sums.difficulty = difficulty;
    for (const MatchOutcome& outcome : outcomes) {
      for (int seat = 0; seat < 3; ++seat) {
        // A difficulty that holds two seats is counted twice per match: 100 matches with two hard
        // seats give it 200 in `matches`, and each match's rounds are added twice as well.
        if (outcome.seats[seat] != difficulty) continue;
        const SeatOutcome& played = outcome.seatOutcomes[seat];
        ++sums.matches;
        sums.goats += played.goat;
        sums.finalMarks += played.finalMarks;
        sums.rounds += outcome.rounds;
        sums.widowDecisions += played.widowDecisions;
        sums.widowsTaken += played.widowsTaken;
        sums.soloRounds += played.soloRounds;
        sums.soloRoundsWon += played.soloRoundsWon;
      }
    }
    stats.push_back(sums);
  }
  return stats;
}

Json tournamentJson(const TournamentPlan& plan, const std::vector<DifficultyStats>& stats) {
  Json difficulties = Json::array();
  for (const DifficultyStats& s : stats) {
    // Needs s.matches above 0, which holds for the stats of a plan with at least one match.
    const Interval interval = wilsonInterval(s.goats, s.matches);
    difficulties.push_back(Json{{"difficulty", difficultyName(s.difficulty)},
                                {"matches", s.matches},
                                {"goatRate", orNull(rate(s.goats, s.matches))},
                                {"goatRateLow", interval.low},
                                {"goatRateHigh", interval.high},
                                {"meanMarks", orNull(rate(s.finalMarks, s.matches))},
                                {"meanRounds", orNull(rate(s.rounds, s.matches))},
                                {"widowTakeRate", orNull(rate(s.widowsTaken, s.widowDecisions))},
                                {"soloWinRate", orNull(rate(s.soloRoundsWon, s.soloRounds))}});
  }
  return Json{{"matches", plan.matches * (plan.rotate ? 3 : 1)},
              {"firstSeed", plan.firstSeed},
              {"rotate", plan.rotate},
              {"difficulties", difficulties}};
}

std::string tournamentTable(const TournamentPlan& plan, const std::vector<DifficultyStats>& stats) {
  char line[200];
  std::string table;
  std::snprintf(line, sizeof line, "%d seeds from %lld%s: %d matches\n", plan.matches,
                static_cast<long long>(plan.firstSeed), plan.rotate ? ", each with the seats turned three ways" : "",
                plan.matches * (plan.rotate ? 3 : 1));
  table += line;
  std::snprintf(line, sizeof line, "%-10s  %8s  %9s  %15s  %10s  %11s  %11s  %14s\n", "difficulty", "matches",
                "goat rate", "95% interval", "mean marks", "mean rounds", "takes widow", "61+ as soloist");
  table += line;
  for (const DifficultyStats& s : stats) {
    const Interval interval = wilsonInterval(s.goats, s.matches);
    // At most "100.0% - 100.0%", 15 characters, the width of its column.
    const std::string range = percent(interval.low) + " - " + percent(interval.high);
    std::snprintf(line, sizeof line, "%-10s  %8d  %9s  %15s  %10.2f  %11.2f  %11s  %14s\n",
                  std::string(difficultyName(s.difficulty)).c_str(), s.matches,
                  percent(rate(s.goats, s.matches)).c_str(), range.c_str(),
                  static_cast<double>(s.finalMarks) / s.matches, static_cast<double>(s.rounds) / s.matches,
                  percent(rate(s.widowsTaken, s.widowDecisions)).c_str(),
                  percent(rate(s.soloRoundsWon, s.soloRounds)).c_str());
    table += line;
  }
  return table;
}

}  // namespace tamrik::cli
