/*
 * Plays the matches of a plan on worker threads and reports the sums as JSON or as a table. A
 * worker draws a match index from a shared counter, derives the seating and the seed from it, and
 * plays the match with seats that time their decisions and an observer that counts widows and
 * rounds. The outcome goes into the worker's own row for each player, so the sums need no lock;
 * the rows are added up once the workers are joined. Both reports work out the number of seatings
 * from the plan again, so they need the same plan that was played.
 */
#include "tools/cli/tournament.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tamrik::cli {
namespace {

// What each seat did in one match, as the sums of one seat held once.
using MatchOutcome = std::array<PlayerStats, 3>;

// The answer of `decide`, its wall time added to `times`.
template <typename Decide>
auto timed(DecisionTimes& times, Decide decide) {
  // The steady clock never jumps back, so a change of the system time cannot spoil a measurement.
  // If `decide` throws, no time is added.
  const auto start = std::chrono::steady_clock::now();
  auto answer = decide();
  times.add(std::chrono::steady_clock::now() - start);
  return answer;
}

// A seat that adds the wall time of each of its decisions to `times`. The seats of a computer match
// answer before they return, so the time of the call is the time of the decision.
class TimedSeat final : public SeatController {
 public:
  // Owns the wrapped seat but only refers to `times`, which must outlive this object.
  TimedSeat(std::unique_ptr<SeatController> seat, DecisionTimes& times) : seat_(std::move(seat)), times_(times) {}

  Task<bool> takeWidow(WidowRequest request) override {
    return timed(times_, [&] { return seat_->takeWidow(std::move(request)); });
  }
  Task<CardList> discard(DiscardRequest request) override {
    return timed(times_, [&] { return seat_->discard(std::move(request)); });
  }
  Task<Card> play(const PlayRequest& request) override {
    return timed(times_, [&] { return seat_->play(request); });
  }

 private:
  std::unique_ptr<SeatController> seat_;
  DecisionTimes& times_;
};

// Counts widow decisions and rounds while a match runs, writing straight into the caller's
// outcome. The figures known only at the end of the match are filled in by playOne.
class OutcomeObserver final : public QuietObserver {
 public:
  explicit OutcomeObserver(MatchOutcome& outcome) : outcome_(outcome) {}

  Task<void> widowDecision(int seat, bool taken, int) override {
    ++outcome_[seat].widowDecisions;
    if (taken) ++outcome_[seat].widowsTaken;
    co_return;
  }
  Task<void> roundScored(RoundRecord record) override {
    PlayerStats& soloist = outcome_[record.soloistSeat];
    ++soloist.soloRounds;
    if (record.soloistPoints >= 61) ++soloist.soloRoundsWon;
    // A round counts for all three seats, while the solo figures above go to the soloist alone.
    // The solo win rate is therefore taken over soloRounds and not over rounds.
    for (PlayerStats& seat : outcome_) ++seat.rounds;
    co_return;
  }

 private:
  MatchOutcome& outcome_;
};

void playOne(const SeatKinds& seating, std::int64_t seed, const TableRules& rules, const SeatMaker& seatMaker,
             MatchOutcome& outcome) {
  // The worker reuses one outcome for all its matches, so the figures of the previous one must be
  // cleared before seats and observer start adding to it.
  outcome = MatchOutcome{};
  ComputerSeats seats = makeSeats(seating, seed, seatMaker);
  for (int seat = 0; seat < 3; ++seat) {
    // The seat moves into its wrapper, which then takes its place in the array. The wrapper refers
    // to the times inside `outcome`, which belongs to the caller and outlives the local seats.
    seats[seat] = std::make_unique<TimedSeat>(std::move(seats[seat]), outcome[seat].times);
  }
  OutcomeObserver observer(outcome);
  const MatchResult result = playComputerMatch(seats, seed, rules, observer);
  // The observer leaves these fields alone, so they are assigned here and not added to. `goats`
  // becomes 1 for the seat that is the match's goat and 0 for the others.
  for (int seat = 0; seat < 3; ++seat) {
    PlayerStats& played = outcome[seat];
    played.player = seating[seat];
    played.matches = 1;
    played.goats = result.goat == seat;
    played.finalMarks = result.marks[seat];
  }
}

// Leaves sums.player untouched: the workers' rows carry no player and are told apart by their
// index. A new counter in PlayerStats must be added here too, or it stays zero in the results.
void add(PlayerStats& sums, const PlayerStats& part) {
  sums.matches += part.matches;
  sums.goats += part.goats;
  sums.finalMarks += part.finalMarks;
  sums.rounds += part.rounds;
  sums.widowDecisions += part.widowDecisions;
  sums.widowsTaken += part.widowsTaken;
  sums.soloRounds += part.soloRounds;
  sums.soloRoundsWon += part.soloRoundsWon;
  sums.times.add(part.times);
}

// The distinct players of `seats` in the order of the results.
std::vector<SeatKind> playersOf(const SeatKinds& seats) {
  // The oracle's difficulty is master, so it needs a rank of its own to come after the masters; 4
  // works as long as the difficulties' values stay below it. Within one rank the text decides, so
  // "master" comes before "master:/a".
  const auto rank = [](const SeatKind& kind) {
    return std::pair(kind.oracle ? 4 : static_cast<int>(kind.difficulty), kind.text());
  };
  std::vector<SeatKind> players;
  for (const SeatKind& seat : seats) {
    if (std::find(players.begin(), players.end(), seat) == players.end()) players.push_back(seat);
  }
  std::sort(players.begin(), players.end(), [&](const SeatKind& a, const SeatKind& b) { return rank(a) < rank(b); });
  return players;
}

std::size_t indexOf(const std::vector<SeatKind>& players, const SeatKind& player) {
  // A player that isn't in the list would give players.size(), which is no valid row. The seatings
  // only reorder plan.seats, from which the list is made, so the player is found.
  return static_cast<std::size_t>(std::find(players.begin(), players.end(), player) - players.begin());
}

std::optional<double> rate(std::int64_t part, std::int64_t whole) {
  // Without any case there is no rate: nullopt ends up as null in the JSON and as "-" in the
  // table, where a division would give NaN.
  if (whole == 0) return std::nullopt;
  return static_cast<double>(part) / static_cast<double>(whole);
}

Json orNull(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

std::string milliseconds(std::optional<double> value) {
  if (!value) return "-";
  char text[24];
  // Three significant digits: 0.01234 gives "0.0123", and 1234.5 gives "1.23e+03".
  std::snprintf(text, sizeof text, "%.3g", *value);
  return text;
}

std::string percent(std::optional<double> value) {
  if (!value) return "-";
  char text[16];
  // One decimal: 0.3333 gives "33.3%".
  std::snprintf(text, sizeof text, "%.1f%%", *value * 100);
  return text;
}

}  // namespace

Interval wilsonInterval(int hits, int trials) {
  constexpr double z = 1.959963984540054;
  // A double, so that hits / n below is not an integer division. For 5 hits in 10 trials the
  // centre is 0.5 and half is about 0.263, giving 0.237 to 0.763.
  const double n = trials;
  const double p = hits / n;
  const double denominator = 1 + z * z / n;
  const double centre = (p + z * z / (2 * n)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
  // With no hits, centre and half are equal in theory, and rounding could leave a tiny negative
  // difference; with hits only, the upper end could likewise pass 1. The bounds keep both ends
  // valid rates.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<SeatKinds> seatingsOf(const SeatKinds& seats, bool rotate) {
  if (!rotate) return {seats};
  const SeatKinds mirror{seats[2], seats[1], seats[0]};
  std::vector<SeatKinds> seatings;
  for (const SeatKinds& order : {seats, mirror}) {
    for (int turn = 0; turn < 3; ++turn) {
      SeatKinds seating;
      for (int seat = 0; seat < 3; ++seat) seating[seat] = order[(seat + turn) % 3];
      // Keeps the first of equal seatings, so `seats` itself always comes first. For a,a,b the
      // turns give aab, aba and baa; the mirror b,a,a yields the same three again and adds
      // nothing.
      if (std::find(seatings.begin(), seatings.end(), seating) == seatings.end()) seatings.push_back(seating);
    }
  }
  return seatings;
}

std::vector<PlayerStats> playTournament(const TournamentPlan& plan, const SeatMaker& seatMaker,
                                        const std::function<void(int done, int total)>& progress) {
  // Step 1. The seatings and who is who in each.
  const std::vector<SeatKinds> seatings = seatingsOf(plan.seats, plan.rotate);
  const std::vector<SeatKind> players = playersOf(plan.seats);
  const int perSeed = static_cast<int>(seatings.size());

  // Step 2. Play the matches on the threads, each thread adding its matches to its own totals. The
  // totals are counts, so the order in which matches finish cannot change them.
  const int total = plan.matches * perSeed;
  const int threads = std::max(1, plan.threads);
  // One set of rows per thread, all allocated before a thread starts, so the references handed to
  // the workers stay valid. With more threads than matches, the idle ones leave rows of zeros.
  std::vector<std::vector<PlayerStats>> totals(threads, std::vector<PlayerStats>(players.size()));
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&](std::vector<PlayerStats>& sums) {
    MatchOutcome outcome;
    // next++ is atomic, so no two workers get the same index. Each worker overshoots once, when it
    // draws an index of total or more and stops.
    for (int index = next++; index < total; index = next++) {
      try {
        // Seatings change fastest: with 3 seatings per seed, index 7 is seating 1 (7 % 3) of seed
        // firstSeed + 2 (7 / 3). All seatings of a seed are thus played with the same seed.
        const SeatKinds& seating = seatings[static_cast<std::size_t>(index % perSeed)];
        playOne(seating, plan.firstSeed + index / perSeed, plan.rules, seatMaker, outcome);
        // A player who holds two seats is added twice to the same row, which is why
        // PlayerStats::matches counts seats and not matches.
        for (const PlayerStats& seat : outcome) add(sums[indexOf(players, seat.player)], seat);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        next = total;
      }
      ++done;
    }
  };
  std::vector<std::thread> workers;
  // std::thread copies its arguments; std::ref makes the worker write into its row of `totals` and
  // not into a copy.
  for (std::vector<PlayerStats>& sums : totals) workers.emplace_back(work, std::ref(sums));
  if (progress) {
    while (done < total) {
      progress(done, total);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    progress(total, total);
  }
  // The workers use locals of this function by reference, and their rows may be read only after
  // they have ended.
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);

  // Step 3. Add the threads' totals up, thread by thread.
  std::vector<PlayerStats> stats(players.size());
  for (std::size_t k = 0; k < players.size(); ++k) {
    stats[k].player = players[k];
    // Row k means the same player in every thread, since all of them index by `players`.
    for (const std::vector<PlayerStats>& part : totals) add(stats[k], part[k]);
  }
  return stats;
}

Json tournamentJson(const TournamentPlan& plan, const std::vector<PlayerStats>& stats) {
  Json difficulties = Json::array();
  for (const PlayerStats& s : stats) {
    // Needs at least one match per player. A plan with matches >= 1 ensures that, as each player
    // in the list sits in every seating.
    const Interval interval = wilsonInterval(s.goats, s.matches);
    // "player" includes the models folder and so tells two masters apart, while "difficulty" is
    // the bare name.
    difficulties.push_back(Json{{"player", s.player.text()},
                                {"difficulty", s.player.name()},
                                {"matches", s.matches},
                                {"goatRate", orNull(rate(s.goats, s.matches))},
                                {"goatRateLow", interval.low},
                                {"goatRateHigh", interval.high},
                                {"meanMarks", orNull(rate(s.finalMarks, s.matches))},
                                {"meanRounds", orNull(rate(s.rounds, s.matches))},
                                {"widowTakeRate", orNull(rate(s.widowsTaken, s.widowDecisions))},
                                {"soloWinRate", orNull(rate(s.soloRoundsWon, s.soloRounds))},
                                {"meanDecisionMs", orNull(s.times.meanMs())},
                                {"p99DecisionMs", orNull(s.times.quantileMs(0.99))}});
  }
  // Counts matches played, not seats: 100 seeds in 3 seatings give 300. The players' own "matches"
  // add up to three times that.
  return Json{{"matches", plan.matches * static_cast<int>(seatingsOf(plan.seats, plan.rotate).size())},
              {"firstSeed", plan.firstSeed},
              {"rotate", plan.rotate},
              {"difficulties", difficulties}};
}

std::string tournamentTable(const TournamentPlan& plan, const std::vector<PlayerStats>& stats) {
  const int seatings = static_cast<int>(seatingsOf(plan.seats, plan.rotate).size());
  int width = 10;
  for (const PlayerStats& s : stats) width = std::max(width, static_cast<int>(s.player.text().size()));
  char line[200];
  std::string table;
  // The temporary string behind c_str() lives until the end of this statement, so the pointer is
  // still valid while snprintf reads it.
  std::snprintf(line, sizeof line, "%d seeds from %lld%s: %d matches\n", plan.matches,
                static_cast<long long>(plan.firstSeed),
                plan.rotate ? (", each in " + std::to_string(seatings) + " seatings").c_str() : "",
                plan.matches * seatings);
  table += line;
  std::snprintf(line, sizeof line, "%-*s  %8s  %9s  %15s  %10s  %11s  %11s  %14s  %9s  %9s\n", width, "player",
                "matches", "goat rate", "95% interval", "mean marks", "mean rounds", "takes widow", "61+ as soloist",
                "mean ms", "p99 ms");
  table += line;
  for (const PlayerStats& s : stats) {
    const Interval interval = wilsonInterval(s.goats, s.matches);
    const std::string range = percent(interval.low) + " - " + percent(interval.high);
    // Appended directly, so the fixed buffer sets no limit to the player's text. `width` is at
    // least the longest text, so the padding cannot go below zero.
    table += s.player.text() + std::string(static_cast<std::size_t>(width) - s.player.text().size(), ' ');
    std::snprintf(line, sizeof line, "  %8d  %9s  %15s  %10.2f  %11.2f  %11s  %14s  %9s  %9s\n", s.matches,
                  percent(rate(s.goats, s.matches)).c_str(), range.c_str(),
                  static_cast<double>(s.finalMarks) / s.matches, static_cast<double>(s.rounds) / s.matches,
                  percent(rate(s.widowsTaken, s.widowDecisions)).c_str(),
                  percent(rate(s.soloRoundsWon, s.soloRounds)).c_str(), milliseconds(s.times.meanMs()).c_str(),
                  milliseconds(s.times.quantileMs(0.99)).c_str());
    table += line;
  }
  return table;
}

}  // namespace tamrik::cli
