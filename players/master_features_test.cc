/*
 * Pins down by example the Master player's scoring functions, its card tracker, the undo of
 * simulated plays and the input layouts of the three nets. Cards are written as numbers and a
 * card's input sits at its number minus one, so card 8 is offset 7 in any block of 24. The layout
 * tests fill a vector, call an encoder and compare the indexes of the nonzero inputs, then check
 * scaled values one by one. The tracker tests and the play layout test share one request in which
 * seat 0 is about to close a trick. The undo test instead takes its positions from positionAfter.
 */
#include "players/master_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "players/master_positions.h"

namespace tamrik::players {
namespace {

Card card(int number) { return cardOf(number); }

CardList cards(std::initializer_list<int> numbers) {
  CardList list;
  for (int n : numbers) list.push_back(cardOf(n));
  return list;
}

// The indexes of the inputs that are not zero.
std::vector<int> setInputs(std::span<const float> features, int from, int to) {
  // Both ends of the range are included. Only zero and nonzero are told apart, so scaled inputs
  // need a check of their own value.
  std::vector<int> set;
  for (int k = from; k <= to; ++k) {
    if (features[k] != 0.0f) set.push_back(k);
  }
  return set;
}

// Runs each total past the soloist (seat 1) and both defenders, with the totals chosen at the
// edges where the cost changes. A sweep counts for the soloist at 120 and for the defenders at 0.
// 121 costs nobody anything, although outcomeBucket still puts it in bucket 5.
TEST(MarkCost, CostsEachSideItsMarksAndASweepMinusTwo) {
  struct Case {
    int points;
    double soloist, defender;
  };
  const Case cases[] = {{30, 4, 0}, {31, 2, 0}, {60, 0, 0}, {90, 0, 4}, {120, -2, 0}, {0, 0, -2},
                        {1, 4, 0},  {59, 2, 0}, {61, 0, 2}, {119, 0, 4}, {121, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(markCost(1, 1, c.points), c.soloist) << c.points;
    EXPECT_EQ(markCost(0, 1, c.points), c.defender) << c.points;
    EXPECT_EQ(markCost(2, 1, c.points), c.defender) << c.points;
  }
}

// Compares the bound with a running minimum over every range inside -2 to 122. For the soloist
// starting at 59 the least is 2, drops to 0 once 60 is in the range and to -2 once 120 is. The
// endgame search stops trying cards when it reaches this bound, so a value that is too high would
// make it skip a better card.
TEST(MarkCost, LowestOverARangeIsTheLeastCostOfAnyPointsInIt) {
  for (int seat : {1, 0}) {
    for (int lowest = -2; lowest <= 122; ++lowest) {
      double least = std::numeric_limits<double>::infinity();
      for (int highest = lowest; highest <= 122; ++highest) {
        least = std::min(least, markCost(seat, 1, highest));
        ASSERT_EQ(lowestMarkCost(seat, 1, lowest, highest), least) << seat << " " << lowest << "-" << highest;
      }
    }
  }
}

TEST(OutcomeBucket, SplitsTheSoloistPointsAtTheRulesThresholds) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1},   {30, 1},  {31, 2},  {59, 2},
                                       {60, 3}, {61, 4}, {119, 4}, {120, 5}, {121, 5}, {-3, 0}};
  for (auto [points, bucket] : cases) EXPECT_EQ(outcomeBucket(points), bucket) << points;
  // With the lower limit at 20, 25 points move from bucket 1 to bucket 2, which shows that the
  // thresholds come from the rules passed in.
  TableRules rules;
  rules.lowPenaltyMax = 20;
  EXPECT_EQ(outcomeBucket(25, rules), 2);
}

// Seat 0 (a defender, soloist 1) holds seven cards; seat 1 leads a heart and seat 2 follows.
PlayRequest heartLedThenFollowedBy(Card follow) {
  PlayRequest request;
  request.seat = 0;
  request.soloist = 1;
  request.hand = cards({1, 2, 9, 10, 13, 16, 24});
  request.trick = Trick{1, {}};
  request.trick.addPlay(1, card(6));  // king of hearts
  request.trick.addPlay(2, follow);
  // The whole hand is listed without applying the rules. The play layout test narrows it to the
  // trumps 13, 16 and 24, since seat 0 has no heart to follow with.
  request.legal = request.hand;
  return request;
}

// Changes only seat 2's answer to the same heart lead: a trump, a plain card of another suit, then
// a heart. Following suit reveals nothing, so in the last case both opponents are left with the
// same possible cards.
TEST(CardTracker, AnOpponentWhoDoesNotFollowHoldsNoneOfTheLedSuit) {
  const CardSet hearts = CardSet::ofSuitGroup(1);
  const CardSet trumps = CardSet::trumps();

  const CardTracker jack = trackCards(heartLedThenFollowedBy(card(17)), {});  // Jack of hearts
  EXPECT_TRUE((jack.possible[2] & hearts).empty());
  EXPECT_EQ((jack.possible[2] & trumps).size(), 12 - 3 - 1);  // not seat 0's three nor the Jack
  EXPECT_FALSE((jack.possible[1] & hearts).empty());      // the leader is not constrained

  const CardTracker spade = trackCards(heartLedThenFollowedBy(card(11)), {});  // ten of spades
  EXPECT_TRUE((spade.possible[2] & hearts).empty());
  EXPECT_TRUE((spade.possible[2] & trumps).empty());

  const CardTracker follows = trackCards(heartLedThenFollowedBy(card(8)), {});  // ace of hearts
  EXPECT_EQ(follows.possible[2], follows.possible[1]);
}

// Puts a finished trick before the open one, so that inferences from both must add up. The
// discards passed in count as seen even though seat 0 is a defender here.
TEST(CardTracker, KnowsTheOwnHandAndRemovesEveryPlayedOrDiscardedCard) {
  PlayRequest request = heartLedThenFollowedBy(card(8));
  Trick first{2, {}};
  first.addPlay(2, card(3));
  first.addPlay(0, card(4));
  first.addPlay(1, card(12));  // the soloist throws a plain spade on diamonds
  request.completed.push_back(first);
  const CardTracker tracker = trackCards(request, cards({5, 7}));

  EXPECT_EQ(tracker.possible[0], CardSet::of(request.hand));
  // Each opponent has played once in the finished trick and once in the open one, 7 - 2 = 5. Seat
  // 0's count is the size of its hand.
  EXPECT_EQ(tracker.remaining, (std::array<int, 3>{7, 5, 5}));
  const CardSet played = CardSet::of(cards({3, 4, 12, 6, 8}));
  EXPECT_EQ(tracker.seen, CardSet::of(request.hand) | played | CardSet::of(cards({5, 7})));
  for (int seat = 1; seat < 3; ++seat) {
    EXPECT_TRUE((tracker.possible[seat] & tracker.seen).empty()) << seat;
  }
  // The soloist, void in diamonds with a plain card, holds neither diamonds nor trumps.
  EXPECT_TRUE((tracker.possible[1] & (CardSet::ofSuitGroup(0) | CardSet::trumps())).empty());
  // Seat 2 led the first trick and followed suit in the second, so it loses nothing beyond the
  // seen cards.
  EXPECT_EQ(tracker.possible[2], CardSet::all() - tracker.seen);
}

TEST(HandFeatures, LaysOutKeptAndPutBackCardsGroupsPointsAndMarks) {
  // The 7.0 filler exposes any input that the encoder fails to overwrite.
  std::vector<float> f(kHandFeatureCount, 7.0f);
  const CardList kept = cards({1, 4, 8, 13, 19, 23, 24});  // two diamonds, one heart, four trumps
  handFeatures(2, {}, true, kept, {3, 15, 0}, f);
  EXPECT_EQ(f[119], 1.0f);
  EXPECT_EQ(setInputs(f, 24, 47), std::vector<int>{});
  EXPECT_EQ(f[80], 0.0f);
  EXPECT_EQ(setInputs(f, 0, 23), (std::vector<int>{0, 3, 7, 12, 18, 22, 23}));
  // Four blocks of eight hold the kept cards' count per suit group, here 2 diamonds, 1 heart, 0
  // spades and 4 trumps.
  EXPECT_EQ(setInputs(f, 48, 79), (std::vector<int>{48 + 2, 56 + 1, 64 + 0, 72 + 4}));
  EXPECT_FLOAT_EQ(f[81], 4.0f / 12);
  EXPECT_FLOAT_EQ(f[82], (0 + 11 + 11 + 4 + 2 + 3 + 0) / 120.0f);
  // Marks of seats 2, 0, 1 in that order, clamped to 11.
  EXPECT_EQ(setInputs(f, 83, 118), (std::vector<int>{83 + 0, 95 + 3, 107 + 11}));

  const CardList putBack = cards({2, 7, 11});
  // Reuses the vector, so the refusal flag and the marks of the first call have to be cleared.
  handFeatures(0, putBack, false, kept, {0, 0, 0}, f);
  EXPECT_EQ(setInputs(f, 24, 47), (std::vector<int>{25, 30, 34}));
  EXPECT_FLOAT_EQ(f[80], 24.0f / 120);
  EXPECT_EQ(f[119], 0.0f);
}

TEST(WorldFeatures, ShowsHandsFromTheSeatsViewTheTrickAndTheScore) {
  Trick trick{1, {}};
  trick.addPlay(1, card(8));   // ace of hearts leads
  trick.addPlay(2, card(17));  // Jack of hearts trumps
  SimState state({cards({1, 2}), cards({5, 6, 24}), cards({9, 10})}, trick, {40, 30, 20}, 0);
  std::vector<float> f(kWorldFeatureCount, 7.0f);
  worldFeatures(1, state, f);
  // The three blocks hold the hands of the viewer and then of the seats after it, here seats 1, 2
  // and 0.
  EXPECT_EQ(setInputs(f, 0, 71), (std::vector<int>{4, 5, 23, 24 + 8, 24 + 9, 48 + 0, 48 + 1}));
  // Gone: everything not in a hand and not in the trick.
  EXPECT_EQ(setInputs(f, 72, 95).size(), 24u - 7 - 2);
  EXPECT_EQ(f[72 + 7], 0.0f);
  EXPECT_EQ(setInputs(f, 96, 167), (std::vector<int>{96 + 7, 120 + 16}));
  EXPECT_EQ(setInputs(f, 168, 178), (std::vector<int>{168 + 1, 173 + 2, 178}));
  EXPECT_FLOAT_EQ(f[179], 40.0f / 120);
  // The defenders' points are added together, 30 + 20. The open trick's 11 + 2 = 13 points stay
  // separate.
  EXPECT_FLOAT_EQ(f[180], 50.0f / 120);
  EXPECT_FLOAT_EQ(f[181], 13.0f / 120);
  EXPECT_FLOAT_EQ(f[182], 3.0f / 7);
  // The second index is the outcome bucket of the soloist's 40 points, which is 2.
  EXPECT_EQ(setInputs(f, 183, 196), (std::vector<int>{183 + 3, 191 + 2}));

  state.trick.plays.clear();
  worldFeatures(0, state, f);
  EXPECT_EQ(setInputs(f, 168, 178), (std::vector<int>{172, 173, 176}));
}

// Every legal card of positions all through a round, including the third card of a trick, which
// moves the trick's points and the lead.
TEST(SimState, TakingBackAPlayRestoresHandsTrickPointsAndFeatures) {
  for (std::int64_t seed = 1; seed <= 6; ++seed) {
    for (int tricks = 0; tricks < 7; ++tricks) {
      for (int plays = 0; plays < 3; ++plays) {
        const PlayRequest request = positionAfter(seed, tricks, plays);
        SimState state{*request.hands, request.trick, request.points, request.soloist};
        const SimState before = state;
        std::vector<float> expected(kWorldFeatureCount), actual(kWorldFeatureCount);
        worldFeatures(request.seat, before, expected);
        for (Card card : state.legal(request.seat)) {
          // The play changes the state in place, and the undo must come before the next card is
          // tried.
          const SimState::Undo undo = state.play(request.seat, card);
          EXPECT_FALSE(state.held(request.seat).contains(card));
          state.undo(request.seat, card, undo);
          for (int seat = 0; seat < 3; ++seat) {
            EXPECT_EQ(state.hand(seat), before.hand(seat)) << seed << " " << tricks << " " << plays;
            EXPECT_EQ(state.held(seat), before.held(seat));
          }
          EXPECT_EQ(state.trick, before.trick);
          EXPECT_EQ(state.points, before.points);
          worldFeatures(request.seat, state, actual);
          EXPECT_EQ(actual, expected);
        }
        // Checked after all the plays and undos, so a hand whose order had shifted would show up
        // here.
        EXPECT_EQ(state.legal(request.seat), request.legal) << "the table's legal cards, in hand order";
      }
    }
  }
}

TEST(PlayFeatures, ShowsTheRequestTheTrackerAndTheMarks) {
  PlayRequest request = heartLedThenFollowedBy(card(17));
  request.legal = cards({13, 16, 24});
  request.points = {10, 20, 5};
  request.marks = {1, 2, 30};
  const CardTracker tracker = trackCards(request, {});
  std::vector<float> f(kPlayFeatureCount, 7.0f);
  playFeatures(request, tracker, f);
  EXPECT_EQ(setInputs(f, 0, 23), (std::vector<int>{0, 1, 8, 9, 12, 15, 23}));
  EXPECT_EQ(setInputs(f, 24, 47), (std::vector<int>{24 + 5, 24 + 16}));
  EXPECT_EQ(setInputs(f, 48, 71), (std::vector<int>{48 + 12, 48 + 15, 48 + 23}));
  EXPECT_EQ(setInputs(f, 72, 119), (std::vector<int>{72 + 16, 96 + 5}));
  EXPECT_EQ(setInputs(f, 120, 143).size(), static_cast<std::size_t>(tracker.possible[1].size()));
  EXPECT_EQ(setInputs(f, 144, 167).size(), static_cast<std::size_t>(tracker.possible[2].size()));
  // Hearts led, a trump winning, two plays, seat 0 a defender behind a defender's winning play.
  EXPECT_EQ(setInputs(f, 168, 184), (std::vector<int>{169, 176, 180, 182, 183}));
  EXPECT_FLOAT_EQ(f[185], 10.0f / 120);
  EXPECT_FLOAT_EQ(f[186], 20.0f / 120);
  EXPECT_FLOAT_EQ(f[187], 15.0f / 120);
  EXPECT_FLOAT_EQ(f[188], 6.0f / 120);
  EXPECT_FLOAT_EQ(f[189], 1.0f);
  // The marks 1, 2 and 30 take twelve inputs each, with 30 clamped to 11. The soloist's 20 points
  // give bucket 1 at 234 + 1.
  EXPECT_EQ(setInputs(f, 190, 240), (std::vector<int>{197, 198 + 1, 210 + 2, 222 + 11, 234 + 1, 240}));

  request.trick = Trick{0, {}};
  request.marks = {0, 0, 0};
  playFeatures(request, trackCards(request, {}), f);
  // Without a lead, the suit, winner and play-count inputs move to their empty-trick positions and
  // 182 goes out. 183 stays set, as it does not depend on the trick.
  EXPECT_EQ(setInputs(f, 168, 184), (std::vector<int>{172, 177, 178, 183}));
  EXPECT_EQ(f[240], 1.0f);
}

}  // namespace
}  // namespace tamrik::players
