#include "tools/cli/tournament.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tamrik::cli {
namespace {

// What each seat did in one match, as the sums of one seat held once.
struct MatchOutcome {
  SeatDifficulties seats{};
  std::array<DifficultyStats, 3> perSeat{};
};

class OutcomeObserver final : public QuietObserver {
 public:
  explicit OutcomeObserver(MatchOutcome& outcome) : outcome_(outcome) {}

  Task<void> widowDecision(int seat, bool taken, int) override {
    ++outcome_.perSeat[seat].widowDecisions;
    if (taken) ++outcome_.perSeat[seat].widowsTaken;
    co_return;
  }
  Task<void> roundScored(RoundRecord record) override {
    DifficultyStats& soloist = outcome_.perSeat[record.soloistSeat];
    ++soloist.soloRounds;
    if (record.soloistPoints >= 61) ++soloist.soloRoundsWon;
    for (DifficultyStats& seat : outcome_.perSeat) ++seat.rounds;
    co_return;
  }

 private:
  MatchOutcome& outcome_;
};

MatchOutcome playOne(const TournamentPlan& plan, int index, const NeuralSeatFactory& neuralSeatFactory) {
  const int turns = plan.rotate ? 3 : 1;
  const std::int64_t seed = plan.firstSeed + index / turns;
  const int turn = index % turns;
  MatchOutcome outcome;
  for (int seat = 0; seat < 3; ++seat) outcome.seats[seat] = plan.seats[(seat + turn) % 3];
  OutcomeObserver observer(outcome);
  const MatchResult result = playComputerMatch(outcome.seats, seed, plan.rules, observer, neuralSeatFactory);
  for (int seat = 0; seat < 3; ++seat) {
    DifficultyStats& played = outcome.perSeat[seat];
    played.difficulty = outcome.seats[seat];
    played.matches = 1;
    played.goats = result.goat == seat;
    played.finalMarks = result.marks[seat];
  }
  return outcome;
}

void add(DifficultyStats& sums, const DifficultyStats& part) {
  sums.matches += part.matches;
  sums.goats += part.goats;
  sums.finalMarks += part.finalMarks;
  sums.rounds += part.rounds;
  sums.widowDecisions += part.widowDecisions;
  sums.widowsTaken += part.widowsTaken;
  sums.soloRounds += part.soloRounds;
  sums.soloRoundsWon += part.soloRoundsWon;
}

// Running sums per difficulty, indexed by the difficulty's number.
using Totals = std::array<DifficultyStats, kAllDifficulties.size()>;

void addMatch(Totals& totals, const MatchOutcome& outcome) {
  for (int seat = 0; seat < 3; ++seat) {
    add(totals[static_cast<std::size_t>(outcome.seats[seat])], outcome.perSeat[seat]);
  }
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

Interval wilsonInterval(int hits, int trials) {
  constexpr double z = 1.959963984540054;
  const double n = trials;
  const double p = hits / n;
  const double denominator = 1 + z * z / n;
  const double centre = (p + z * z / (2 * n)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<DifficultyStats> playTournament(const TournamentPlan& plan, const NeuralSeatFactory& neuralSeatFactory,
                                            const std::function<void(int done, int total)>& progress) {
  // Step 1. Play the matches on the threads, each thread adding its matches to its own totals. The
  // totals are counts, so the order in which matches finish cannot change them.
  const int total = plan.matches * (plan.rotate ? 3 : 1);
  const int threads = std::max(1, plan.threads);
  std::vector<Totals> totals(threads);
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&](Totals& sums) {
    for (int index = next++; index < total; index = next++) {
      try {
        addMatch(sums, playOne(plan, index, neuralSeatFactory));
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        next = total;
      }
      ++done;
    }
  };
  std::vector<std::thread> workers;
  for (Totals& sums : totals) workers.emplace_back(work, std::ref(sums));
  if (progress) {
    while (done < total) {
      progress(done, total);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    progress(total, total);
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);

  // Step 2. Add the threads' totals up, for the difficulties at the table.
  std::vector<DifficultyStats> stats;
  for (AiDifficulty difficulty : kAllDifficulties) {
    if (std::find(plan.seats.begin(), plan.seats.end(), difficulty) == plan.seats.end()) continue;
    DifficultyStats sums;
    sums.difficulty = difficulty;
    for (const Totals& part : totals) add(sums, part[static_cast<std::size_t>(difficulty)]);
    stats.push_back(sums);
  }
  return stats;
}

Json tournamentJson(const TournamentPlan& plan, const std::vector<DifficultyStats>& stats) {
  Json difficulties = Json::array();
  for (const DifficultyStats& s : stats) {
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
