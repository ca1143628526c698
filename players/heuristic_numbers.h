// Card numbers as the rule-based players see them: points of a number, the four number classes, and
// sets of numbers as bit masks (bit n stands for card number n) with the "lowest of", "highest of" and
// "A, else B, else C" questions the rule tables ask. Zero means "no card" throughout.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/card_types.h"

namespace tamrik::heuristic {

// The card points of a number 1-24; 0 for 0 (no card).
constexpr int pointsOf(int number) {
  constexpr int kPoints[25] = {0, 0, 4, 10, 11, 0, 4, 10, 11, 0, 4, 10, 11, 4, 10, 11, 2, 2, 2, 2, 3, 3, 3, 3, 0};
  return kPoints[number];
}

constexpr bool isPlain(int number) { return number >= 1 && number <= 12; }
constexpr bool isTrump(int number) { return number >= 13 && number <= 24; }
// 0 diamonds (1-4), 1 hearts (5-8), 2 spades (9-12), 3 trumps (13-24). REQUIRES: number in 1-24.
constexpr int classOf(int number) { return number <= 12 ? (number - 1) / 4 : 3; }

// A set of card numbers.
class Numbers {
 public:
  constexpr Numbers() = default;
  constexpr Numbers(std::initializer_list<int> numbers) {
    for (int number : numbers) bits_ |= 1u << number;
  }
  static constexpr Numbers fromBits(std::uint32_t bits) {
    Numbers set;
    set.bits_ = bits;
    return set;
  }
  // from to to, both included.
  static constexpr Numbers range(int from, int to) {
    return fromBits(((2u << to) - 1) & ~((1u << from) - 1));
  }
  // Every number greater than `number` (0 gives all of 1-24).
  static constexpr Numbers above(int number) { return range(number + 1, 24); }
  static constexpr Numbers ofClass(int numberClass) {
    return numberClass == 3 ? range(13, 24) : range(numberClass * 4 + 1, numberClass * 4 + 4);
  }
  static constexpr Numbers of(const CardList& cards) {
    Numbers set;
    for (Card card : cards) set.bits_ |= 1u << card.number();
    return set;
  }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool contains(int number) const { return number > 0 && (bits_ >> number & 1u); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr int size() const { return __builtin_popcount(bits_); }
  // The lowest and highest member; 0 when empty.
  constexpr int lowest() const { return bits_ ? __builtin_ctz(bits_) : 0; }
  constexpr int highest() const { return bits_ ? 31 - __builtin_clz(bits_) : 0; }
  constexpr void add(int number) { bits_ |= 1u << number; }
  constexpr void remove(int number) { bits_ &= ~(1u << number); }

  friend constexpr Numbers operator&(Numbers a, Numbers b) { return fromBits(a.bits_ & b.bits_); }
  friend constexpr Numbers operator|(Numbers a, Numbers b) { return fromBits(a.bits_ | b.bits_); }
  friend constexpr Numbers operator-(Numbers a, Numbers b) { return fromBits(a.bits_ & ~b.bits_); }
  friend constexpr bool operator==(Numbers, Numbers) = default;

 private:
  std::uint32_t bits_ = 0;
};

// The lowest and the highest number of `list` that belongs to `set`; 0 when none does.
constexpr int lowestOf(Numbers list, Numbers set) { return (list & set).lowest(); }
constexpr int highestOf(Numbers list, Numbers set) { return (list & set).highest(); }

// "A, else B, else C": the first number that is present (non-zero); 0 when none is.
constexpr int either(int first) { return first; }
template <typename... Rest>
constexpr int either(int first, Rest... rest) {
  return first != 0 ? first : either(rest...);
}

// The plain sixes, kings, tens and aces of the three plain suits.
inline constexpr Numbers kPlainSixes{1, 5, 9};
inline constexpr Numbers kPlainKings{2, 6, 10};
inline constexpr Numbers kPlainTens{3, 7, 11};
inline constexpr Numbers kPlainAces{4, 8, 12};
// King, ten and ace of clubs: the three low trumps.
inline constexpr Numbers kLowClubs{13, 14, 15};
inline constexpr Numbers kJacks{16, 17, 18, 19};
inline constexpr Numbers kAllCards = Numbers::range(1, 24);

}  // namespace tamrik::heuristic
