/*
 * Checks the card numbering, the JSON and number lookups, the hand order and the bit-mask sets
 * against values written out by hand or against the cards' own comparisons. Cards are reached by
 * more than one route, by number, by suit and rank, by name and by mask bit, so that tables which
 * disagree with each other show up. The deck is small enough for several set tests to try every
 * card, pair or triple instead of samples. The tests share no state and can run in any order.
 */
#include "core/card_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"

namespace tamrik {
namespace {

// Goes from suit and rank through kNumberOf, whereas cardOf takes the number directly; comparing
// the two results therefore tests the table.
constexpr Card c(Suit suit, Rank rank) { return {suit, rank}; }

// The totals follow from the rules: each suit is worth 0 + 2 + 3 + 4 + 10 + 11 = 30, so four suits
// give 120. The trumps are the six clubs plus the Jack and Queen of the three other suits, 12 in
// all.
TEST(CardsTest, DeckHoldsTwentyFourDistinctCardsWorthOneHundredTwenty) {
  std::set<int> seen;
  int trumps = 0;
  int total = 0;
  for (int number = 1; number <= kDeckSize; ++number) {
    const Card card = cardOf(number);
    EXPECT_EQ(card.number(), number) << cardName(card);
    seen.insert(card.number());
    trumps += card.isTrump();
    total += card.points();
  }
  EXPECT_EQ(seen.size(), 24u);
  EXPECT_EQ(trumps, 12);
  EXPECT_EQ(total, 120);
  // Clubs are left out because effectiveSuit also answers clubs for the trumps. Each other suit
  // loses its Jack and Queen to them and keeps four cards.
  for (Suit suit : {Suit::diamonds, Suit::hearts, Suit::spades}) {
    int plain = 0;
    for (Card card : kDeck) plain += card.effectiveSuit() == suit;
    EXPECT_EQ(plain, 4);
  }
}

// The samples sit at the edges of the runs: 12 and 13 where plain cards give way to trumps, 16 and
// 19 around the Jacks, 20 and 23 around the Queens.
TEST(CardsTest, NumbersNameTheCardsOfTheCanonicalList) {
  EXPECT_EQ(cardOf(1), c(Suit::diamonds, Rank::six));
  EXPECT_EQ(cardOf(12), c(Suit::spades, Rank::ace));
  EXPECT_EQ(cardOf(13), c(Suit::clubs, Rank::king));
  EXPECT_EQ(cardOf(16), c(Suit::diamonds, Rank::jack));
  EXPECT_EQ(cardOf(19), c(Suit::clubs, Rank::jack));
  EXPECT_EQ(cardOf(20), c(Suit::diamonds, Rank::queen));
  EXPECT_EQ(cardOf(23), c(Suit::clubs, Rank::queen));
  EXPECT_EQ(cardOf(24), c(Suit::clubs, Rank::six));
}

// A red or spade Jack or Queen must report group 3 and not its printed suit, while the ten of
// spades stays in group 2.
TEST(CardsTest, TrumpsFormOneSuitOfTheirOwn) {
  EXPECT_EQ(c(Suit::hearts, Rank::jack).effectiveSuit(), Suit::clubs);
  EXPECT_EQ(c(Suit::spades, Rank::queen).suitGroup(), 3);
  EXPECT_EQ(c(Suit::diamonds, Rank::queen).suitGroup(), 3);
  EXPECT_TRUE(c(Suit::clubs, Rank::ace).isTrump());
  EXPECT_TRUE(c(Suit::clubs, Rank::six).isTrump());
  EXPECT_FALSE(c(Suit::hearts, Rank::ace).isTrump());
  EXPECT_EQ(c(Suit::spades, Rank::ten).suitGroup(), 2);
}

TEST(CardsTest, StrictLookupRefusesNumbersOutOfRange) {
  // Zero and 25 are the nearest values outside the range on either side.
  for (long long bad : {0LL, 25LL, -1LL}) {
    try {
      cardFromNumber(bad);
      // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
      FAIL() << bad;
    } catch (const FormatError& error) {
      EXPECT_EQ(std::string(error.what()), "card number out of range: " + std::to_string(bad));
    }
  }
  EXPECT_EQ(cardFromNumber(24), c(Suit::clubs, Rank::six));
}

TEST(CardsTest, LenientLookupGivesAbsentForAnythingButOneToTwentyFour) {
  // 7.0 is refused for its type although its value is whole, and "7" because it is a string. The
  // last value is 2^64 - 1, which does not fit in long long.
  for (const Json& bad : {Json(0), Json(25), Json("7"), Json(7.0), Json(nullptr), Json(18446744073709551615ULL)}) {
    EXPECT_FALSE(cardFromJson(bad).has_value()) << bad.dump();
  }
  EXPECT_EQ(cardFromJson(Json(19)), c(Suit::clubs, Rank::jack));
}

TEST(CardsTest, CardListsFromJsonCheckEveryElement) {
  EXPECT_EQ(cardsFromJson(Json::parse("[1,24]")), (CardList{cardOf(1), cardOf(24)}));
  EXPECT_THROW(cardsFromJson(Json::parse("[1,\"2\"]")), FormatError);
  try {
    // The parser stores 30 as unsigned, so cardsFromJson replaces it with 25 for the range check.
    // Expecting 30 in the message proves that the text comes from the element itself.
    cardsFromJson(Json::parse("[3,30]"));
    FAIL();
  } catch (const FormatError& error) {
    EXPECT_STREQ(error.what(), "card number out of range: 30");
  }
}

TEST(HandOrderTest, GroupsPlainSuitsThenTrumpsAndOrdersWithinEachGroup) {
  // By number the hand is 4, 20, 5, 13, 9. Ascending gives 4, 5, 9, 13, 20 and descending gives 4,
  // 5, 9, 20, 13: only the two trumps change places, because each plain group holds a single card
  // and the groups keep their order.
  CardList hand{c(Suit::diamonds, Rank::ace), c(Suit::diamonds, Rank::queen), c(Suit::hearts, Rank::six),
                c(Suit::clubs, Rank::king), c(Suit::spades, Rank::six)};
  CardList ascending = hand;
  sortHand(ascending, HandOrder::ascending);
  EXPECT_EQ(ascending, (CardList{c(Suit::diamonds, Rank::ace), c(Suit::hearts, Rank::six),
                                 c(Suit::spades, Rank::six), c(Suit::clubs, Rank::king),
                                 c(Suit::diamonds, Rank::queen)}));
  CardList descending = hand;
  sortHand(descending, HandOrder::descending);
  EXPECT_EQ(descending, (CardList{c(Suit::diamonds, Rank::ace), c(Suit::hearts, Rank::six),
                                  c(Suit::spades, Rank::six), c(Suit::diamonds, Rank::queen),
                                  c(Suit::clubs, Rank::king)}));
}

TEST(CardsTest, NamedCardsAreTheCardsOfTheirNumbers) {
  struct Case {
    Card card;
    int number;
    const char* name;
  };
  const Case cases[] = {
      {kSixOfDiamonds, 1, "six of diamonds"},    {kKingOfDiamonds, 2, "king of diamonds"},
      {kTenOfDiamonds, 3, "ten of diamonds"},    {kAceOfDiamonds, 4, "ace of diamonds"},
      {kSixOfHearts, 5, "six of hearts"},        {kKingOfHearts, 6, "king of hearts"},
      {kTenOfHearts, 7, "ten of hearts"},        {kAceOfHearts, 8, "ace of hearts"},
      {kSixOfSpades, 9, "six of spades"},        {kKingOfSpades, 10, "king of spades"},
      {kTenOfSpades, 11, "ten of spades"},       {kAceOfSpades, 12, "ace of spades"},
      {kKingOfClubs, 13, "king of clubs"},       {kTenOfClubs, 14, "ten of clubs"},
      {kAceOfClubs, 15, "ace of clubs"},         {kJackOfDiamonds, 16, "Jack of diamonds"},
      {kJackOfHearts, 17, "Jack of hearts"},     {kJackOfSpades, 18, "Jack of spades"},
      {kJackOfClubs, 19, "Jack of clubs"},       {kQueenOfDiamonds, 20, "Queen of diamonds"},
      {kQueenOfHearts, 21, "Queen of hearts"},   {kQueenOfSpades, 22, "Queen of spades"},
      {kQueenOfClubs, 23, "Queen of clubs"},     {kSixOfClubs, 24, "six of clubs"},
  };
  // Each row ties three things together: the named constant, the lookup by number and the printed
  // name. All 24 rows together also cover every entry of cardName's tables.
  for (const Case& c : cases) {
    EXPECT_EQ(c.card.number(), c.number) << c.name;
    EXPECT_EQ(cardOf(c.number), c.card) << c.name;
    EXPECT_EQ(cardName(c.card), c.name);
  }
}

TEST(CardsTest, CardsCompareByStrength) {
  // is_sorted alone would accept equal neighbours; the distinct numbers are checked in the table
  // test above.
  EXPECT_TRUE(std::is_sorted(kDeck.begin(), kDeck.end()));
  EXPECT_LT(kAceOfSpades, kKingOfClubs) << "every trump above every plain card";
  EXPECT_LT(kJackOfClubs, kQueenOfDiamonds);
  EXPECT_GT(kSixOfClubs, kQueenOfClubs);
  EXPECT_LE(kTenOfHearts, kTenOfHearts);
  EXPECT_EQ(std::max(kJackOfSpades, kKingOfClubs), kJackOfSpades);
}

TEST(CardSetTest, MaskHoldsCardsByNumber) {
  CardSet set = CardSet::of({cardOf(1), cardOf(24)});
  // Card n sits at bit n - 1, so cards 1 and 24 take bits 0 and 23.
  EXPECT_EQ(set.bits(), 1u | 1u << 23);
  EXPECT_TRUE(set.contains(cardOf(24)));
  EXPECT_EQ(set, (CardSet{kSixOfClubs, kSixOfDiamonds}));
  set.remove(cardOf(1));
  EXPECT_EQ(set.size(), 1);
  EXPECT_EQ(CardSet::all().size(), 24);
  // The set holds only card 24 here. Adding 8 and 7 and taking 7 away leaves 8 and 24, and the
  // trump mask then drops 8.
  set |= CardSet{kAceOfHearts, kTenOfHearts};
  set -= CardSet{kTenOfHearts};
  EXPECT_EQ(set, (CardSet{kAceOfHearts, kSixOfClubs}));
  set &= CardSet::trumps();
  EXPECT_EQ(set, CardSet{kSixOfClubs});
}

TEST(CardSetTest, VisitsItsCardsWeakestFirstAndNamesTheEnds) {
  // Checked at compile time: the concept reads iterator_concept, so it holds although
  // iterator_category says input.
  static_assert(std::forward_iterator<CardSet::Iterator>);
  struct Case {
    std::string name;
    CardSet set;
    CardList weakestFirst;
  };
  // The unordered case lists numbers 22, 4, 13, 11, 19 and must come back as 4, 11, 13, 19, 22.
  const std::vector<Case> cases{
      {"empty", CardSet(), {}},
      {"one card", CardSet{kJackOfHearts}, {kJackOfHearts}},
      {"both ends of the deck", CardSet{kSixOfClubs, kSixOfDiamonds}, {kSixOfDiamonds, kSixOfClubs}},
      {"listed in no order", CardSet{kQueenOfSpades, kAceOfDiamonds, kKingOfClubs, kTenOfSpades, kJackOfClubs},
       {kAceOfDiamonds, kTenOfSpades, kKingOfClubs, kJackOfClubs, kQueenOfSpades}},
      {"the whole deck", CardSet::all(), CardList::from(kDeck)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CardList::from(c.set), c.weakestFirst) << c.name;
    // Walking the iterator clears one bit per step, while size() counts the bits arithmetically,
    // so the two counts check each other.
    EXPECT_EQ(std::distance(c.set.begin(), c.set.end()), c.set.size()) << c.name;
    if (c.weakestFirst.empty()) {
      EXPECT_FALSE(c.set.lowest()) << c.name;
      EXPECT_FALSE(c.set.highest()) << c.name;
    } else {
      // An optional compares directly with a card and is unequal when absent, so a missing end
      // fails here without being dereferenced.
      EXPECT_EQ(c.set.lowest(), c.weakestFirst.front()) << c.name;
      EXPECT_EQ(c.set.highest(), c.weakestFirst.back()) << c.name;
    }
  }
}

TEST(CardSetTest, RangesAndAboveFollowTheStrengthOrder) {
  // Every pair of ends against the order of the cards themselves.
  for (Card low : kDeck) {
    for (Card card : kDeck) {
      EXPECT_EQ(CardSet::above(low).contains(card), card > low) << cardName(low) << ", " << cardName(card);
      // All 24 × 24 × 24 triples are tried, including ends the wrong way round, where no card can
      // satisfy both comparisons and the range must be empty.
      for (Card high : kDeck) {
        EXPECT_EQ(CardSet::range(low, high).contains(card), low <= card && card <= high)
            << cardName(low) << " to " << cardName(high) << ", " << cardName(card);
      }
    }
  }
  struct Case {
    std::string name;
    CardSet set;
    int size;
  };
  // Sizes come from the numbers: above 15 leaves 24 - 15 = 9 cards, and 16 to 22 is 7. From 23 to
  // 19 the upper mask keeps bits 0 to 18 and the lower one removes bits 0 to 21, so nothing is
  // left.
  const std::vector<Case> cases{
      {"above the weakest card", CardSet::above(kSixOfDiamonds), 23},
      {"above the strongest card", CardSet::above(kSixOfClubs), 0},
      {"above the ace of clubs: Jacks, Queens and the six of clubs", CardSet::above(kAceOfClubs), 9},
      {"one card", CardSet::range(kTenOfClubs, kTenOfClubs), 1},
      {"Jacks and the Queens below the Queen of clubs", CardSet::range(kJackOfDiamonds, kQueenOfSpades), 7},
      {"the whole deck", CardSet::range(kSixOfDiamonds, kSixOfClubs), 24},
      {"ends the wrong way round", CardSet::range(kQueenOfClubs, kJackOfClubs), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.set.size(), c.size) << c.name;
}

TEST(CardSetTest, SuitGroupAndRankSetsHoldExactlyTheirCards) {
  for (int group = 0; group < kSuitGroupCount; ++group) {
    for (Card card : kDeck) {
      // The set is built from a fixed run of bits and suitGroup from the card's facts. Group 1,
      // for example, is 0xF shifted by 4, which is cards 5 to 8.
      EXPECT_EQ(CardSet::ofSuitGroup(group).contains(card), card.suitGroup() == group)
          << "group " << group << ", " << cardName(card);
    }
    EXPECT_EQ(CardSet::ofSuitGroup(group).size(), group == kTrumpGroup ? 12 : 4) << group;
  }
  for (Card card : kDeck) {
    EXPECT_EQ(CardSet::trumps().contains(card), card.isTrump()) << cardName(card);
    for (Rank rank : {Rank::six, Rank::jack, Rank::queen, Rank::king, Rank::ten, Rank::ace}) {
      EXPECT_EQ(CardSet::ofRank(rank).contains(card), card.rank() == rank) << cardName(card);
    }
  }
  // The aces are 4, 8, 12 and 15; only the ace of clubs is a trump and drops out.
  EXPECT_EQ(CardSet::ofRank(Rank::ace) - CardSet::trumps(), (CardSet{kAceOfDiamonds, kAceOfHearts, kAceOfSpades}));
}

}  // namespace
}  // namespace tamrik
