/*
 * Words each decision fault for logs, and finds the first fault in a put-back by walking its cards
 * once with a set of those already seen.
 */
#include "core/decision_checks.h"

namespace tamrik {

std::string_view describe(DecisionFault fault) {
  switch (fault) {
    case DecisionFault::wrongKind:
      return "not the decision the round asks for";
    case DecisionFault::wrongCount:
      return "a put-back of the wrong number of cards";
    case DecisionFault::repeatedCard:
      return "a card put back twice";
    case DecisionFault::cardNotHeld:
      return "a card the seat does not hold";
    case DecisionFault::illegalCard:
      return "a card that may not be played into the trick";
    case DecisionFault::afterRoundEnd:
      return "a decision after the end of the round";
  }
  return "an unknown fault";
}

std::optional<DecisionFault> putBackFault(const DiscardRequest& request, const CardList& cards) {
  if (cards.size() != request.widow.size()) return DecisionFault::wrongCount;
  CardSet seen;
  // Membership is tested before repetition, so with card 5 absent from the hand, a put-back of 5,
  // 5, 6 reports cardNotHeld.
  for (Card card : cards) {
    if (!request.hand.contains(card)) return DecisionFault::cardNotHeld;
    if (seen.contains(card)) return DecisionFault::repeatedCard;
    seen.add(card);
  }
  return std::nullopt;
}

}  // namespace tamrik
