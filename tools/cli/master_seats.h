// Master and oracle seats for the command-line matches. Master seats play through the NeuralWorker
// exactly as in the app (the worker's generator reseeded per request, the budget by hand size, the
// local search on any failure); the worker answers on a ManualLoop that the seat runs while it waits
// (moving its clock past the answer limit when no answer comes in time), so a seat's play has
// completed when it returns. Oracle seats search in the calling thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/cli/computer_match.h"

namespace tamrik::cli {

// Takes "--models DIR" out of `args` and returns DIR, or the folder of the shipped models (under
// assetRoot(), so wherever the program is started from) when it is absent. Fails with UsageError when
// --models has no value.
std::string takeModelsOption(std::vector<std::string>& args);

// Builds the seats of a command's matches. Master and oracle seats play on the models play.bin,
// world.bin and hand.bin of their own folder, else of `defaultFolder`; each folder is read (by
// players::modelFilesIn) once, when its first seat is built. Without three regular files that build a
// ModelSet it writes one line to `err`, once for that folder, and its seats are HardBotSeats. The
// other seats come from makeComputerSeat. May be called from several threads; each thread's master
// seats of one folder share a worker of their own, its oracle seats a ModelSet of their own.
SeatMaker masterSeatMaker(std::string defaultFolder, std::ostream& err);

}  // namespace tamrik::cli
