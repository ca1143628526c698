// Who sits in a seat of a command-line match: a difficulty, or the oracle (the Master's search on the
// true hands, for measurement only), and for the neural ones the folder of their models.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "players/ai_difficulty.h"

namespace tamrik::cli {

struct SeatSpec {
  AiDifficulty difficulty = AiDifficulty::easy;  // master for the oracle, whose widow and put-back are master's
  bool oracle = false;
  std::string models;  // master and oracle only; empty: the command's --models folder

  // "easy", "normal", "hard", "master" or "oracle".
  std::string_view kind() const;
  // The kind, then ':' and the models folder when there is one: "master:/tmp/gen2".
  std::string text() const;
  // Whether the seat plays on the nets (master or oracle).
  bool neural() const { return oracle || traitsOf(difficulty).neural; }

  friend bool operator==(const SeatSpec&, const SeatSpec&) = default;
};

using SeatSpecs = std::array<SeatSpec, 3>;

// One seat's text: a kind, optionally followed by ':' and a folder for master and oracle. Fails with
// UsageError for any other text (an unknown kind, a ':' after another kind, an empty folder).
SeatSpec parseSeatSpec(const std::string& text);

// "easy,master:/tmp/gen2,oracle": exactly three seat texts. Fails with UsageError otherwise.
SeatSpecs parseSeats(const std::string& text);

// Every seat at `difficulty` (a resumed match).
SeatSpecs seatsOf(AiDifficulty difficulty);

}  // namespace tamrik::cli
