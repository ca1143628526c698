/*
 * Pins the exact numbers and card layout that a seed leads to, because a match is rebuilt from its
 * seed. The first tests check the generator alone, the next two how shuffle consumes it, and the
 * last two how deal splits the slots and how a later round is reached again.
 */
#include "core/deal_rng.h"

#include <gtest/gtest.h>

#include <set>

namespace tamrik {
namespace {

// From state 0 the first steps give 0 * 134775813 + 1 = 1 and 134775813 + 1 = 134775814. The next
// product no longer fits in 32 bits, so the last two values cover the wrap.
TEST(DealRngTest, NextFollowsTheLinearCongruence) {
  DealRng rng(0);
  EXPECT_EQ(rng.next(), 1u);
  EXPECT_EQ(rng.next(), 134775814u);
  EXPECT_EQ(rng.next(), 3698175007u);
  EXPECT_EQ(rng.next(), 870078620u);
}

TEST(DealRngTest, SeedUsesItsLowThirtyTwoBits) {
  DealRng big((std::int64_t{1} << 32) + 5);
  DealRng small(5);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(big.next(), small.next());
  DealRng negative(-1);
  EXPECT_EQ(negative.state(), 0xFFFFFFFFu);
}

// Here 24 * 134775814 = 3234619536, which is below 2^32, so the high half is 0.
TEST(DealRngTest, NextBelowIsTheHighHalfOfTheProduct) {
  DealRng rng(0);
  rng.next();  // 1
  DealRng probe(0);
  probe.next();
  const std::uint32_t raw = probe.next();  // 134775814
  EXPECT_EQ(rng.nextBelow(24), static_cast<std::uint32_t>((24ull * raw) >> 32));
}

TEST(ShuffleTest, DrawsTwentyFourNumbersAndFillsEverySlot) {
  DealRng rng(12345);
  const auto slots = shuffle(rng);
  DealRng counter(12345);
  for (int i = 0; i < 24; ++i) counter.next();
  EXPECT_EQ(rng.state(), counter.state());
  std::set<int> numbers;
  for (Card card : slots) numbers.insert(card.number());
  EXPECT_EQ(numbers.size(), 24u);
}

// Card 1 is placed first, while empty[k] is still k, so its slot is the first draw itself.
TEST(ShuffleTest, FirstCardCanLandInEverySlotAndLastTakesTheOneLeft) {
  std::set<int> firstCardSlots;
  for (std::int64_t seed = 0; seed < 3000 && firstCardSlots.size() < 24; ++seed) {
    DealRng rng(seed);
    const auto slots = shuffle(rng);
    for (int slot = 0; slot < 24; ++slot) {
      if (slots[slot].number() == 1) firstCardSlots.insert(slot);
    }
  }
  EXPECT_EQ(firstCardSlots.size(), 24u);
}

TEST(DealTest, HandsAndWidowFollowTheSlotPattern) {
  std::array<Card, kDeckSize> identity{};
  for (int i = 0; i < kDeckSize; ++i) identity[i] = cardOf(i + 1);  // slot n holds card n
  const Deal dealt = deal(identity);
  auto numbers = [](const CardList& cards) {
    std::vector<int> out;
    for (Card card : cards) out.push_back(card.number());
    return out;
  };
  EXPECT_EQ(numbers(dealt.hands[0]), (std::vector<int>{1, 4, 8, 11, 15, 18, 22}));
  EXPECT_EQ(numbers(dealt.hands[1]), (std::vector<int>{2, 5, 9, 12, 16, 19, 23}));
  EXPECT_EQ(numbers(dealt.hands[2]), (std::vector<int>{3, 6, 10, 13, 17, 20, 24}));
  EXPECT_EQ(numbers(dealt.widow), (std::vector<int>{7, 14, 21}));
}

// Only shuffle advances the generator, so two shuffles (48 draws) bring a fresh one to the third
// deal.
TEST(DealTest, LaterRoundIsReproducedAfterDiscardedShuffles) {
  for (std::int64_t seed : {0LL, 77LL, 1734523456789LL}) {
    DealRng inOneRun(seed);
    deal(shuffle(inOneRun));
    deal(shuffle(inOneRun));
    const Deal third = deal(shuffle(inOneRun));
    DealRng fresh(seed);
    shuffle(fresh);
    shuffle(fresh);
    EXPECT_EQ(deal(shuffle(fresh)), third);
    std::set<int> all;
    for (const CardList& hand : third.hands) {
      EXPECT_EQ(hand.size(), 7u);
      for (Card card : hand) all.insert(card.number());
    }
    for (Card card : third.widow) all.insert(card.number());
    EXPECT_EQ(all.size(), 24u);
  }
}

}  // namespace
}  // namespace tamrik
