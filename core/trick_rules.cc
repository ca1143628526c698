#include "core/trick_rules.h"

namespace tamrik {

std::optional<Suit> Trick::ledSuit() const {
  if (plays.empty()) return std::nullopt;
  return plays.front().card.effectiveSuit();
}

std::optional<Play> Trick::winningPlay() const {
  if (plays.empty()) return std::nullopt;
  const Suit led = plays.front().card.effectiveSuit();
  const Play* best = nullptr;
  bool bestIsTrump = false;
  for (const Play& play : plays) {
    const bool trump = play.card.isTrump();
    if (!trump && play.card.effectiveSuit() != led) continue;
    if (!best || (trump && !bestIsTrump) ||
        (trump == bestIsTrump && play.card.number() > best->card.number())) {
      best = &play;
      bestIsTrump = trump;
    }
  }
  return *best;  // the leader's card always qualifies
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
  if (!card.isTrump() && card.suit != led) return false;
  if (winning.number() >= card.number()) return false;
  if (card.isTrump()) return true;
  return !winning.isTrump();
}

CardList legalCards(const CardList& hand, const Trick& trick, const TableRules& rules) {
  const std::optional<Suit> led = trick.ledSuit();
  if (!led) return hand;

  CardList candidates;
  for (Card card : hand) {
    if (card.effectiveSuit() == *led) candidates.push_back(card);
  }
  if (candidates.empty()) {
    if (rules.mustTrumpWhenVoid) {
      for (Card card : hand) {
        if (card.isTrump()) candidates.push_back(card);
      }
    }
    if (candidates.empty()) candidates = hand;
  }

  if (rules.mustBeat) {
    const Card winning = trick.winningPlay()->card;
    CardList beating;
    for (Card card : candidates) {
      if (beats(card, winning, *led)) beating.push_back(card);
    }
    if (!beating.empty()) return beating;
  }
  return candidates;
}

}  // namespace tamrik
