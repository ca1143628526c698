// The 24 cards: suits, ranks, card numbers (1-24, also the strength), trumps, points and hand order.
// Pure data and pure functions; a card crosses every boundary of the program as its number.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/inline_vector.h"
#include "base/json.h"

namespace tamrik {

enum class Suit : std::uint8_t { diamonds, hearts, spades, clubs };
enum class Rank : std::uint8_t { six, jack, queen, king, ten, ace };

inline constexpr int kSuitCount = 4;
inline constexpr int kRankCount = 6;
inline constexpr int kDeckSize = 24;

constexpr int rankPoints(Rank rank) {
  constexpr std::array<int, kRankCount> points{0, 2, 3, 4, 10, 11};
  return points[static_cast<int>(rank)];
}

namespace detail {

// Card numbers by suit * 6 + rank.
inline constexpr std::array<std::uint8_t, kSuitCount * kRankCount> kNumberOf{
    1, 16, 20, 2,  3,  4,   // diamonds: six, jack, queen, king, ten, ace
    5, 17, 21, 6,  7,  8,   // hearts
    9, 18, 22, 10, 11, 12,  // spades
    24, 19, 23, 13, 14, 15, // clubs
};

// What a card number stands for (index 0 unused).
struct CardFacts {
  Suit suit = Suit::diamonds;
  Rank rank = Rank::six;
  std::uint8_t points = 0;
};
inline constexpr std::array<CardFacts, kDeckSize + 1> kFactsOf = [] {
  std::array<CardFacts, kDeckSize + 1> facts{};
  for (int index = 0; index < kSuitCount * kRankCount; ++index) {
    const auto rank = static_cast<Rank>(index % kRankCount);
    facts[kNumberOf[index]] = {static_cast<Suit>(index / kRankCount), rank,
                               static_cast<std::uint8_t>(rankPoints(rank))};
  }
  return facts;
}();

}  // namespace detail

// A card, stored as its number: 1 (six of diamonds) to 24 (six of clubs), weakest to strongest. Every
// question asked of a card in play (its strength, trump, suit, points) is then one comparison or one
// lookup by number.
class Card {
 public:
  constexpr Card() = default;  // the six of diamonds
  constexpr Card(Suit suit, Rank rank)
      : number_(detail::kNumberOf[static_cast<int>(suit) * kRankCount + static_cast<int>(rank)]) {}

  constexpr Suit suit() const { return detail::kFactsOf[number_].suit; }
  constexpr Rank rank() const { return detail::kFactsOf[number_].rank; }
  // 1 (six of diamonds) to 24 (six of clubs), weakest to strongest.
  constexpr int number() const { return number_; }
  constexpr int points() const { return detail::kFactsOf[number_].points; }
  // Every club, every Jack and every Queen: the numbers 13 to 24.
  constexpr bool isTrump() const { return number_ >= 13; }
  // clubs for a trump, the printed suit otherwise.
  constexpr Suit effectiveSuit() const { return isTrump() ? Suit::clubs : suit(); }
  // 0 plain diamonds, 1 plain hearts, 2 plain spades, 3 trumps.
  constexpr int suitGroup() const { return static_cast<int>(effectiveSuit()); }

  friend constexpr bool operator==(Card, Card) = default;

 private:
  friend constexpr Card cardOf(int number);
  std::uint8_t number_ = 1;
};

// The canonical deck, in card-number order (index = number - 1).
inline constexpr std::array<Card, kDeckSize> kDeck{{
    {Suit::diamonds, Rank::six}, {Suit::diamonds, Rank::king}, {Suit::diamonds, Rank::ten},
    {Suit::diamonds, Rank::ace}, {Suit::hearts, Rank::six},    {Suit::hearts, Rank::king},
    {Suit::hearts, Rank::ten},   {Suit::hearts, Rank::ace},    {Suit::spades, Rank::six},
    {Suit::spades, Rank::king},  {Suit::spades, Rank::ten},    {Suit::spades, Rank::ace},
    {Suit::clubs, Rank::king},   {Suit::clubs, Rank::ten},     {Suit::clubs, Rank::ace},
    {Suit::diamonds, Rank::jack}, {Suit::hearts, Rank::jack},  {Suit::spades, Rank::jack},
    {Suit::clubs, Rank::jack},   {Suit::diamonds, Rank::queen}, {Suit::hearts, Rank::queen},
    {Suit::spades, Rank::queen}, {Suit::clubs, Rank::queen},   {Suit::clubs, Rank::six},
}};

// The card with number 1-24. REQUIRES: the number is in range (see cardFromNumber for outside input).
constexpr Card cardOf(int number) {
  Card card;
  card.number_ = static_cast<std::uint8_t>(number);
  return card;
}

// Strict lookup for outside input: fails with FormatError "card number out of range: " + number.
Card cardFromNumber(long long number);
// Lenient lookup: the card for an integer 1-24, absent for anything else (a non-integer, out of range).
std::optional<Card> cardFromJson(const Json& value);

// "six of diamonds", "Jack of clubs": for logs and tools, not for the screen.
std::string cardName(Card card);

// A hand, a trick's cards, a widow or a whole deck: cards in a meaningful order, stored inline.
using CardList = InlineVector<Card, kDeckSize>;

int points(const CardList& cards);

// The numbers of the cards as a JSON array, and back (strict: each element an integer 1-24, else
// FormatError "expected an int" or "card number out of range: " + number).
Json cardsToJson(const CardList& cards);
CardList cardsFromJson(const Json& numbers);

// A set of cards as a 24-bit mask: bit (number - 1) stands for a card. For the players' searches.
class CardSet {
 public:
  constexpr CardSet() = default;
  constexpr explicit CardSet(std::uint32_t bits) : bits_(bits) {}
  static constexpr CardSet of(const CardList& cards) {
    CardSet set;
    for (Card card : cards) set.add(card);
    return set;
  }
  static constexpr CardSet all() { return CardSet((1u << kDeckSize) - 1); }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool contains(Card card) const { return bits_ >> (card.number() - 1) & 1u; }
  constexpr void add(Card card) { bits_ |= 1u << (card.number() - 1); }
  constexpr void remove(Card card) { bits_ &= ~(1u << (card.number() - 1)); }
  constexpr int size() const { return __builtin_popcount(bits_); }
  constexpr bool empty() const { return bits_ == 0; }

  friend constexpr bool operator==(CardSet, CardSet) = default;
  friend constexpr CardSet operator|(CardSet a, CardSet b) { return CardSet(a.bits_ | b.bits_); }
  friend constexpr CardSet operator&(CardSet a, CardSet b) { return CardSet(a.bits_ & b.bits_); }
  friend constexpr CardSet operator-(CardSet a, CardSet b) { return CardSet(a.bits_ & ~b.bits_); }

 private:
  std::uint32_t bits_ = 0;
};

enum class HandOrder : std::uint8_t { ascending, descending };

// The display order of a hand: by suit group (plain diamonds, hearts, spades, then trumps), and within a
// group by number, weakest first for ascending, strongest first for descending. A strict weak order.
bool handOrderLess(Card a, Card b, HandOrder order);
void sortHand(CardList& hand, HandOrder order);

}  // namespace tamrik

template <>
struct std::hash<tamrik::Card> {
  std::size_t operator()(tamrik::Card card) const noexcept {
    return static_cast<std::size_t>(card.number());
  }
};
