/*
 * Checks the trick rules with small hand-built tricks: which cards may be played, who holds the
 * trick and what it is worth. Legal plays run from a table of named cases under four combinations
 * of the two agreements. The last test compares the pairwise beating rule with its set form over
 * the whole deck, which keeps the winner and the must-beat filter in agreement.
 */
#include "core/trick_rules.h"

#include <gtest/gtest.h>

namespace tamrik {
namespace {

constexpr Card c(Suit suit, Rank rank) { return {suit, rank}; }
constexpr Suit D = Suit::diamonds, H = Suit::hearts, S = Suit::spades, C = Suit::clubs;

// Seats are numbered from 0 in play order, so an expected winning seat below is also the card's
// position in the list.
Trick trickOf(const CardList& cards) {
  Trick trick{0, {}};
  int seat = 0;
  for (Card card : cards) trick.addPlay(seat++, card);
  return trick;
}

// `legal` is written in the order of `hand`, because legalCards filters the hand without sorting
// it.
struct LegalCase {
  const char* name;
  CardList played;
  CardList hand;
  TableRules rules;
  CardList legal;
};

TEST(LegalCardsTest, FollowSuitTrumpWhenVoidAndMustBeat) {
  const TableRules beat = kDefaultRules.withAgreements(true, std::nullopt);
  const TableRules freeDiscard = kDefaultRules.withAgreements(std::nullopt, false);
  const TableRules beatFree = kDefaultRules.withAgreements(true, false);
  // Queens and jacks count as trumps whatever suit is printed on them, so a led queen of diamonds
  // is not followed by the ace of diamonds. Must-beat narrows the cards already allowed and never
  // widens them: with a spade led and a club winning, the spade ten stays the sole choice though
  // it cannot win. Under free discard a void hand is first allowed whole, then cut to the jack of
  // diamonds, the one card that beats the ace of hearts.
  const std::vector<LegalCase> cases{
      {"queen of diamonds leads trumps", {c(D, Rank::queen)}, {c(D, Rank::ace), c(C, Rank::king)}, kDefaultRules,
       {c(C, Rank::king)}},
      {"no trump held, free discard", {c(D, Rank::queen)}, {c(D, Rank::ace), c(H, Rank::six)}, freeDiscard,
       {c(D, Rank::ace), c(H, Rank::six)}},
      {"no trump held, must trump", {c(D, Rank::queen)}, {c(D, Rank::ace), c(H, Rank::six)}, kDefaultRules,
       {c(D, Rank::ace), c(H, Rank::six)}},
      {"following suit comes before beating", {c(S, Rank::ace), c(C, Rank::six)},
       {c(C, Rank::queen), c(S, Rank::ten)}, beat, {c(S, Rank::ten)}},
      {"must beat with the higher heart", {c(H, Rank::ten)}, {c(H, Rank::king), c(H, Rank::ace)}, beat,
       {c(H, Rank::ace)}},
      {"both trumps beat the king of clubs", {c(C, Rank::king)}, {c(D, Rank::jack), c(C, Rank::six)}, beat,
       {c(D, Rank::jack), c(C, Rank::six)}},
      {"both trumps allowed by default", {c(C, Rank::king)}, {c(D, Rank::jack), c(C, Rank::six)}, kDefaultRules,
       {c(D, Rank::jack), c(C, Rank::six)}},
      {"void, free discard, but a beating trump is forced", {c(H, Rank::ace)},
       {c(S, Rank::six), c(D, Rank::jack), c(D, Rank::king)}, beatFree, {c(D, Rank::jack)}},
      {"void must trump", {c(H, Rank::ace)}, {c(S, Rank::six), c(D, Rank::jack), c(C, Rank::ten)}, kDefaultRules,
       {c(D, Rank::jack), c(C, Rank::ten)}},
      {"after a trump, any heart may follow under must-beat", {c(H, Rank::king), c(C, Rank::ten)},
       {c(H, Rank::six), c(H, Rank::ace), c(S, Rank::ace)}, beat, {c(H, Rank::six), c(H, Rank::ace)}},
      {"empty trick: the whole hand", {}, {c(H, Rank::six), c(C, Rank::six)}, beat,
       {c(H, Rank::six), c(C, Rank::six)}},
      {"empty hand", {c(H, Rank::six)}, {}, kDefaultRules, {}},
  };
  for (const LegalCase& test : cases) {
    EXPECT_EQ(legalCards(test.hand, trickOf(test.played), test.rules), test.legal) << test.name;
  }
}

TEST(TrickTest, WinnerIsTheHighestTrumpElseTheHighestOfTheLedSuit) {
  EXPECT_EQ(trickOf({c(S, Rank::ace), c(C, Rank::six)}).winningPlay()->card, c(C, Rank::six));
  EXPECT_EQ(trickOf({c(D, Rank::six), c(S, Rank::king), c(D, Rank::ace)}).winningPlay()->seat, 2);
  // Neither other ace is a trump or a diamond, so the leader keeps the trick.
  EXPECT_EQ(trickOf({c(D, Rank::ace), c(H, Rank::ace), c(S, Rank::ace)}).winningPlay()->seat, 0);
  EXPECT_EQ(trickOf({c(C, Rank::king), c(D, Rank::queen), c(S, Rank::jack)}).winningPlay()->card,
            c(D, Rank::queen));
  EXPECT_FALSE(trickOf({}).winningPlay().has_value());
  EXPECT_FALSE(trickOf({}).ledSuit().has_value());
  // The led suit is the effective one: a queen of hearts asks for clubs, not hearts.
  EXPECT_EQ(trickOf({c(H, Rank::queen)}).ledSuit(), Suit::clubs);
}

TEST(TrickTest, PointsAreTheSumOfTheCards) {
  const Trick trick = trickOf({c(H, Rank::ace), c(H, Rank::ten), c(C, Rank::jack)});
  // The beaten ace and ten count as well; the sum does not depend on who wins.
  EXPECT_EQ(trick.points(), 23);
  EXPECT_EQ(trick.winningPlay()->card, c(C, Rank::jack));
}

TEST(BeatsTest, OffSuitPlainCardsNeverBeat) {
  EXPECT_FALSE(beats(c(S, Rank::ace), c(H, Rank::six), H));
  EXPECT_TRUE(beats(c(H, Rank::ace), c(H, Rank::six), H));
  // Following suit is not enough once a trump holds the trick.
  EXPECT_FALSE(beats(c(H, Rank::ace), c(C, Rank::king), H));
  EXPECT_TRUE(beats(c(C, Rank::king), c(H, Rank::ace), H));
  // Strength follows the card's number, which places the ten above the king.
  EXPECT_FALSE(beats(c(C, Rank::king), c(C, Rank::ten), C));
}

// winningPlay uses beats while legalCards uses beatersOf, so a difference between them could force
// a card that does not win or miss one that does. The loops also cover a card against itself,
// which must not beat, and plain winning cards outside the led suit.
TEST(BeatsTest, TheSetOfBeatersHoldsExactlyTheCardsThatBeat) {
  for (Card winning : kDeck) {
    for (Suit led : {D, H, S, C}) {
      const CardSet beaters = beatersOf(winning, led);
      for (Card card : kDeck) {
        EXPECT_EQ(beaters.contains(card), beats(card, winning, led))
            << cardName(card) << " over " << cardName(winning) << ", led " << static_cast<int>(led);
      }
    }
  }
}

}  // namespace
}  // namespace tamrik
