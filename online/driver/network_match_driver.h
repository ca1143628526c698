// NetworkMatchDriver: plays a match that the game server runs onto the local table. It takes the
// server's messages one at a time, in arrival order, renumbers the seats so that the local player is
// always seat 0, calls the table's steps from the events (as a MatchRunner does in a local match),
// puts the server's questions to the player through the online session and sends the answers.
//
// The client knows only its own hand, yet the table needs all 24 cards from the first moment: the deal
// is shown with placeholders (the cards the player was not dealt, in card order: 7 for each opponent,
// the last 3 for the widow), face down; when the server shows a card somewhere (an opponent's card
// played, a widow shown), the card is swapped with a placeholder lying there.
//
// A rejoin's "resyncStart" … "resyncEnd" replays the round so far at once, silently. A request whose id
// was answered already is answered again with the same answer (the server lost it); one whose answer is
// still awaited is dropped. The player's own card goes to the trick as soon as it is chosen; the
// server's echo of it does not move it again.
//
// Everything runs on the UI loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/online_match_session.h"
#include "base/task.h"
#include "core/card_types.h"
#include "core/match_events.h"
#include "core/trick_rules.h"
#include "online/protocol/messages.h"

namespace tamrik::online {

// Where a card may lie before it is played, in local seats: a hand, or the widow.
enum class CardPlace : std::uint8_t { seat0, seat1, seat2, widow };

// The table as the driver needs it beyond the match steps: which card lies where, the swap that
// reveals a card, the turn glow, and the player's own play shown ahead of the server. Implemented over
// the table scene; a fake in the driver's tests.
class OnlineTable {
 public:
  virtual ~OnlineTable() = default;
  // The match steps (the presenter).
  virtual MatchObserver& steps() = 0;
  // The cards lying at `place`, in the table's order.
  virtual CardList cardsAt(CardPlace place) const = 0;
  // Exchanges the places (zone and position in it) of two cards and lays the table out again.
  virtual void swapCards(Card a, Card b) = 0;
  // Marks the seat expected to act; none clears the mark.
  virtual void setTurnGlow(std::optional<int> seat) = 0;
  // Every step at once, silently (resync), or at the table's speed again.
  virtual void setFastForward(bool on) = 0;
  // The player's own card, moved at once from the hand to trick position `position`; the next
  // cardPlayed of seat 0 with this card then finds it there and does not move it again.
  virtual void playOwnCardAhead(Card card, int position) = 0;
  // Forgets a card moved ahead (resync: the round is rebuilt from the server's events).
  virtual void clearOwnCardAhead() = 0;
};

// The local seat of table seat `seat` for the player at `mySeat`: (seat − mySeat + 3) mod 3.
int toLocal(int seat, int mySeat);
// The same message with every seat renumbered by toLocal and every per-seat list re-indexed so that
// table seat s lands at toLocal(s).
ServerMessage toLocalSeats(ServerMessage message, int mySeat);
// The deal the table shows for `hand`: the hand at seat 0; the other 17 cards in card order, 7 to
// seat 1, 7 to seat 2, the last 3 to the widow.
Deal placeholderDeal(const CardList& hand);

class NetworkMatchDriver {
 public:
  using Send = std::function<void(const ClientMessage&)>;
  using ComputerName = std::function<std::string(int localSeat)>;

  // REQUIRES: `session` and `table` outlive the driver.
  NetworkMatchDriver(ComputerName computerName, Send send, OnlineMatchSession& session, OnlineTable& table,
                     int mySeat, TableRules rules);
  NetworkMatchDriver(const NetworkMatchDriver&) = delete;
  NetworkMatchDriver& operator=(const NetworkMatchDriver&) = delete;
  ~NetworkMatchDriver();

  // Appends the handling of `message` to the serial chain: it starts when the one before it has ended.
  // A failing step is logged ("NetworkMatchDriver: " + what) and the chain goes on.
  void enqueue(ServerMessage message);
  // Fast-forward off for good (the screen leaves the table).
  void stopFastForward();

  // The scored rounds of the match (local seats).
  const std::vector<RoundRecord>& history() const { return history_; }
  // Messages received and not yet handled (the one being handled included).
  std::size_t pending() const { return pending_; }

 private:
  // One message after the one before it; `alive` is false once the driver is gone.
  Task<void> handleAfter(Task<void> previous, ServerMessage message, std::shared_ptr<const bool> alive);
  Task<void> handle(ServerMessage message);
  Task<void> apply(MatchEvent event);
  Task<void> answer(ServerRequest request);
  Task<ClientMessage> ask(ServerRequest request);
  void resync(const ResyncStart& start);
  void renameSeats(const RoomState& room);
  // Shows `card` at `place`, swapping it with a placeholder lying there.
  void reveal(Card card, CardPlace place);
  // The cards seat `seat` put back unseen: its unknown cards first, in the table's order.
  CardList hiddenPutBack(int seat) const;
  void setFastForward(bool on);

  ComputerName computerName_;
  Send send_;
  OnlineMatchSession& session_;
  OnlineTable& table_;
  const int mySeat_;
  const TableRules rules_;
  std::optional<Trick> currentTrick_;
  std::vector<RoundRecord> history_;
  CardSet known_;
  std::optional<int> answeringId_;
  std::optional<int> lastAnsweredId_;
  std::optional<ClientMessage> lastAnswer_;
  bool fastForwardStopped_ = false;
  std::size_t pending_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Task<void> queueTail_;
};

}  // namespace tamrik::online
