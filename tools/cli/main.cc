// tamrik-cli: the game without a window. Prints deals, plays computer matches and replays a saved
// match in the terminal.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"
#include "tools/cli/master_seats.h"

namespace {

constexpr const char* kUsage =
    "usage: tamrik-cli deal --seed S --round R | match --seed S --seats A,B,C [--rules JSON] [--json] | "
    "tournament --seats A,B,C --matches N [--seed S] [--threads T] [--rotate] [--json] | "
    "resume FILE [--json]; "
    "a seat is easy, normal, hard, master or oracle, master:DIR or oracle:DIR for the models in DIR; "
    "match, tournament and resume take --models DIR for the other master and oracle seats "
    "(default: the models shipped with the program)";

}  // namespace

int main(int argc, char** argv) {
  using namespace tamrik::cli;
  // Skips the program name and the command; when only the program name is given, the range is
  // empty.
  std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "deal") return runDeal(args, std::cout);
    if (command == "match" || command == "tournament" || command == "resume") {
      // takeModelsOption removes --models and its folder from args, so it has to run before a
      // command receives them. It throws UsageError when the folder is missing, which the handler
      // below catches.
      const SeatMaker masterSeats = masterSeatMaker(takeModelsOption(args), std::cerr);
      if (command == "match") return runMatch(args, std::cout, masterSeats);
      if (command == "resume") return runResume(args, std::cout, masterSeats);
      // The progress bar is passed on only when stderr is a terminal, so a redirected stderr gets
      // none.
      return runTournament(args, std::cout, isatty(STDERR_FILENO) ? &std::cerr : nullptr, masterSeats);
    }
    // Thrown inside the try so that a missing or unknown command ends in the same message and exit
    // status as a bad option.
    throw UsageError(command.empty() ? "a command is required" : "unknown command: " + command);
  } catch (const UsageError& error) {
    std::cerr << "tamrik-cli: " << error.what() << " (" << kUsage << ")\n";
    return 2;
  }
}
