/*
 * Plays one computer match from the command's options and prints it as JSON lines or as a text
 * summary. The options, seats and rules are all parsed before the first output, so a usage error
 * leaves the stream empty.
 */
#include <limits>
#include <ostream>
#include <string>

#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"
#include "tools/cli/computer_match.h"
#include "tools/cli/match_output.h"

namespace tamrik::cli {

int runMatch(const std::vector<std::string>& args, std::ostream& out, const SeatMaker& seatMaker) {
  const Options options(args, {"seed", "seats", "rules"}, {"json"});
  const std::int64_t seed = options.required("seed", std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max());
  if (!options.value("seats")) throw UsageError("--seats is required");
  const SeatKinds seats = parseSeats(*options.value("seats"));
  const TableRules rules = options.value("rules") ? parseRules(*options.value("rules")) : kDefaultRules;

  if (options.flag("json")) {
    JsonLinesObserver observer(out);
    // The argument is evaluated first: the whole match is played, printing through the observer,
    // before finish writes the closing line.
    observer.finish(playComputerMatch(seats, seed, rules, observer, seatMaker));
    return 0;
  }

  SummaryObserver observer(out, seats);
  out << "match " << seed << ": " << observer.seatName(0) << ", " << observer.seatName(1) << ", "
      << observer.seatName(2) << '\n';
  observer.finish(playComputerMatch(seats, seed, rules, observer, seatMaker));
  return 0;
}

}  // namespace tamrik::cli
