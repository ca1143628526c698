#include "core/card_types.h"

#include <gtest/gtest.h>

#include <set>

#include "base/errors.h"

namespace tamrik {
namespace {

constexpr Card c(Suit suit, Rank rank) { return {suit, rank}; }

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
  for (Suit suit : {Suit::diamonds, Suit::hearts, Suit::spades}) {
    int plain = 0;
    for (Card card : kDeck) plain += card.effectiveSuit() == suit;
    EXPECT_EQ(plain, 4);
  }
}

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
  for (long long bad : {0LL, 25LL, -1LL}) {
    try {
      cardFromNumber(bad);
      FAIL() << bad;
    } catch (const FormatError& error) {
      EXPECT_EQ(std::string(error.what()), "card number out of range: " + std::to_string(bad));
    }
  }
  EXPECT_EQ(cardFromNumber(24), c(Suit::clubs, Rank::six));
}

TEST(CardsTest, LenientLookupGivesAbsentForAnythingButOneToTwentyFour) {
  for (const Json& bad : {Json(0), Json(25), Json("7"), Json(7.0), Json(nullptr), Json(18446744073709551615ULL)}) {
    EXPECT_FALSE(cardFromJson(bad).has_value()) << bad.dump();
  }
  EXPECT_EQ(cardFromJson(Json(19)), c(Suit::clubs, Rank::jack));
}

TEST(CardsTest, CardListsFromJsonCheckEveryElement) {
  EXPECT_EQ(cardsFromJson(Json::parse("[1,24]")), (CardList{cardOf(1), cardOf(24)}));
  EXPECT_THROW(cardsFromJson(Json::parse("[1,\"2\"]")), FormatError);
  try {
    cardsFromJson(Json::parse("[3,30]"));
    FAIL();
  } catch (const FormatError& error) {
    EXPECT_STREQ(error.what(), "card number out of range: 30");
  }
}

TEST(HandOrderTest, GroupsPlainSuitsThenTrumpsAndOrdersWithinEachGroup) {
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

TEST(CardSetTest, MaskHoldsCardsByNumber) {
  CardSet set = CardSet::of({cardOf(1), cardOf(24)});
  EXPECT_EQ(set.bits(), 1u | 1u << 23);
  EXPECT_TRUE(set.contains(cardOf(24)));
  set.remove(cardOf(1));
  EXPECT_EQ(set.size(), 1);
  EXPECT_EQ(CardSet::all().size(), 24);
}

}  // namespace
}  // namespace tamrik
