/*
 * Checks the table of opponent names and the seeded choice of two of them. One test looks at the
 * table's contents, the rest at opponentsForSeed: that it repeats itself, gives two different
 * names, spreads them evenly, and keeps the picks pinned for known seeds. Reordering the table or
 * changing the generator can break the pinned picks even where the other tests still pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "i18n/catalog.h"

namespace tamrik::i18n {
namespace {

// Counts on single spaces between words: "Baba Yaga" has one space and gives 2.
std::size_t wordCount(std::string_view name) { return std::count(name.begin(), name.end(), ' ') + 1; }

bool hasCyrillic(std::string_view text) {
  // Cyrillic letters are encoded in UTF-8 with a lead byte 0xD0 or 0xD1.
  return std::any_of(text.begin(), text.end(), [](char c) {
    // char may be signed, in which case 0xd0 would be negative and never equal the constants.
    auto byte = static_cast<unsigned char>(c);
    return byte == 0xd0 || byte == 0xd1;
  });
}

TEST(OpponentNames, TableHoldsFortySevenDistinctNicknamesInBothLanguages) {
  std::span<const OpponentName> names = opponentNames();
  EXPECT_EQ(names.size(), 47u);
  std::set<std::string_view> english;
  std::set<std::string_view> russian;
  for (const OpponentName& name : names) {
    // insert().second is false when the name is already there.
    EXPECT_TRUE(english.insert(name.english).second) << "duplicate " << name.english;
    EXPECT_TRUE(russian.insert(name.russian).second) << "duplicate " << name.russian;
    EXPECT_FALSE(name.english.empty());
    EXPECT_FALSE(hasCyrillic(name.english)) << name.english;
    EXPECT_TRUE(hasCyrillic(name.russian)) << name.russian;
    EXPECT_LE(wordCount(name.english), 2u) << name.english;
    EXPECT_LE(wordCount(name.russian), 2u) << name.russian;
    EXPECT_EQ(name.in(Language::english), name.english);
    EXPECT_EQ(name.in(Language::russian), name.russian);
  }
}

TEST(OpponentNames, SameSeedGivesTheSameTwoDifferentOpponents) {
  // Zero, negative and extreme seeds: the generator's state is unsigned, so -1 becomes 2^64 - 1
  // instead of overflowing.
  for (std::int64_t seed : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{1700000000123},
                            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    std::array<OpponentName, 2> first = opponentsForSeed(seed);
    EXPECT_EQ(opponentsForSeed(seed), first) << seed;
    EXPECT_NE(first[0], first[1]) << seed;
    for (const OpponentName& picked : first) {
      EXPECT_NE(std::find(opponentNames().begin(), opponentNames().end(), picked), opponentNames().end());
    }
  }
}

TEST(OpponentNames, EveryNameTurnsUpOnBothSeatsAcrossSeeds) {
  // 9400 seeds: about 200 appearances per name and seat if the shuffle is fair.
  std::map<std::string_view, int> seat1;
  std::map<std::string_view, int> seat2;
  for (std::int64_t seed = 0; seed < 9400; ++seed) {
    std::array<OpponentName, 2> picked = opponentsForSeed(1700000000000 + seed);
    ++seat1[picked[0].english];
    ++seat2[picked[1].english];
  }
  // A fair count of 200 has a standard deviation of about 14, so 100 and 300 lie some seven
  // deviations away. A name that was not picked reads as 0 through operator[] and fails.
  for (const OpponentName& name : opponentNames()) {
    EXPECT_GT(seat1[name.english], 100) << name.english;
    EXPECT_LT(seat1[name.english], 300) << name.english;
    EXPECT_GT(seat2[name.english], 100) << name.english;
    EXPECT_LT(seat2[name.english], 300) << name.english;
  }
}

TEST(OpponentNames, KnownSeedsKeepTheirOpponents) {
  // Saved matches rely on these staying the same from one version to the next (worked out with a
  // separate implementation of the generator and the shuffle).
  struct Case {
    std::int64_t seed;
    std::string_view seat1;
    std::string_view seat2;
  };
  const Case cases[] = {
      {0, "Ilya Muromets", "Baba Yaga"},
      {1700000000123, "Don Quixote", "Athos"},
      {-1, "Alice", "Cleopatra"},
  };
  for (const Case& c : cases) {
    std::array<OpponentName, 2> picked = opponentsForSeed(c.seed);
    EXPECT_EQ(picked[0].english, c.seat1) << c.seed;
    EXPECT_EQ(picked[1].english, c.seat2) << c.seed;
  }
}

}  // namespace
}  // namespace tamrik::i18n
