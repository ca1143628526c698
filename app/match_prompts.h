// MatchPrompts: what a match session asks of the player on its table, as awaitable operations. The
// table side (panels over the table scene) implements it; the session only awaits the answers, so the
// session is tested with a scripted fake.
//
// Contract for every implementation:
//   * At most one question (widow, put-back, clear-trick, round result) is open at a time; the session
//     never opens a second one before the first has completed.
//   * Each operation shows its panel, completes with the player's answer and hides the panel again.
//   * cancel() hides whatever is open and fails every wait still pending (questions, the game-over
//     summary, the lesson) with StopSignal; it does nothing when nothing is open. After cancel() the
//     implementation never completes those waits any more.
//   * An implementation destroyed with a wait pending fails that wait with StopSignal too, never with
//     another error, so a torn-down table stops its match quietly.
// Everything runs on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/task.h"
#include "core/card_types.h"
#include "core/match_events.h"

namespace tamrik {

// The three seat names in seat order (seat 0 is the local player).
using SeatNames = std::array<std::string, 3>;

// The answer of the game-over summary.
enum class MatchOverChoice : std::uint8_t { playAgain, menu };

class MatchPrompts {
 public:
  virtual ~MatchPrompts() = default;

  // The widow question, with the three widow cards (the panel shows their points): true takes them,
  // false refuses them. Anchored below the table cards.
  virtual Task<bool> askWidow(CardList widow) = 0;

  // The put-back question: clears the table's card selection, makes `selectable` (the ten cards held
  // after taking the widow) selectable, and completes with exactly `count` chosen cards, in the order
  // they were chosen, when the player confirms. Before completing it makes nothing selectable and
  // clears the selection again.
  virtual Task<CardList> askDiscard(CardList selectable, int count) = 0;

  // The clear-trick panel ("OK" above the hand); completes when it is answered.
  virtual Task<void> askClearTrick() = 0;

  // The round-over summary of `record`; completes when the player dismisses it.
  virtual Task<void> showRoundResult(RoundRecord record, SeatNames names) = 0;

  // The game-over summary; it replaces every other panel and completes with the player's choice.
  virtual Task<MatchOverChoice> showMatchOver(MatchResult result, SeatNames names) = 0;

  // The first-deal lesson over the whole table; completes when the player dismisses it ("Got it").
  // While it is shown the other panels stay hidden (a question waits behind it).
  virtual Task<void> showLesson() = 0;

  // Marks `cards` as the human's playable cards on the table (highlighted when the setting says so);
  // an empty list clears the marks. Presses on cards reach the session, not this interface.
  virtual void markPlayable(CardList cards) = 0;

  // Hides what is open and fails the pending waits with StopSignal (see above).
  virtual void cancel() = 0;
};

}  // namespace tamrik
