#include "core/deal_rng.h"

#include <algorithm>

namespace tamrik {

std::array<Card, kDeckSize> shuffle(DealRng& rng) {
  std::array<Card, kDeckSize> slots{};
  // The empty slots in ascending order; the k-th is taken and closed up behind.
  std::array<std::uint8_t, kDeckSize> empty{};
  for (int slot = 0; slot < kDeckSize; ++slot) empty[slot] = static_cast<std::uint8_t>(slot);
  for (int index = 0; index < kDeckSize; ++index) {
    const std::uint32_t remaining = static_cast<std::uint32_t>(kDeckSize - index);
    const std::uint32_t k = rng.nextBelow(remaining);
    slots[empty[k]] = kDeck[index];
    std::copy(empty.begin() + k + 1, empty.begin() + remaining, empty.begin() + k);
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
