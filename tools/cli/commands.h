// The commands of tamrik-cli. Each takes the arguments after its name, writes its output to `out`,
// and returns the process exit status; a bad command line throws UsageError.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tamrik::cli {

// deal --seed S --round R: one JSON line with the round's three hands and widow, in dealt order.
int runDeal(const std::vector<std::string>& args, std::ostream& out);

}  // namespace tamrik::cli
