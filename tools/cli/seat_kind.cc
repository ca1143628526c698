/*
 * Turns the seat texts of --seats into SeatKind values and back. parseSeats cuts the list at its
 * commas and hands each part to parseSeatKind, which throws UsageError for text it can't use. For
 * a parsed value, text() gives back the text it came from.
 */
#include "tools/cli/seat_kind.h"

#include <vector>

#include "tools/cli/cli_args.h"

namespace tamrik::cli {

std::string_view SeatKind::name() const { return oracle ? "oracle" : difficultyName(difficulty); }

std::string SeatKind::text() const {
  std::string text(name());
  if (!models.empty()) text += ":" + models;
  return text;
}

SeatKind parseSeatKind(const std::string& text) {
  // Only the first ':' separates, so a folder may contain more of them. Without one, find gives
  // npos and substr(0, npos) takes the whole text as the name.
  const std::size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  SeatKind kind;
  if (name == "oracle") {
    kind.difficulty = AiDifficulty::master;
    kind.oracle = true;
  } else if (const std::optional<AiDifficulty> difficulty = difficultyFromName(name)) {
    kind.difficulty = *difficulty;
  } else {
    throw UsageError("--seats: unknown seat '" + excerpt(name) + "' (easy, normal, hard, master or oracle)");
  }
  if (colon == std::string::npos) return kind;
  // Tested before the folder is cut out, so "easy:" is refused for its kind and not for the empty
  // folder.
  if (!kind.neural()) {
    throw UsageError("--seats: only master and oracle take a models folder, not '" + excerpt(text) + "'");
  }
  kind.models = text.substr(colon + 1);
  if (kind.models.empty()) throw UsageError("--seats: no models folder after '" + name + ":'");
  return kind;
}

SeatKinds parseSeats(const std::string& text) {
  const std::vector<std::string> parts = splitAtCommas(text);
  // The loop below reads parts[0] to parts[2], so the count must be settled first.
  if (parts.size() != 3) {
    throw UsageError("--seats takes three seats separated by commas, not '" + excerpt(text) + "'");
  }
  SeatKinds seats{};
  for (int seat = 0; seat < 3; ++seat) seats[seat] = parseSeatKind(parts[seat]);
  return seats;
}

SeatKinds seatsOf(AiDifficulty difficulty) {
  SeatKind kind;
  kind.difficulty = difficulty;
  return {kind, kind, kind};
}

}  // namespace tamrik::cli
