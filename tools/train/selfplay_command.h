// The tamrik-selfplay command: its command line, the matches on their threads, the row files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tamrik::train {

// Runs the command with `args` (without the program name): writes the rows, then the counts and the
// time to `out`. Returns 0, or 2 after a usage error and 1 after any other failure, each with one line
// on `err`.
int runSelfPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tamrik::train
