/*
 * Checks the legal-card rule, the reasons for refusing a card, and who wins a trick. Hand-written
 * positions fix the answers step by step: following the led suit first, then trumping when void,
 * then beating the winning card. The functions are also held against each other, since they must
 * agree: legalCards with its form on masks, playRefusal with legalCards over dealt hands, and
 * beatersOf with beats over the deck. Tricks are mostly built by trickOf, which seats the cards in
 * list order.
 */
#include "core/trick_rules.h"

#include <gtest/gtest.h>

#include "core/deal_rng.h"

namespace tamrik {
namespace {

constexpr Card c(Suit suit, Rank rank) { return {suit, rank}; }
// These are the suits printed on the cards. The suit a card follows as can differ: a queen of
// hearts counts as clubs, the trump group.
constexpr Suit D = Suit::diamonds, H = Suit::hearts, S = Suit::spades, C = Suit::clubs;

// Seats are numbered from 0 in list order, so a seat expected of winningPlay is the position of
// that card in the list.
Trick trickOf(const CardList& cards) {
  Trick trick{0, {}};
  int seat = 0;
  for (Card card : cards) trick.addPlay(seat++, card);
  return trick;
}

// The expected cards are listed in the order of the hand, because legalCards keeps that order and
// the lists are compared element by element.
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
  // In the case where a beating trump is forced, the hand is void in hearts and free to discard,
  // so following leaves all three cards; must-beat then keeps just the jack, the one card that
  // beats the ace. After a king of hearts trumped by the ten of clubs, following leaves the two
  // hearts, neither beats a trump, and so both stay legal. A queen of clubs that could win is
  // still left out while the hand holds a spade to follow with.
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
    const Trick trick = trickOf(test.played);
    EXPECT_EQ(legalCards(test.hand, trick, test.rules), test.legal) << test.name;
    // The form on masks takes a led suit and a winning card, which an empty trick does not have;
    // going on would dereference empty optionals.
    if (trick.plays.empty()) continue;
    // Comparing sets drops the order of the hand, which a mask cannot keep, and leaves just the
    // question of which cards are legal.
    EXPECT_EQ(legalCardSet(CardSet::of(test.hand), *trick.ledSuit(), trick.winningPlay()->card, test.rules),
              CardSet::of(test.legal))
        << test.name << " on masks";
  }
}

// An absent refusal means that the card may be played.
struct RefusalCase {
  const char* name;
  CardList played;
  CardList hand;
  TableRules rules;
  Card card;
  std::optional<PlayRefusal> refusal;
};

TEST(PlayRefusalTest, NamesTheStepOfTheRuleThatLeavesTheCardOut) {
  const TableRules beat = kDefaultRules.withAgreements(true, std::nullopt);
  const TableRules freeDiscard = kDefaultRules.withAgreements(std::nullopt, false);
  const TableRules beatFree = kDefaultRules.withAgreements(true, false);
  // The reason names the first step that drops the card. With free discard the six of spades
  // survives following and falls at must-beat, so it gets beatWinning; when the hand must trump,
  // following already drops it, so it gets trumpWhenVoid even under must-beat. In the last row the
  // spade is added to the held cards before judging, and the king of hearts in the hand makes the
  // answer followSuit.
  const std::vector<RefusalCase> cases{
      {"any card leads", {}, {c(H, Rank::six), c(C, Rank::six)}, beat, c(H, Rank::six), std::nullopt},
      {"a heart follows hearts", {c(H, Rank::ten)}, {c(H, Rank::king), c(S, Rank::six)}, kDefaultRules,
       c(H, Rank::king), std::nullopt},
      {"a spade while holding a heart", {c(H, Rank::ten)}, {c(H, Rank::king), c(S, Rank::six)}, kDefaultRules,
       c(S, Rank::six), PlayRefusal::followSuit},
      {"a trump while holding a heart", {c(H, Rank::ten)}, {c(H, Rank::king), c(C, Rank::six)}, kDefaultRules,
       c(C, Rank::six), PlayRefusal::followSuit},
      {"the queen of diamonds leads trumps", {c(D, Rank::queen)}, {c(D, Rank::ace), c(C, Rank::king)},
       kDefaultRules, c(D, Rank::ace), PlayRefusal::followSuit},
      {"a queen of hearts is no heart", {c(H, Rank::ten)}, {c(H, Rank::queen), c(H, Rank::six)}, kDefaultRules,
       c(H, Rank::queen), PlayRefusal::followSuit},
      {"void, a plain card while holding a trump", {c(H, Rank::ace)},
       {c(S, Rank::six), c(D, Rank::jack), c(C, Rank::ten)}, kDefaultRules, c(S, Rank::six),
       PlayRefusal::trumpWhenVoid},
      {"void without a trump: anything", {c(H, Rank::ace)}, {c(S, Rank::six), c(D, Rank::ten)}, kDefaultRules,
       c(S, Rank::six), std::nullopt},
      {"void, free discard", {c(H, Rank::ace)}, {c(S, Rank::six), c(D, Rank::jack)}, freeDiscard,
       c(S, Rank::six), std::nullopt},
      {"the lower heart under must-beat", {c(H, Rank::ten)}, {c(H, Rank::king), c(H, Rank::ace)}, beat,
       c(H, Rank::king), PlayRefusal::beatWinning},
      {"no heart beats a trump: any heart", {c(H, Rank::king), c(C, Rank::ten)},
       {c(H, Rank::six), c(H, Rank::ace), c(S, Rank::ace)}, beat, c(H, Rank::six), std::nullopt},
      {"following suit comes before beating", {c(S, Rank::ace), c(C, Rank::six)},
       {c(C, Rank::queen), c(S, Rank::ten)}, beat, c(C, Rank::queen), PlayRefusal::followSuit},
      {"void, free discard, but a beating trump is forced", {c(H, Rank::ace)},
       {c(S, Rank::six), c(D, Rank::jack), c(D, Rank::king)}, beatFree, c(S, Rank::six),
       PlayRefusal::beatWinning},
      {"void, must trump, nothing beats: any trump", {c(H, Rank::ace), c(C, Rank::six)},
       {c(S, Rank::six), c(C, Rank::king)}, beat, c(S, Rank::six), PlayRefusal::trumpWhenVoid},
      {"a card the hand does not list is judged as held", {c(H, Rank::ten)}, {c(H, Rank::king)}, kDefaultRules,
       c(S, Rank::six), PlayRefusal::followSuit},
  };
  for (const RefusalCase& test : cases) {
    EXPECT_EQ(playRefusal(test.card, test.hand, trickOf(test.played), test.rules), test.refusal) << test.name;
  }
}

// Over many dealt positions under each pair of agreements: a card is refused exactly when it is not
// one of the legal cards.
TEST(PlayRefusalTest, RefusesExactlyTheCardsThatAreNotLegal) {
  // A fixed seed deals the same positions on every run, so the position number printed by a
  // failure is enough to find it again.
  DealRng rng(20240611);
  for (int position = 0; position < 400; ++position) {
    const Deal dealt = deal(shuffle(rng));
    Trick trick;
    // The number of cards already played is drawn once per position, in the loop header, and has
    // to stay below 3 because 1 + i picks one of the two hands other than hand 0. The leader stays
    // 0 although seat 1 plays first, which does no harm here: the legal-card rule reads the plays
    // and not the leader.
    for (std::uint32_t i = 0, played = rng.nextBelow(3); i < played; ++i) trick.addPlay(1 + i, dealt.hands[1 + i][0]);
    for (bool mustBeat : {false, true}) {
      for (bool mustTrump : {false, true}) {
        // Both agreements are given as values, so neither keeps its default and the two loops
        // cover the four combinations on the same position.
        const TableRules rules = kDefaultRules.withAgreements(mustBeat, mustTrump);
        const CardSet legal = CardSet::of(legalCards(dealt.hands[0], trick, rules));
        for (Card card : dealt.hands[0]) {
          // Only whether there is a refusal is compared; the reason itself is checked by the table
          // of cases above.
          EXPECT_EQ(playRefusal(card, dealt.hands[0], trick, rules).has_value(), !legal.contains(card))
              << cardName(card) << " at position " << position;
        }
      }
    }
  }
}

TEST(TrickTest, WinnerIsTheHighestTrumpElseTheHighestOfTheLedSuit) {
  EXPECT_EQ(trickOf({c(S, Rank::ace), c(C, Rank::six)}).winningPlay()->card, c(C, Rank::six));
  // The king of spades is off suit and cannot take the trick, so the ace of diamonds is measured
  // against the six that led.
  EXPECT_EQ(trickOf({c(D, Rank::six), c(S, Rank::king), c(D, Rank::ace)}).winningPlay()->seat, 2);
  // Equal ranks in three plain suits: only the led suit counts, so the first card keeps the trick.
  EXPECT_EQ(trickOf({c(D, Rank::ace), c(H, Rank::ace), c(S, Rank::ace)}).winningPlay()->seat, 0);
  // All three are trumps. The queen takes the trick from the king, and the later jack, being
  // lower, does not take it back.
  EXPECT_EQ(trickOf({c(C, Rank::king), c(D, Rank::queen), c(S, Rank::jack)}).winningPlay()->card,
            c(D, Rank::queen));
  EXPECT_FALSE(trickOf({}).winningPlay().has_value());
  EXPECT_FALSE(trickOf({}).ledSuit().has_value());
  EXPECT_EQ(trickOf({c(H, Rank::queen)}).ledSuit(), Suit::clubs);
}

TEST(TrickTest, PointsAreTheSumOfTheCards) {
  const Trick trick = trickOf({c(H, Rank::ace), c(H, Rank::ten), c(C, Rank::jack)});
  // The sum covers the whole trick, including the two hearts that the jack beats.
  EXPECT_EQ(trick.points(), 23);
  EXPECT_EQ(trick.winningPlay()->card, c(C, Rank::jack));
}

// The first and third cases are refused for different reasons: the spade is neither trump nor of
// the led suit, while the heart follows suit but meets a trump. The last case sets trump against
// trump, where the king of clubs ranks below the ten.
TEST(BeatsTest, OffSuitPlainCardsNeverBeat) {
  EXPECT_FALSE(beats(c(S, Rank::ace), c(H, Rank::six), H));
  EXPECT_TRUE(beats(c(H, Rank::ace), c(H, Rank::six), H));
  EXPECT_FALSE(beats(c(H, Rank::ace), c(C, Rank::king), H));
  EXPECT_TRUE(beats(c(C, Rank::king), c(H, Rank::ace), H));
  EXPECT_FALSE(beats(c(C, Rank::king), c(C, Rank::ten), C));
}

// Walks through each winning card, led suit and challenger, including combinations that no trick
// produces, such as a plain winning card that is not of the led suit or a card against itself. The
// mask and the comparison must agree there too: a card never beats itself, because beats refuses
// equal numbers.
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
