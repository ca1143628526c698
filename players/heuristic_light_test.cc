/*
 * Checks the light player's three decisions with cards written as numbers: taking the widow,
 * putting cards back and playing a card. The expected results are literal values, so these tests
 * fix the rules that the full player's fallback relies on. The play test asks for the same
 * position at several levels to separate what depends on the level from what does not.
 */
#include "players/heuristic_light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "players/heuristic_test_support.h"

namespace tamrik::heuristic {
namespace {

using testing::cardsOf;
using testing::numbersOf;
using testing::playRequest;

TEST(LightWidowRuleTest, TakesOnFiveTrumpsOrAScoreOfSixty) {
  struct Case {
    std::string name;
    std::vector<int> hand;
    std::vector<int> widow;
    bool takes;
  };
  // The 60 and 59 rows hold the same four trumps, worth 26 by number and 13 in half points, so the
  // trump count cannot decide. Three tens and three kings add 15+6 = 21 and reach 60; two tens and
  // two aces add 10+10 = 20 and stop at 59. Halving the summed points instead of each card would
  // give 26+34 = 60 and turn the second row around.
  const std::vector<Case> cases{
      // 5+6+7+8+9 = 35 for the trumps, 14 + 4 half points: 53, but five trumps.
      {"five trumps whatever the score", {13, 1, 2, 5, 6, 9, 16}, {14, 15, 17}, true},
      // 39 for king, ten, ace of clubs and Jack of diamonds, + 0 for sixes, + 6 for kings.
      {"four low trumps with sixes and kings score 45", {13, 14, 1, 5, 9, 2, 6}, {15, 16, 10}, false},
      // 39 + 15 for tens + 15 for aces.
      {"four low trumps with tens and aces score 69", {13, 14, 3, 7, 11, 4, 8}, {15, 16, 12}, true},
      {"a score of exactly 60 takes", {13, 14, 15, 16, 3, 7, 11}, {2, 6, 10}, true},
      {"a score of 59 refuses", {13, 14, 15, 16, 3, 7, 4}, {8, 1, 5}, false},
      {"four trumps across hand and widow score 45", {1, 2, 5, 6, 9, 10, 13}, {14, 15, 16}, false},
      {"the widow's trumps make five", {1, 2, 5, 6, 9, 13, 17}, {14, 15, 16}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lightTakesWidow(cardsOf(c.hand), cardsOf(c.widow)), c.takes) << c.name;
  }
}

TEST(LightDiscardTest, PutsBackPlainCardsFirstThenTheFewestPointsThenTheLowerNumber) {
  struct Case {
    std::string name;
    std::vector<int> hand;
    std::vector<int> answer;
  };
  // The answers are in sorting order, not hand order: 9, 6 and 1 are held in that order but come
  // back as 1, 9, 6. In the last row the plain ten, worth 10, still goes before the six of clubs,
  // worth 0, because being a trump is compared before points.
  const std::vector<Case> cases{
      {"one plain ace goes before any trump, then the cheapest trumps",
       {13, 14, 15, 16, 17, 18, 19, 20, 21, 8},
       {8, 16, 17}},
      {"sixes before kings, the lower six first", {4, 9, 6, 3, 1, 13, 16, 20, 21, 24}, {1, 9, 6}},
      {"a king of clubs is a trump", {13, 24, 20, 21, 22, 23, 16, 17, 18, 11}, {11, 24, 16}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbersOf(lightDiscard(cardsOf(c.hand), 3)), c.answer) << c.name;
  }
}

TEST(LightPlayTest, FollowsItsStepsAtEachLevel) {
  struct Case {
    std::string name;
    int seat;
    int soloist;
    std::vector<int> trick;  // played by the seats before `seat`
    std::vector<int> hand;
    int easy;    // the answer at level 0
    int normal;  // the answer at level 1
  };
  // The limit for a defender is strict: a king worth 4 is overtaken, a Queen worth 3 is left.
  // Where the partner holds the trick both levels agree, as that step comes before the level is
  // tested.
  const std::vector<Case> cases{
      {"a single legal card", 2, 1, {4, 1}, {5, 3, 16}, 3, 3},
      {"the partner holds the trick: the most points", 2, 1, {4, 1}, {2, 3, 16}, 3, 3},
      {"the partner holds the trick: the first of equal points in hand order", 2, 1, {4, 1}, {11, 7, 5},
       11, 11},
      {"the partner holds the trick but nothing has points: the lowest number", 2, 1, {4, 2}, {9, 5}, 5, 5},
      {"the soloist overtakes with its lowest beating card", 1, 1, {2}, {1, 4, 3}, 1, 3},
      {"the soloist overtakes even a trick worth 2", 1, 1, {18}, {13, 20, 5}, 13, 20},
      {"a defender overtakes a trick worth more than 3", 2, 1, {6}, {5, 8, 7}, 5, 7},
      {"a defender leaves a trick worth 3", 2, 1, {20}, {21, 13}, 13, 13},
      {"a soloist cannot beat: the lowest number", 1, 1, {4}, {3, 1}, 1, 1},
      {"the soloist leads its highest trump", 1, 1, {}, {1, 13, 20, 4}, 1, 20},
      {"a soloist without trumps leads its lowest card", 1, 1, {}, {4, 2}, 2, 2},
      {"a defender leads its lowest card", 2, 1, {}, {20, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    const PlayRequest request = playRequest(c.seat, c.soloist, c.trick, c.hand);
    EXPECT_EQ(lightPlay(request, 0).number(), c.easy) << c.name;
    EXPECT_EQ(lightPlay(request, 1).number(), c.normal) << c.name;
    // Level 7 must answer as level 1 does, because the play rule only asks whether the level is
    // above 0.
    EXPECT_EQ(lightPlay(request, 7).number(), c.normal) << c.name << " (any level above 0)";
  }
}

}  // namespace
}  // namespace tamrik::heuristic
