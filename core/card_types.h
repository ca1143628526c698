// The 24 cards: suits, ranks, card numbers (1-24, also the strength), trumps, points and hand order.
// Pure data and pure functions; a card crosses every boundary of the program as its number.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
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

namespace detail {
// The tables live at namespace scope because GCC builds a constexpr array local to a function afresh
// on the stack at every call.
inline constexpr std::array<int, kRankCount> kRankPoints{0, 2, 3, 4, 10, 11};
}  // namespace detail

constexpr int rankPoints(Rank rank) { return detail::kRankPoints[static_cast<int>(rank)]; }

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
  // 0 plain diamonds, 1 plain hearts, 2 plain spades, 3 trumps (kTrumpGroup): the effective suit's index.
  constexpr int suitGroup() const { return static_cast<int>(effectiveSuit()); }

  friend constexpr bool operator==(Card, Card) = default;
  // Strength order, which is card-number order. Two plain cards of different suits are ordered too,
  // though such a comparison never decides a trick.
  friend constexpr std::strong_ordering operator<=>(Card a, Card b) { return a.number() <=> b.number(); }

 private:
  friend constexpr Card cardOf(int number);
  std::uint8_t number_ = 1;
};

inline constexpr int kSuitGroupCount = 4;
inline constexpr int kTrumpGroup = 3;

// The 24 cards by name, weakest first; the comment is the card number.
inline constexpr Card kSixOfDiamonds{Suit::diamonds, Rank::six};     // 1
inline constexpr Card kKingOfDiamonds{Suit::diamonds, Rank::king};   // 2
inline constexpr Card kTenOfDiamonds{Suit::diamonds, Rank::ten};     // 3
inline constexpr Card kAceOfDiamonds{Suit::diamonds, Rank::ace};     // 4
inline constexpr Card kSixOfHearts{Suit::hearts, Rank::six};         // 5
inline constexpr Card kKingOfHearts{Suit::hearts, Rank::king};       // 6
inline constexpr Card kTenOfHearts{Suit::hearts, Rank::ten};         // 7
inline constexpr Card kAceOfHearts{Suit::hearts, Rank::ace};         // 8
inline constexpr Card kSixOfSpades{Suit::spades, Rank::six};         // 9
inline constexpr Card kKingOfSpades{Suit::spades, Rank::king};       // 10
inline constexpr Card kTenOfSpades{Suit::spades, Rank::ten};         // 11
inline constexpr Card kAceOfSpades{Suit::spades, Rank::ace};         // 12
inline constexpr Card kKingOfClubs{Suit::clubs, Rank::king};         // 13, the lowest trump
inline constexpr Card kTenOfClubs{Suit::clubs, Rank::ten};           // 14
inline constexpr Card kAceOfClubs{Suit::clubs, Rank::ace};           // 15
inline constexpr Card kJackOfDiamonds{Suit::diamonds, Rank::jack};   // 16
inline constexpr Card kJackOfHearts{Suit::hearts, Rank::jack};       // 17
inline constexpr Card kJackOfSpades{Suit::spades, Rank::jack};       // 18
inline constexpr Card kJackOfClubs{Suit::clubs, Rank::jack};         // 19
inline constexpr Card kQueenOfDiamonds{Suit::diamonds, Rank::queen}; // 20
inline constexpr Card kQueenOfHearts{Suit::hearts, Rank::queen};     // 21
inline constexpr Card kQueenOfSpades{Suit::spades, Rank::queen};     // 22
inline constexpr Card kQueenOfClubs{Suit::clubs, Rank::queen};       // 23
inline constexpr Card kSixOfClubs{Suit::clubs, Rank::six};           // 24, the strongest card

// The canonical deck, in card-number order (index = number - 1).
inline constexpr std::array<Card, kDeckSize> kDeck{{
    kSixOfDiamonds,   kKingOfDiamonds, kTenOfDiamonds, kAceOfDiamonds,
    kSixOfHearts,     kKingOfHearts,   kTenOfHearts,   kAceOfHearts,
    kSixOfSpades,     kKingOfSpades,   kTenOfSpades,   kAceOfSpades,
    kKingOfClubs,     kTenOfClubs,     kAceOfClubs,
    kJackOfDiamonds,  kJackOfHearts,   kJackOfSpades,  kJackOfClubs,
    kQueenOfDiamonds, kQueenOfHearts,  kQueenOfSpades, kQueenOfClubs,
    kSixOfClubs,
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

// A set of cards as a 24-bit mask: bit (number - 1) stands for a card, so the bits run in strength
// order. A plain value: hands, legal cards and what a player may hold, for the players' rules and
// searches and for the table's playable cards. Iterating visits the cards weakest first.
class CardSet {
 public:
  class Iterator {
   public:
    using value_type = Card;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;
    // Its cards are values, not references into the set, which the older categories want.
    using iterator_category = std::input_iterator_tag;

    constexpr Iterator() = default;
    constexpr Card operator*() const { return cardOf(std::countr_zero(bits_) + 1); }
    constexpr Iterator& operator++() {
      bits_ &= bits_ - 1;  // drops the lowest card
      return *this;
    }
    constexpr Iterator operator++(int) {
      const Iterator before = *this;
      ++*this;
      return before;
    }
    friend constexpr bool operator==(Iterator, Iterator) = default;

   private:
    friend class CardSet;
    constexpr explicit Iterator(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;  // the cards still to visit
  };

  constexpr CardSet() = default;
  constexpr explicit CardSet(std::uint32_t bits) : bits_(bits) {}
  constexpr CardSet(std::initializer_list<Card> cards) {
    for (Card card : cards) add(card);
  }
  static constexpr CardSet of(const CardList& cards) {
    CardSet set;
    for (Card card : cards) set.add(card);
    return set;
  }
  static constexpr CardSet all() { return CardSet((1u << kDeckSize) - 1); }
  // The cards from `lowest` to `highest` in strength order, both included; empty when `lowest` is
  // the stronger.
  static constexpr CardSet range(Card lowest, Card highest) {
    return CardSet(((bitOf(highest) << 1) - 1) & ~(bitOf(lowest) - 1));
  }
  // Every card stronger than `card`.
  static constexpr CardSet above(Card card) { return CardSet(all().bits_ & ~((bitOf(card) << 1) - 1)); }
  // The cards of suit group `group` (see Card::suitGroup). REQUIRES: 0 <= group < kSuitGroupCount.
  static constexpr CardSet ofSuitGroup(int group) {
    // Each group is a run of numbers: the plain suits 1-4, 5-8 and 9-12, the trumps 13-24.
    return group == kTrumpGroup ? range(kKingOfClubs, kSixOfClubs) : CardSet(0xFu << (4 * group));
  }
  static constexpr CardSet trumps() { return ofSuitGroup(kTrumpGroup); }
  // The four cards of `rank`, one of each printed suit.
  static constexpr CardSet ofRank(Rank rank) {
    return {Card{Suit::diamonds, rank}, Card{Suit::hearts, rank}, Card{Suit::spades, rank}, Card{Suit::clubs, rank}};
  }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool contains(Card card) const { return (bits_ & bitOf(card)) != 0; }
  constexpr void add(Card card) { bits_ |= bitOf(card); }
  constexpr void remove(Card card) { bits_ &= ~bitOf(card); }
  constexpr int size() const {
    // Counted in place: without a popcount instruction in the baseline x86-64 target, GCC makes
    // std::popcount a library call, which the rule tables would pay for at every count.
    std::uint32_t v = bits_ - ((bits_ >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
  }
  constexpr bool empty() const { return bits_ == 0; }
  // The weakest and the strongest card of the set; absent when it is empty.
  constexpr std::optional<Card> lowest() const {
    if (empty()) return std::nullopt;
    return cardOf(std::countr_zero(bits_) + 1);
  }
  constexpr std::optional<Card> highest() const {
    if (empty()) return std::nullopt;
    return cardOf(static_cast<int>(std::bit_width(bits_)));
  }

  constexpr Iterator begin() const { return Iterator(bits_); }
  constexpr Iterator end() const { return Iterator(); }

  friend constexpr bool operator==(CardSet, CardSet) = default;
  friend constexpr CardSet operator|(CardSet a, CardSet b) { return CardSet(a.bits_ | b.bits_); }
  friend constexpr CardSet operator&(CardSet a, CardSet b) { return CardSet(a.bits_ & b.bits_); }
  friend constexpr CardSet operator-(CardSet a, CardSet b) { return CardSet(a.bits_ & ~b.bits_); }
  constexpr CardSet& operator|=(CardSet other) { return *this = *this | other; }
  constexpr CardSet& operator&=(CardSet other) { return *this = *this & other; }
  constexpr CardSet& operator-=(CardSet other) { return *this = *this - other; }

 private:
  static constexpr std::uint32_t bitOf(Card card) { return 1u << (card.number() - 1); }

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
