/*
 * Turns the seat texts of --seats into SeatSpec values and back. parseSeats walks the list once
 * from comma to comma and hands each piece to parseSeatSpec as it goes. Both report bad text by
 * throwing UsageError, so a caller gets either three complete seats or none.
 */
#include "tools/cli/seat_spec.h"

#include "tools/cli/cli_args.h"

namespace tamrik::cli {

std::string_view SeatSpec::kind() const { return oracle ? "oracle" : difficultyName(difficulty); }

std::string SeatSpec::text() const {
  std::string text(kind());
  if (!models.empty()) text += ":" + models;
  return text;
}

SeatSpec parseSeatSpec(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  SeatSpec spec;
  if (kind == "oracle") {
    spec.difficulty = AiDifficulty::master;
    spec.oracle = true;
  } else if (const std::optional<AiDifficulty> difficulty = difficultyFromName(kind)) {
    spec.difficulty = *difficulty;
  } else {
    throw UsageError("--seats: unknown seat '" + excerpt(kind) + "' (easy, normal, hard, master or oracle)");
  }
  if (colon == std::string::npos) return spec;
  // neural() reads the difficulty and the oracle flag, so both must be set before this test.
  if (!spec.neural()) {
    throw UsageError("--seats: only master and oracle take a models folder, not '" + excerpt(text) + "'");
  }
  spec.models = text.substr(colon + 1);
  if (spec.models.empty()) throw UsageError("--seats: no models folder after '" + kind + ":'");
  return spec;
}

SeatSpecs parseSeats(const std::string& text) {
  SeatSpecs seats{};
  std::size_t start = 0;
  for (int seat = 0; seat < 3; ++seat) {
    const std::size_t comma = text.find(',', start);
    const bool last = seat == 2;
    // The first two seats need a comma after them and the third must have none. "hard,hard" fails
    // at the second seat, a list of four at the third. Since earlier pieces are already parsed by
    // then, "foo,hard" is reported as an unknown seat and not as a wrong count.
    if (last != (comma == std::string::npos)) {
      throw UsageError("--seats takes three seats separated by commas, not '" + excerpt(text) + "'");
    }
    seats[seat] = parseSeatSpec(text.substr(start, last ? std::string::npos : comma - start));
    start = comma + 1;
  }
  return seats;
}

SeatSpecs seatsOf(AiDifficulty difficulty) {
  SeatSpec spec;
  spec.difficulty = difficulty;
  return {spec, spec, spec};
}

}  // namespace tamrik::cli
