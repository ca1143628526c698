// The commands of tamrik-cli. Each takes the arguments after its name, writes its output to `out`,
// and returns the process exit status; a bad command line throws UsageError.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/cli/computer_match.h"

namespace tamrik::cli {

// deal --seed S --round R: one JSON line with the round's three hands and widow, in dealt order.
int runDeal(const std::vector<std::string>& args, std::ostream& out);

// match --seed S --seats A,B,C [--rules JSON] [--json]: one match of three computer seats, seat i the
// i-th seat text (see parseSeats). A round-by-round summary, or with --json one JSON object per line in
// match order: the deal, each decision, each round's record, and the end of the match. The seats come
// from `seatMaker` (see makeSeats).
int runMatch(const std::vector<std::string>& args, std::ostream& out, const SeatMaker& seatMaker = {});

// tournament --seats A,B,C --matches N [--seed S] [--threads T] [--rotate] [--json]: N matches with the
// seeds S, S + 1, ... (each in every distinct seating of seatingsOf, with --rotate), summed up per
// player as a table or one JSON object. A progress bar goes to `progress` when it is given.
int runTournament(const std::vector<std::string>& args, std::ostream& out, std::ostream* progress,
                  const SeatMaker& seatMaker = {});

// resume FILE [--json]: the saved match in FILE (a preferences file, or one holding just the
// saved-match record) played on to its end with the record's difficulty in every seat. First says
// whether the record is accepted; a refused one gets its reason and exit status 2. Then prints the
// match as `match` does, from the saved round on, and, when the replay of the record's decisions
// ended early, where and why. A file that cannot be read (missing, unreadable, not a regular file,
// too large, not a JSON object, neither a preferences file nor a record) throws UsageError.
int runResume(const std::vector<std::string>& args, std::ostream& out, const SeatMaker& seatMaker = {});

}  // namespace tamrik::cli
