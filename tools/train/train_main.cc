// tamrik-train: see tools/train/train_command.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/cli_args.h"
#include "tools/train/train_command.h"

// Status 2 marks a bad command line and comes with the usage text, status 1 any other
// std::exception. argv + 1 leaves out the program name, as runTrain expects.
int main(int argc, char** argv) {
  try {
    return tamrik::train::runTrain(std::vector<std::string>(argv + 1, argv + argc), std::cout);
  } catch (const tamrik::cli::UsageError& error) {
    std::cerr << "tamrik-train: " << error.what() << " (" << tamrik::train::kTrainUsage << ")\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tamrik-train: " << error.what() << '\n';
    return 1;
  }
}
