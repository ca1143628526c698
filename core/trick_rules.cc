#include "core/trick_rules.h"

namespace tamrik {

std::optional<Suit> Trick::ledSuit() const {
  if (plays.empty()) return std::nullopt;
  return plays.front().card.effectiveSuit();
}

std::optional<Play> Trick::winningPlay() const {
  if (plays.empty()) return std::nullopt;
  // The leader's card holds the trick until a card beats it: a trump over a plain card or a lower
  // trump, a higher card of the led suit over a plain one.
  const Suit led = plays.front().card.effectiveSuit();
  const Play* best = &plays.front();
  for (const Play& play : plays) {
    if (beats(play.card, best->card, led)) best = &play;
  }
  return *best;
}

int Trick::points() const {
  int sum = 0;
  for (const Play& play : plays) sum += play.card.points();
  return sum;
}

CardList Trick::cards() const {
  CardList result;
  for (const Play& play : plays) result.push_back(play.card);
  return result;
}

bool beats(Card card, Card winning, Suit led) {
  if (!card.isTrump() && card.suit() != led) return false;
  if (winning.number() >= card.number()) return false;
  if (card.isTrump()) return true;
  return !winning.isTrump();
}

CardSet beatersOf(Card winning, Suit led) {
  CardSet beaters = CardSet::trumps();
  if (!winning.isTrump()) beaters |= CardSet::ofSuitGroup(static_cast<int>(led));
  return beaters & CardSet::above(winning);
}

CardList legalCards(const CardList& hand, const Trick& trick, const TableRules& rules) {
  // The same steps as on cards, on masks: the whole hand on an empty trick; else the led suit, else
  // (void) the trumps or the whole hand, then under must-beat those that beat the winning card, when
  // any does.
  const CardSet held = CardSet::of(hand);
  CardSet allowed = held;
  if (const std::optional<Suit> led = trick.ledSuit()) {
    const CardSet ledCards = CardSet::ofSuitGroup(static_cast<int>(*led));
    allowed = held & ledCards;
    if (allowed.empty() && rules.mustTrumpWhenVoid) allowed = held & CardSet::trumps();
    if (allowed.empty()) allowed = held;
    if (rules.mustBeat) {
      const CardSet beating = allowed & beatersOf(trick.winningPlay()->card, *led);
      if (!beating.empty()) allowed = beating;
    }
  }
  // One list built in place and returned on every path, so that it is not copied out.
  CardList legal;
  for (Card card : hand) {
    if (allowed.contains(card)) legal.push_back(card);
  }
  return legal;
}

}  // namespace tamrik
