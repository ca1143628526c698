// The checks a seat's decision passes before a round applies it: the contract of SeatController, as
// one pure function per kind of request. The round puts every answer through them, whether a seat
// gave it just now or a replayed log holds it, so a decision that breaks the contract never changes a
// hand. A widow decision is always well-formed and has no check.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/match_events.h"

namespace tamrik {

// What is wrong with a decision.
enum class DecisionFault : std::uint8_t {
  wrongKind,      // not the kind of decision the round asks for next (a replay only)
  wrongCount,     // a put-back of another number of cards than the widow holds
  repeatedCard,   // a card put back twice
  cardNotHeld,    // a card the seat does not hold
  illegalCard,    // a held card that may not be played into the trick
  afterRoundEnd,  // a decision left over when the round is over (a replay only)
};

// A fixed short text for logs and tools: "a card put back twice".
std::string_view describe(DecisionFault fault);

// The first fault of `cards` as the answer to `request`, absent when they keep its contract: exactly
// the widow's number of cards, each held in the request's ten-card hand, none twice.
std::optional<DecisionFault> putBackFault(const DiscardRequest& request, const CardList& cards);

// The fault of `card` as the answer to `request`, absent when it is one of the request's legal cards.
// Inline, and scanning the few legal cards without an early exit: the round asks it of every card
// played, and the scan costs less than the mispredicted branch of a search.
inline std::optional<DecisionFault> playFault(const PlayRequest& request, Card card) {
  bool legal = false;
  for (Card option : request.legal) legal |= option == card;
  if (legal) return std::nullopt;
  return request.hand.contains(card) ? DecisionFault::illegalCard : DecisionFault::cardNotHeld;
}

}  // namespace tamrik
