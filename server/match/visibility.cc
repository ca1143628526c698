/*
 * Gathers the cards that a message shows in its private fields, then returns the first one that
 * the seat was neither dealt nor may see as the widow's owner. Cards already played, such as those
 * in a play request's tricks, are not gathered and so cannot be reported.
 */
#include "server/match/visibility.h"

#include "core/match_runner.h"

namespace tamrik::server {
namespace {

// The cards that only some seats may see, as `message` shows them: hands, widows and put-backs.
CardList privateCardsOf(const online::ServerMessage& message) {
  CardList cards;
  const auto add = [&cards](const CardList& more) {
    for (Card card : more) {
      // A card found in both the hand and the legal cards is kept once, at its first place, so the
      // order of the add calls decides which hidden card is reported.
      if (!cards.contains(card)) cards.push_back(card);
    }
  };
  if (const auto* event = std::get_if<online::EventMessage>(&message)) {
    if (const auto* dealt = std::get_if<online::DealEvent>(&event->event)) add(dealt->hand);
    // A widow kept from the seat is an absent value and adds nothing.
    if (const auto* owner = std::get_if<online::WidowOwnerEvent>(&event->event)) add(owner->widow.value_or(CardList{}));
    if (const auto* discard = std::get_if<online::DiscardEvent>(&event->event)) add(discard->cards.value_or(CardList{}));
  } else if (const auto* request = std::get_if<online::RequestMessage>(&message)) {
    if (const auto* ask = std::get_if<online::TakeWidowAsk>(&request->request)) {
      add(ask->hand);
      add(ask->widow);
    } else if (const auto* ask = std::get_if<online::DiscardAsk>(&request->request)) {
      add(ask->hand);
      add(ask->dealtHand);
      add(ask->widow);
    } else if (const auto* ask = std::get_if<online::PlayAsk>(&request->request)) {
      add(ask->hand);
      add(ask->legalCards);
    }
  }
  return cards;
}

}  // namespace

std::optional<Card> hiddenCardSeen(int seat, const online::ServerMessage& message, const Deal& dealt) {
  const bool soloist = widowOwner(dealt) == seat;
  for (Card card : privateCardsOf(message)) {
    // The put-back needs no test of its own, as it comes from the soloist's hand and the widow.
    const bool visible = dealt.hands[seat].contains(card) || (soloist && dealt.widow.contains(card));
    if (!visible) return card;
  }
  return std::nullopt;
}

}  // namespace tamrik::server
