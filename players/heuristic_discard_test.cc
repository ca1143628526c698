/*
 * Gives the full player's put-back hands written as card numbers and compares the numbers it
 * returns. A helper joins the cards held before the widow and the widow itself into one request.
 * The table test takes hands with none to seven plain cards through the rule for that count. It
 * sorts the answers before comparing, so a separate test checks their order. The last test sends
 * requests that the rules cannot answer and expects exactly the cards of the light discard.
 */
#include "players/heuristic_discard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "players/heuristic_light.h"
#include "players/heuristic_test_support.h"

namespace tamrik::heuristic {
namespace {

using testing::cardsOf;
using testing::numbersOf;

// Builds the request as it stands after the widow is picked up. It checks neither sizes nor
// repeats, which lets the fallback test pass six cards or the same card twice.
DiscardRequest discardRequest(const std::vector<int>& handBefore, const std::vector<int>& widow,
                              TableRules rules = kDefaultRules) {
  DiscardRequest request;
  request.seat = 1;
  request.handBefore = cardsOf(handBefore);
  request.widow = cardsOf(widow);
  // The hand is the earlier cards followed by the widow, in the order given. Both parts must be in
  // it: `fullDiscard` picks its answer out of `request.hand`, so a chosen card that is absent
  // there would leave the answer short and lead to the light discard.
  request.hand = request.handBefore;
  for (Card card : request.widow) request.hand.push_back(card);
  request.rules = rules;
  return request;
}

// Sorts a copy of the numbers, so a row of the table can state which cards go back without
// depending on the order in which the hand holds them.
std::vector<int> numbersAscending(const CardList& cards) {
  std::vector<int> numbers = numbersOf(cards);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Numbers 1-4 are the six, king, ten and ace of diamonds, 5-8 the same of hearts, 9-12 of spades;
// 13-15 are the king, ten and ace of clubs, 16-19 the Jacks, 20-23 the Queens and 24 the six of
// clubs. The hands are written in ascending order, the order the rules sort them into, so the
// "first" or "third" card in a name is that entry of the row.
TEST(FullDiscardTest, EachRowOfTheTablePutsBackItsCards) {
  struct Case {
    std::string name;
    std::vector<int> hand;  // the seven cards before the widow
    std::vector<int> widow;
    std::vector<int> answer;  // ascending
  };
  // With four plain cards the default marks all four, but only three fit the widow slots, so
  // "default" rows answer the first three. Keeping one shifts the choice: 1, 2, 5, 6 has pairs
  // worth 4 and 4, so the third card stays and 1, 2, 6 go. For five plain cards 1, 2, 5, 6, 9,
  // triple 1 is worth 0+4+0 = 4 and triple 2 (first, second, fourth) 0+4+4 = 8, so again 1, 2, 6
  // go. With 2, 3, 7, 9, 10, triple 1 is worth 24 and triple 8 only equals it, so triple 5 is
  // taken.
  const std::vector<Case> cases{
      {"no plain card keeps the widow", {13, 14, 15, 16, 17, 18, 19}, {1, 2, 3}, {1, 2, 3}},
      {"one plain card keeps the widow", {1, 13, 14, 15, 16, 17, 18}, {8, 12, 24}, {8, 12, 24}},
      {"seven plain cards keep the widow", {1, 2, 3, 4, 5, 6, 7}, {20, 21, 22}, {20, 21, 22}},
      {"two plain with two aces keep the widow", {4, 8, 13, 14, 15, 16, 17}, {1, 2, 3}, {1, 2, 3}},
      {"two plain with king, ten, ace of clubs keep the king and the ten", {1, 2, 13, 14, 15, 16, 17},
       {3, 4, 5}, {1, 2, 15}},
      {"two plain without the king: the ten of clubs comes back in", {1, 2, 14, 15, 16, 17, 18}, {3, 4, 5},
       {1, 2, 15}},
      {"two plain with the king but no ten or ace of clubs", {1, 2, 13, 16, 17, 18, 19}, {3, 4, 5}, {1, 2, 13}},
      {"two plain with king and ten of clubs: the ten goes", {1, 2, 13, 14, 16, 17, 18}, {3, 4, 5}, {1, 2, 14}},
      {"two plain without any low club: the lowest Jack goes", {1, 2, 16, 17, 18, 19, 20}, {3, 4, 5},
       {1, 2, 16}},
      {"three plain aces keep the widow", {4, 8, 12, 13, 16, 17, 18}, {1, 5, 9}, {1, 5, 9}},
      {"three plain cards by the default marking", {1, 5, 9, 13, 16, 17, 18}, {2, 3, 4}, {1, 5, 9}},
      {"four diamonds: the six stays", {1, 2, 3, 4, 16, 17, 18}, {5, 6, 7}, {2, 3, 4}},
      {"three diamonds and the ace of hearts: default", {1, 2, 3, 8, 16, 17, 18}, {5, 6, 7}, {1, 2, 3}},
      {"three diamonds, the fourth card worth less than the first: default", {2, 3, 4, 5, 16, 17, 18},
       {6, 7, 8}, {2, 3, 4}},
      {"three diamonds, otherwise the first stays", {1, 2, 3, 6, 16, 17, 18}, {5, 7, 8}, {2, 3, 6}},
      {"three diamonds, the fourth card worth as much as the first: the first stays", {2, 3, 4, 6, 16, 17, 18},
       {1, 5, 7}, {3, 4, 6}},
      {"three hearts and the ace of spades: default", {5, 6, 7, 12, 16, 17, 18}, {1, 2, 3}, {5, 6, 7}},
      {"three hearts, one diamond, the second worth more: default", {1, 6, 7, 8, 16, 17, 18}, {2, 3, 4},
       {1, 6, 7}},
      {"three hearts, one diamond, otherwise the second stays", {2, 5, 6, 7, 16, 17, 18}, {1, 3, 9}, {2, 6, 7}},
      {"three hearts, one diamond worth as much as the second: the second stays", {2, 6, 7, 8, 16, 17, 18},
       {1, 3, 5}, {2, 7, 8}},
      {"three hearts, one spade, the first worth more: default", {6, 7, 8, 9, 16, 17, 18}, {1, 2, 3}, {6, 7, 8}},
      {"three hearts, one spade, otherwise the first stays", {5, 6, 7, 9, 16, 17, 18}, {1, 2, 3}, {6, 7, 9}},
      {"three spades and the ace of hearts: default", {8, 9, 10, 11, 16, 17, 18}, {1, 2, 3}, {8, 9, 10}},
      {"three spades, the second worth more: default", {5, 10, 11, 12, 16, 17, 18}, {1, 2, 3}, {5, 10, 11}},
      {"three spades, otherwise the second stays", {1, 9, 10, 11, 16, 17, 18}, {2, 3, 5}, {1, 10, 11}},
      {"two doubletons of equal points: the third stays", {1, 2, 5, 6, 16, 17, 18}, {3, 4, 7}, {1, 2, 6}},
      {"two doubletons of 11 points each: default", {1, 4, 5, 8, 16, 17, 18}, {2, 3, 6}, {1, 4, 5}},
      {"two doubletons of 15 points each: default", {2, 4, 6, 8, 16, 17, 18}, {1, 3, 5}, {2, 4, 6}},
      {"two doubletons of 21 points each: default", {3, 4, 7, 8, 16, 17, 18}, {1, 2, 5}, {3, 4, 7}},
      {"two doubletons of unequal points: default", {1, 2, 5, 7, 16, 17, 18}, {3, 4, 6}, {1, 2, 5}},
      {"a doubleton, no ace, no sum strictly ahead: the first stays", {1, 2, 5, 9, 16, 17, 18}, {3, 4, 6},
       {2, 5, 9}},
      {"a doubleton, no ace, the first three worth most: the fourth stays", {2, 3, 7, 9, 16, 17, 18},
       {1, 4, 5}, {2, 3, 7}},
      {"a doubleton, no ace, the sum without the second ahead: it stays", {3, 5, 6, 10, 16, 17, 18},
       {1, 2, 4}, {3, 6, 10}},
      {"a doubleton and one ace: everything but the ace is out", {1, 2, 8, 9, 16, 17, 18}, {3, 4, 5},
       {1, 2, 9}},
      {"two aces, the diamond doubleton holds its ace: a Jack goes too", {1, 4, 8, 9, 16, 17, 18}, {2, 3, 5},
       {1, 4, 16}},
      {"two aces, the heart doubleton holds its ace", {2, 5, 8, 12, 16, 17, 18}, {1, 3, 4}, {5, 8, 16}},
      {"two aces, the spade doubleton holds its ace", {4, 7, 9, 12, 16, 17, 18}, {1, 2, 3}, {9, 12, 16}},
      {"two aces, the doubleton without an ace: three trumps go", {1, 2, 8, 12, 16, 17, 18}, {3, 5, 6},
       {16, 17, 18}},
      {"a doubleton and three aces keep the widow", {1, 4, 8, 12, 16, 17, 18}, {2, 3, 5}, {2, 3, 5}},
      {"five plain, no Queen, under three aces keep the widow", {1, 2, 5, 6, 9, 13, 16}, {3, 7, 11},
       {3, 7, 11}},
      {"five plain, no Queen, two aces keep the widow", {1, 2, 3, 4, 8, 13, 16}, {5, 6, 7}, {5, 6, 7}},
      {"five plain, the six of clubs is not a Queen: keep the widow", {1, 2, 3, 4, 5, 16, 24}, {6, 7, 8},
       {6, 7, 8}},
      {"four diamonds and the ace of hearts: the six stays", {1, 2, 3, 4, 8, 20, 21}, {5, 6, 7}, {2, 3, 4}},
      {"four diamonds otherwise: the six and the king stay", {1, 2, 3, 4, 5, 20, 21}, {6, 7, 8}, {3, 4, 5}},
      {"four hearts and the ace of spades: the six stays", {5, 6, 7, 8, 12, 20, 21}, {1, 2, 3}, {6, 7, 8}},
      {"four hearts and the ace of diamonds: the ace stays", {4, 5, 6, 7, 8, 20, 21}, {1, 2, 3}, {5, 6, 7}},
      {"four hearts otherwise: the first two stay", {5, 6, 7, 8, 9, 20, 21}, {1, 2, 3}, {7, 8, 9}},
      {"four spades: the first two stay", {1, 9, 10, 11, 12, 20, 21}, {2, 3, 4}, {10, 11, 12}},
      {"two diamonds, two hearts and the ace of spades", {1, 2, 5, 6, 12, 20, 21}, {3, 4, 7}, {2, 6, 12}},
      {"five plain without an ace: the first triple worth more than triple 1", {1, 2, 5, 6, 9, 20, 21},
       {3, 4, 7}, {1, 2, 6}},
      {"five plain without an ace, none worth more than triple 1: triple 5", {2, 3, 7, 9, 10, 20, 21},
       {1, 4, 5}, {2, 7, 10}},
      {"one ace of hearts between two diamonds and two spades", {1, 2, 8, 9, 10, 20, 21}, {3, 4, 5}, {2, 9, 10}},
      {"five plain, anything else keeps the widow", {1, 2, 4, 5, 9, 20, 21}, {3, 6, 7}, {3, 6, 7}},
      {"six plain, three aces, two of each suit", {1, 4, 5, 8, 9, 12, 20}, {2, 3, 6}, {1, 5, 9}},
      {"six plain otherwise keep the widow", {1, 2, 3, 5, 6, 9, 20}, {4, 7, 8}, {4, 7, 8}},
  };
  for (const Case& c : cases) {
    const DiscardRequest request = discardRequest(c.hand, c.widow);
    // A number repeated within a row would make the set smaller than ten. This is an assertion,
    // not an expectation, so a badly written row ends the test instead of being judged by its
    // answer.
    ASSERT_EQ(CardSet::of(request.hand).size(), 10) << c.name;
    EXPECT_EQ(numbersAscending(fullDiscard(request)), c.answer) << c.name;
  }
}

TEST(FullDiscardTest, AnswersInTheOrderOfTheTenCardHand) {
  // Four diamonds with the six staying: the king, ten and ace go, listed as the hand holds them.
  const DiscardRequest request = discardRequest({3, 16, 1, 17, 4, 2, 18}, {5, 24, 13});
  // The rules work on the sorted hand and choose 2, 3, 4; the final pass over `request.hand` meets
  // them as 3, 4, 2. The numbers are compared unsorted here, as sorting would hide a wrong order.
  EXPECT_EQ(numbersOf(fullDiscard(request)), (std::vector<int>{3, 4, 2}));
}

// Covers three ways into the fallback: too few cards before the widow, an answer of the wrong size
// and a repeated card. The expected value comes from `lightDiscard` itself, so a change to its
// ordering does not break this test.
TEST(FullDiscardTest, FallsBackToTheLightDiscard) {
  // Only six cards before the widow.
  DiscardRequest shortHand = discardRequest({1, 2, 3, 4, 16, 17}, {5, 6, 7});
  EXPECT_EQ(fullDiscard(shortHand), lightDiscard(shortHand.hand, 3));
  // A table putting back six cards: the three the table picks are not enough.
  TableRules sixBack = kDefaultRules;
  // `fullDiscard` reads only `widowSize` from the rules; that is the number its answer is measured
  // against.
  sixBack.cardsPerHand = 6;
  sixBack.widowSize = 6;
  // Seven different cards and a widow of three pass the entry check, so the rules do run: the six
  // of diamonds stays and 2, 3, 4 are chosen. Three is not six, so the result is dropped at the
  // very end.
  const DiscardRequest sixCards = discardRequest({1, 2, 3, 4, 16, 17, 18}, {5, 6, 7}, sixBack);
  EXPECT_EQ(fullDiscard(sixCards), lightDiscard(sixCards.hand, 6));
  // Checks the count on its own, since the comparison above would also hold if both calls returned
  // too few cards.
  EXPECT_EQ(fullDiscard(sixCards).size(), 6u);
  // Seven cards, one of them twice: not a hand that can be dealt.
  const DiscardRequest repeated = discardRequest({2, 2, 5, 9, 16, 17, 18}, {1, 3, 4});
  // The list still has seven entries, but the set built from it has six, and that difference
  // triggers the fallback.
  EXPECT_EQ(fullDiscard(repeated), lightDiscard(repeated.hand, 3));
}

}  // namespace
}  // namespace tamrik::heuristic
