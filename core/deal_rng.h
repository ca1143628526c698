// DealRng, the shuffle and the deal. A match is fully determined by its seed and the decisions taken:
// round r is dealt by the (r + 1)-th shuffle drawn from the match's generator.
#pragma once

#include <array>
#include <cstdint>

#include "core/card_types.h"

namespace tamrik {

// A 32-bit linear congruential generator: state <- state * 134775813 + 1 (mod 2^32).
class DealRng {
 public:
  // The state is the seed's low 32 bits, so any stored seed works.
  explicit constexpr DealRng(std::int64_t seed = 0) : state_(static_cast<std::uint32_t>(seed)) {}

  constexpr std::uint32_t next() {
    state_ = state_ * 134775813u + 1u;
    return state_;
  }
  // 0 to n - 1 as the high half of n * next(), without rejecting the bias. REQUIRES: n >= 1.
  constexpr std::uint32_t nextBelow(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * next()) >> 32);
  }
  constexpr std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

// Three hands of seven cards in the order dealt, seats 0, 1, 2, and the three-card widow.
struct Deal {
  std::array<CardList, 3> hands;
  CardList widow;

  friend bool operator==(const Deal&, const Deal&) = default;
};

// Places the canonical deck's cards, in number order, one at a time into a random empty slot.
// Draws exactly 24 numbers.
std::array<Card, kDeckSize> shuffle(DealRng& rng);

// Splits the shuffled slots round the table one at a time, one card to the widow after every two
// rounds (slots 7, 14, 21).
Deal deal(const std::array<Card, kDeckSize>& slots);

}  // namespace tamrik
