// Who sits in a seat of a command-line match: a difficulty, or the oracle (the Master's search on the
// true hands, for measurement only), and for the neural ones the folder of their models.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "players/ai_difficulty.h"

namespace tamrik::cli {

struct SeatKind {
  AiDifficulty difficulty = AiDifficulty::easy;  // master for the oracle, whose widow and put-back are master's
  bool oracle = false;
  std::string models;  // master and oracle only; empty: the command's --models folder

  // "easy", "normal", "hard", "master" or "oracle".
  std::string_view name() const;
  // The name, then ':' and the models folder when there is one: "master:/tmp/gen2".
  std::string text() const;
  // Whether the seat plays on the nets (master or oracle).
  bool neural() const { return oracle || traitsOf(difficulty).neural; }

  friend bool operator==(const SeatKind&, const SeatKind&) = default;
};

using SeatKinds = std::array<SeatKind, 3>;

// One seat's text: a name, optionally followed by ':' and a folder for master and oracle. Fails with
// UsageError for any other text (an unknown name, a ':' after another one, an empty folder).
SeatKind parseSeatKind(const std::string& text);

// "easy,master:/tmp/gen2,oracle": exactly three seat texts. Fails with UsageError otherwise.
SeatKinds parseSeats(const std::string& text);

// Every seat at `difficulty` (a resumed match).
SeatKinds seatsOf(AiDifficulty difficulty);

}  // namespace tamrik::cli
