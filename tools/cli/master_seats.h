// Master seats for the command-line matches. They play through the NeuralWorker exactly as in the
// app (the worker's generator reseeded per request, the budget by hand size, the local search on
// any failure); the worker answers on a ManualLoop that the seat runs while it waits (moving its clock
// past the answer limit when no answer comes in time), so a seat's play has completed when it returns.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "players/bot_seat.h"

namespace tamrik::cli {

// Takes "--models DIR" out of `args` and returns DIR, or the folder of the shipped models (under
// assetRoot(), so wherever the program is started from) when it is absent. Fails with UsageError when
// --models has no value.
std::string takeModelsOption(std::vector<std::string>& args);

// Builds neural seats on the models play.bin, world.bin and hand.bin of `folder`, read (by
// players::modelFilesIn) when the first seat is built. Without three regular files that build a
// ModelSet it writes one line to `err`, once, and builds HardBotSeats instead. May be called from
// several threads; each thread's seats share a worker of their own.
NeuralSeatFactory masterSeatFactory(std::string folder, std::ostream& err);

}  // namespace tamrik::cli
