// tamrik-selfplay: plays computer matches and writes training rows for the Master's three nets.
//
//   tamrik-selfplay --matches N [--seed S] --out DIR [--models DIR] [--threads T]
//
// Match k (from 0) is played with seed S + k; without --models by rule-based seats, with it mostly by
// Master seats on the models of that folder (selfplay_match.h). DIR receives world.rows, hand.rows
// and play.rows (selfplay_rows.h). The matches run on T threads, each with its own copy of the nets,
// and every match's rows are written in match order, so the files depend on the arguments but not on T.
#include <iostream>
#include <string>
#include <vector>

#include "tools/train/selfplay_command.h"

int main(int argc, char** argv) {
  return tamrik::train::runSelfPlay(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
