// A trick as a value, and the questions asked of it: which cards may be played, who is winning,
// what it is worth. The runner, the computer players and the table all use these functions.
#pragma once

#include <cstdint>
#include <optional>

#include "core/card_types.h"
#include "core/table_rules.h"

namespace tamrik {

struct Play {
  int seat = 0;
  Card card;
  friend bool operator==(const Play&, const Play&) = default;
};

// The agreements that restrict a play are the match's, passed to legalCards; a trick carries only cards.
struct Trick {
  int leader = 0;
  InlineVector<Play, 3> plays;

  void addPlay(int seat, Card card) { plays.push_back({seat, card}); }
  // The effective suit of the first card; absent while the trick is empty.
  std::optional<Suit> ledSuit() const;
  // The play that currently wins: the highest trump, else the highest card of the led suit.
  std::optional<Play> winningPlay() const;
  int points() const;
  CardList cards() const;

  friend bool operator==(const Trick&, const Trick&) = default;
};

// Whether `card` would take over a trick currently won by `winning`, with `led` the led suit.
bool beats(Card card, Card winning, Suit led);
// Every card that beats `winning` with `led` the led suit: the stronger trumps, and over a plain card
// the stronger cards of the led suit too.
CardSet beatersOf(Card winning, Suit led);

// The cards of `hand` that may be played into `trick`, in hand order: the whole hand for an empty
// trick; else the cards of the led suit, or when void the trumps (must-trump-when-void) or the whole
// hand; then under must-beat only those that beat the winning card, when any does.
CardList legalCards(const CardList& hand, const Trick& trick, const TableRules& rules);

// The same rule on masks, for searches that keep a trick that has cards as its led suit and winning
// card: the cards of `held` that may be played into it.
CardSet legalCardSet(CardSet held, Suit led, Card winning, const TableRules& rules);

// Which step of the legal-card rule leaves a card out: it is not of the led suit while the hand holds
// that suit; the hand is void in the led suit and must trump (must-trump-when-void) but the card is no
// trump; or it follows as it must but does not beat the winning card while another card would
// (must-beat).
enum class PlayRefusal : std::uint8_t { followSuit, trumpWhenVoid, beatWinning };

// Why `card` may not be played from `hand` into `trick`; none when it is one of legalCards. The card
// is judged as held, whether or not `hand` lists it.
std::optional<PlayRefusal> playRefusal(Card card, const CardList& hand, const Trick& trick, const TableRules& rules);

}  // namespace tamrik
