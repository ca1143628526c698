// What a match session asks of the player on its table: the questions over the table (MatchPrompts),
// and the human's card play (HumanTurn). The table side implements MatchPrompts; the session only
// awaits the answers, so the session is tested with a scripted fake.
//
// Contract for every MatchPrompts implementation:
//   * At most one question (widow, put-back, clear-trick, round result) is open at a time; the session
//     never opens a second one before the first has completed.
//   * Each operation shows its panel, completes with the player's answer and hides the panel again.
//   * Each operation is given the stop of the match it belongs to. Once that stop is requested the
//     panel goes and the wait fails with StopSignal at once; an answer given later is never seen.
// Everything runs on the UI thread.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/promise.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/card_types.h"
#include "core/match_events.h"

namespace tamrik {

// The three seat names in seat order (seat 0 is the local player).
using SeatNames = std::array<std::string, 3>;

class MatchPrompts {
 public:
  virtual ~MatchPrompts() = default;

  // The widow question, with the three widow cards (the panel shows their points): true takes them,
  // false refuses them. Anchored below the table cards.
  virtual Task<bool> askWidow(CardList widow, StopToken stop) = 0;

  // The put-back question: clears the table's card selection, makes `selectable` (the ten cards held
  // after taking the widow) selectable, and completes with exactly `count` chosen cards, in the order
  // they were chosen, when the player confirms. Before completing (or when stopped) it makes nothing
  // selectable and clears the selection again.
  virtual Task<CardList> askDiscard(CardList selectable, int count, StopToken stop) = 0;

  // The clear-trick panel ("OK" above the hand); completes when it is answered.
  virtual Task<void> askClearTrick(StopToken stop) = 0;

  // The round-over summary of `record`; completes when the player dismisses it.
  virtual Task<void> showRoundResult(RoundRecord record, SeatNames names, StopToken stop) = 0;
};

// The human seat's card play, owned by the session that asks for the card; the table asks it which
// cards may be played and hands it the card the player plays. At most one play is pending: ask() marks
// the playable cards and waits for one of them; play() accepts only a playable card while the play is
// pending. The play ends unanswered once the stop given to ask() is requested: its wait fails with
// StopSignal and nothing is playable any more. UI thread only.
class HumanTurn {
 public:
  HumanTurn() = default;
  HumanTurn(const HumanTurn&) = delete;
  HumanTurn& operator=(const HumanTurn&) = delete;

  // Waits for one of `playable`. Throws StateError while a play is pending already.
  Task<Card> ask(CardList playable, StopToken stop);

  bool isPending() const { return answer_ && !answer_->isAnswered() && !stop_.stop_requested(); }
  // The cards that may be played now; empty when no play is pending.
  CardSet playable() const { return isPending() ? playable_ : CardSet{}; }
  bool mayPlay(Card card) const { return playable().contains(card); }

  // Plays `card` when a play is pending and the card is playable: the play ends and its wait completes
  // with the card. Any other card, or no pending play, changes nothing and answers false.
  bool play(Card card);

  // Called when a play begins and when it is answered, for the table to show what is playable. (A
  // stopped play ends without a call: its session leaves the table next.)
  std::function<void()> onChanged;

 private:
  CardSet playable_;
  std::optional<Promise<Card>> answer_;
  StopToken stop_;
};

}  // namespace tamrik
