#include "core/trick_rules.h"

#include <array>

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

namespace {

// The cards of each effective suit (the trumps under clubs), as masks.
constexpr std::array<CardSet, kSuitCount> kEffectiveSuitCards = [] {
  std::array<CardSet, kSuitCount> suits{};
  for (Card card : kDeck) suits[static_cast<int>(card.effectiveSuit())].add(card);
  return suits;
}();

// Every card stronger (higher numbered) than `card`.
constexpr CardSet strongerThan(Card card) { return CardSet(CardSet::all().bits() & ~((2u << (card.number() - 1)) - 1)); }

}  // namespace

CardList legalCards(const CardList& hand, const Trick& trick, const TableRules& rules) {
  const std::optional<Suit> led = trick.ledSuit();
  if (!led) return hand;

  // The same steps as on cards, on masks: the led suit, else (void) the trumps or the whole hand, then
  // under must-beat those that beat the winning card, when any does.
  const CardSet held = CardSet::of(hand);
  const CardSet trumps = kEffectiveSuitCards[static_cast<int>(Suit::clubs)];
  CardSet allowed = held & kEffectiveSuitCards[static_cast<int>(*led)];
  if (allowed.empty() && rules.mustTrumpWhenVoid) allowed = held & trumps;
  if (allowed.empty()) allowed = held;
  if (rules.mustBeat) {
    const Card winning = trick.winningPlay()->card;
    const CardSet beaters =
        strongerThan(winning) & (winning.isTrump() ? trumps : trumps | kEffectiveSuitCards[static_cast<int>(*led)]);
    if (const CardSet beating = allowed & beaters; !beating.empty()) allowed = beating;
  }
  if (allowed == held) return hand;

  CardList legal;
  for (Card card : hand) {
    if (allowed.contains(card)) legal.push_back(card);
  }
  return legal;
}

}  // namespace tamrik
