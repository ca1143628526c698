/*
 * Runs the tournament command: reads the options into a TournamentPlan, plays it, and writes the
 * result to `out` as one line of JSON or as a table. The progress bar goes to a stream of its own,
 * so it doesn't mix with the result.
 */
#include <limits>
#include <ostream>
#include <thread>

#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"
#include "tools/cli/tournament.h"

namespace tamrik::cli {
namespace {

// With at most 6 seatings per seed this makes 60,000,000 matches, which an int still holds.
constexpr int kMaxMatches = 10'000'000;
constexpr int kBarWidth = 40;

void drawBar(std::ostream& progress, int done, int total) {
  // Multiplied in 64 bits, since 40 times 60,000,000 exceeds an int. 3 of 12 matches fill 40 * 3 /
  // 12 = 10 places.
  const int filled = static_cast<int>(static_cast<std::int64_t>(kBarWidth) * done / total);
  // '\r' returns to the start of the line, so each bar overwrites the last; the line ends only at
  // the full count.
  progress << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, ' ') << "] " << done << '/'
           << total << (done == total ? "\n" : "") << std::flush;
}

}  // namespace

int runTournament(const std::vector<std::string>& args, std::ostream& out, std::ostream* progress,
                  const SeatMaker& seatMaker) {
  const Options options(args, {"seats", "matches", "seed", "threads"}, {"rotate", "json"});
  TournamentPlan plan;
  if (!options.value("seats")) throw UsageError("--seats is required");
  plan.seats = parseSeats(*options.value("seats"));
  plan.matches = static_cast<int>(options.required("matches", 1, kMaxMatches));
  // The last seed must still be a 64-bit integer.
  if (options.value("seed")) {
    plan.firstSeed = options.integer("seed", std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max() - plan.matches);
  }
  // hardware_concurrency() may return 0 when the number is unknown.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  plan.threads = options.value("threads") ? static_cast<int>(options.integer("threads", 1, 1024)) : cores;
  plan.rotate = options.flag("rotate");

  // Stays empty without a progress stream; playTournament tests for that and then reports nothing.
  std::function<void(int, int)> bar;
  if (progress) bar = [progress](int done, int total) { drawBar(*progress, done, total); };
  const std::vector<PlayerStats> stats = playTournament(plan, seatMaker, bar);
  if (options.flag("json")) {
    out << tournamentJson(plan, stats).dump() << '\n';
  } else {
    out << tournamentTable(plan, stats);
  }
  return 0;
}

}  // namespace tamrik::cli
