// What the lobby needs of the match that runs at one of its tables, so that the lobby holds any match
// behind it: the program's runs TableMatch (server/match), a test a scripted one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/table_rules.h"
#include "online/protocol/messages.h"
#include "players/ai_difficulty.h"

namespace tamrik::server {

// Everything a match at a table starts from.
struct MatchLaunch {
  TableRules rules;
  AiDifficulty computers = kDefaultDifficulty;  // the strength of the computer-played seats
  std::int64_t seed = 0;
  std::string salt;                  // hex text of 16 random bytes
  std::array<std::string, 3> names;  // for the log only
  std::array<bool, 3> human{};       // the seats a client plays at the start
};

enum class MatchOutcome : std::uint8_t { finished, stuck };

class MatchAtTable {
 public:
  virtual ~MatchAtTable() = default;
  // An answer from the client at `seat`: nothing when applied, else the error code to send back.
  virtual std::optional<std::string_view> answer(int seat, const online::ClientMessage& message) = 0;
  virtual void seatLeft(int seat) = 0;      // the computer plays this seat from now on
  virtual void seatDropped(int seat) = 0;   // its client is gone for now; the seat is kept
  virtual void seatReturned(int seat) = 0;  // its client is back: bring it up to date
};

// Sends one frame to the client at a seat; dropped when no client is there now.
using SeatSender = std::function<void(int seat, std::string frame)>;

// Builds and starts the match ("gameStarted" goes out through `send`). `ended` is called once, when
// the match is over or has stopped making progress; the lobby keeps the match until it removes the
// table, so `ended` may be called from inside any of the match's own calls.
using MatchLauncher = std::function<std::unique_ptr<MatchAtTable>(MatchLaunch launch, SeatSender send,
                                                                  std::function<void(MatchOutcome)> ended)>;

}  // namespace tamrik::server
