// What the lobby needs of the match that runs at one of its tables, so that the lobby holds any match
// behind it: the program's is TableMatch (server/match), a test's a scripted one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "online/protocol/messages.h"
#include "players/bot_seat.h"
#include "server/match/decision_journal.h"
#include "server/match/table_match.h"

namespace tamrik::server {

class MatchAtTable {
 public:
  virtual ~MatchAtTable() = default;
  // An answer from the client at `seat`: nothing when applied, else the error code to send back.
  virtual std::optional<std::string_view> answer(int seat, const online::ClientMessage& message) = 0;
  virtual void seatLeft(int seat) = 0;      // the computer plays this seat from now on
  virtual void seatDropped(int seat) = 0;   // its client is gone for now; the seat is kept
  virtual void seatReturned(int seat) = 0;  // its client is back: bring it up to date
  // Everything the match follows from so far; its seats' header changes when a player leaves.
  virtual const TableRecord& record() const = 0;
};

// Sends one frame to the client at a seat; dropped when no client is there now.
using SeatSender = std::function<void(int seat, std::string frame)>;

// Builds and starts the match ("gameStarted" goes out through `send`). `ended` is called once, when
// the match is over or has stopped making progress; the lobby keeps the match until it removes the
// table, so `ended` may be called from inside any of the match's own calls. `journal` (none
// standalone) outlives the match and receives every decision before it is applied.
using MatchLauncher = std::function<std::unique_ptr<MatchAtTable>(
    MatchSetup setup, SeatSender send, std::function<void(MatchEnd)> ended, DecisionJournal* journal)>;

// Rebuilds a match from its record (rebuildTableMatch): it stands where the record ends, its human
// seats away until they return. Throws StateError when the record does not replay. A record that
// replays to the match's end calls `ended` before the rebuilder returns.
using MatchRebuilder = std::function<std::unique_ptr<MatchAtTable>(
    const TableRecord& record, std::string label, SeatSender send, std::function<void(MatchEnd)> ended,
    DecisionJournal* journal)>;

// The program's launcher and rebuilder: a TableMatch on `loop` with these Master seats and times.
MatchLauncher tableMatchLauncher(EventLoop& loop, NeuralSeatFactory masters, MatchTimes times = {});
MatchRebuilder tableMatchRebuilder(EventLoop& loop, NeuralSeatFactory masters, MatchTimes times = {});

}  // namespace tamrik::server
