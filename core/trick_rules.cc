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

namespace {

// The legal-card rule on masks, step by step: what following the led suit allows (the led suit, or
// when void the trumps under must-trump-when-void, or else everything), then what must-beat leaves of
// that when some card beats the winning one.
struct Allowed {
  CardSet following;
  CardSet legal;
};

Allowed allowedCards(CardSet held, Suit led, Card winning, const TableRules& rules) {
  CardSet following = held & CardSet::ofSuitGroup(static_cast<int>(led));
  if (following.empty() && rules.mustTrumpWhenVoid) following = held & CardSet::trumps();
  if (following.empty()) following = held;
  CardSet legal = following;
  if (rules.mustBeat) {
    const CardSet beating = following & beatersOf(winning, led);
    if (!beating.empty()) legal = beating;
  }
  return {following, legal};
}

Allowed allowedCards(CardSet held, const Trick& trick, const TableRules& rules) {
  if (trick.plays.empty()) return {held, held};
  return allowedCards(held, *trick.ledSuit(), trick.winningPlay()->card, rules);
}

}  // namespace

CardList legalCards(const CardList& hand, const Trick& trick, const TableRules& rules) {
  const CardSet allowed = allowedCards(CardSet::of(hand), trick, rules).legal;
  // One list built in place and returned on every path, so that it is not copied out.
  CardList legal;
  for (Card card : hand) {
    if (allowed.contains(card)) legal.push_back(card);
  }
  return legal;
}

CardSet legalCardSet(CardSet held, Suit led, Card winning, const TableRules& rules) {
  return allowedCards(held, led, winning, rules).legal;
}

std::optional<PlayRefusal> playRefusal(Card card, const CardList& hand, const Trick& trick, const TableRules& rules) {
  CardSet held = CardSet::of(hand);
  held.add(card);
  const Allowed allowed = allowedCards(held, trick, rules);
  if (allowed.legal.contains(card)) return std::nullopt;
  if (allowed.following.contains(card)) return PlayRefusal::beatWinning;
  // Left out by following: the hand holds the led suit, or it is void and must trump.
  const CardSet ledCards = held & CardSet::ofSuitGroup(static_cast<int>(*trick.ledSuit()));
  return ledCards.empty() ? PlayRefusal::trumpWhenVoid : PlayRefusal::followSuit;
}

}  // namespace tamrik
