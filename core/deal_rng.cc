#include "core/deal_rng.h"

namespace tamrik {

std::array<Card, kDeckSize> shuffle(DealRng& rng) {
  std::array<Card, kDeckSize> slots{};
  std::uint32_t filled = 0;  // bit i: slot i + 1 holds a card
  for (int index = 0; index < kDeckSize; ++index) {
    const std::uint32_t empty = static_cast<std::uint32_t>(kDeckSize - index);
    std::uint32_t k = rng.nextBelow(empty);
    int slot = 0;
    for (;; ++slot) {
      if (filled >> slot & 1u) continue;
      if (k == 0) break;
      --k;
    }
    filled |= 1u << slot;
    slots[slot] = kDeck[index];
  }
  return slots;
}

Deal deal(const std::array<Card, kDeckSize>& slots) {
  // Slot numbers from 1, as dealt: seat 0, seat 1, seat 2, and the widow.
  static constexpr std::array<std::array<int, 7>, 3> kHandSlots{{
      {1, 4, 8, 11, 15, 18, 22},
      {2, 5, 9, 12, 16, 19, 23},
      {3, 6, 10, 13, 17, 20, 24},
  }};
  static constexpr std::array<int, 3> kWidowSlots{7, 14, 21};
  Deal result;
  for (int seat = 0; seat < 3; ++seat) {
    for (int slot : kHandSlots[seat]) result.hands[seat].push_back(slots[slot - 1]);
  }
  for (int slot : kWidowSlots) result.widow.push_back(slots[slot - 1]);
  return result;
}

}  // namespace tamrik
