// tamrik-train: trains the Master's three nets on the rows of tamrik-selfplay and writes them as TNN1
// model files.
//
//   tamrik-train --rows DIR[,DIR...] --out DIR --seed S [--world 64,32] [--hand 64] [--play 64]
//                [--epochs N] [--threads T] [--lr X]
//
// Reads world.rows, hand.rows and play.rows of every DIR (concatenated in the order given) and writes
// into --out:
//   world.bin 197 → hidden → 3: output 0 regresses the round's cost / 4 (mean squared error); outputs
//             1 and 2 are unused and zero;
//   hand.bin  120 → hidden → 7: outputs 1-6 are the logits of the outcome bucket (cross-entropy),
//             output 0 is unused and zero; trained for twice the epochs, its rows being few;
//   play.bin  241 → hidden → 27: outputs 0-23 score the cards, trained with cross-entropy over the
//             legal cards only; outputs 24-26 are unused and zero.
// Every layer is input-major, hidden layers relu, the last linear. The files are the same, byte for
// byte, for the same arguments whatever --threads.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tamrik::train {

inline constexpr const char* kTrainUsage =
    "usage: tamrik-train --rows DIR[,DIR...] --out DIR --seed S [--world 64,32] [--hand 64] [--play 64] "
    "[--epochs N] [--threads T] [--lr X]";

// Runs the command on its arguments (without the program name), writing progress to `log`; returns
// the exit status. Fails with cli::UsageError on a bad command line (before reading anything),
// RowFileError on a row file that cannot be read or breaks the format (every file is opened and sized
// before training starts), and std::runtime_error when a model file cannot be written. The files are
// written only once all three nets are trained.
int runTrain(const std::vector<std::string>& args, std::ostream& log);

}  // namespace tamrik::train
