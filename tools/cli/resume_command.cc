#include <cerrno>
#include <ostream>
#include <string>

#include "app/saved_match.h"
#include "base/errors.h"
#include "base/files.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"
#include "tools/cli/computer_match.h"
#include "tools/cli/match_output.h"

namespace tamrik::cli {
namespace {

// Far above any preferences file the game writes (a saved match is about a kilobyte).
constexpr std::size_t kMaxFileBytes = 1 << 20;

// The whole of a regular file of at most kMaxFileBytes; a FIFO, a device or a folder is refused before
// anything is read from it.
std::string readSavedMatchFile(const std::string& path) {
  FileRead read = readRegularFile(path, kMaxFileBytes);
  switch (read.status) {
    case FileRead::Status::ok:
      return std::move(read.bytes);
    case FileRead::Status::missing:
      throw UsageError(systemError("cannot open", path, ENOENT));
    case FileRead::Status::refused:
      throw UsageError(path + " " + read.problem);
    case FileRead::Status::failed:
      throw UsageError(read.problem);
  }
  throw StateError("unknown file read status");
}

// The saved-match text in a file: the "saved_game" text of a preferences file, or the file itself
// when it is the saved-match record.
std::string savedMatchText(const std::string& path, const std::string& fileText) {
  const Json file = parseJson(fileText, /*allowExceptions=*/false);
  if (!file.is_object()) throw UsageError(path + ": not a JSON object");
  if (const auto saved = file.find("saved_game"); saved != file.end()) {
    if (!saved->is_string()) throw UsageError(path + ": saved_game is not a text");
    return saved->get<std::string>();
  }
  if (file.contains("match")) return fileText;
  throw UsageError(path + ": no saved_game key");
}

std::string marksText(const SeatMarks& marks) {
  return std::to_string(marks[0]) + ' ' + std::to_string(marks[1]) + ' ' + std::to_string(marks[2]);
}

}  // namespace

int runResume(const std::vector<std::string>& args, std::ostream& out, const SeatMaker& seatMaker) {
  if (args.empty() || args[0].rfind("--", 0) == 0) throw UsageError("resume needs a FILE");
  const std::string& path = args[0];
  const Options options(std::vector<std::string>(args.begin() + 1, args.end()), {}, {"json"});
  const bool json = options.flag("json");
  const std::string text = savedMatchText(path, readSavedMatchFile(path));

  // Step 1. The verdict on the record.
  SavedMatch saved;
  try {
    saved = parseSavedMatch(text);
  } catch (const FormatError& error) {
    if (json) {
      out << Json{{"type", "savedMatch"}, {"accepted", false}, {"reason", error.what()}}.dump() << '\n';
    } else {
      out << "saved match refused: " << error.what() << '\n';
    }
    return 2;
  }
  const MatchState& state = saved.state;
  const std::string_view difficulty = difficultyName(saved.difficulty);
  const int decisions = static_cast<int>(saved.decisions.size());
  if (json) {
    out << Json{{"type", "savedMatch"}, {"accepted", true},       {"difficulty", difficulty},
                {"seed", state.seed},   {"round", state.round},   {"marks", state.marks},
                {"rules", state.rules.toJson()}, {"decisions", decisions}}
               .dump()
        << '\n';
  } else {
    out << "saved match accepted: " << difficulty << ", seed " << state.seed << ", round " << state.round
        << ", marks " << marksText(state.marks) << ", " << decisions << " decisions to replay\n";
  }

  // Step 2. The match played on with the record's difficulty in every seat.
  const SeatKinds seats = seatsOf(saved.difficulty);
  if (json) {
    JsonLinesObserver observer(out, state.round);
    const ResumedMatch resumed = resumeComputerMatch(seats, state, saved.decisions, observer, seatMaker);
    if (const std::optional<ReplayStop>& stop = resumed.replayStop) {
      observer.write(Json{{"type", "replayStopped"},
                          {"decision", stop->index + 1},
                          {"of", stop->length},
                          {"reason", describe(stop->fault)}});
    }
    observer.finish(resumed.result);
    return 0;
  }
  SummaryObserver observer(out, seats, state.round);
  const ResumedMatch resumed = resumeComputerMatch(seats, state, saved.decisions, observer, seatMaker);
  if (const std::optional<ReplayStop>& stop = resumed.replayStop) {
    out << "replay stopped at decision " << stop->index + 1 << " of " << stop->length << ": "
        << describe(stop->fault) << "; the seat was asked instead\n";
  }
  observer.finish(resumed.result);
  return 0;
}

}  // namespace tamrik::cli
