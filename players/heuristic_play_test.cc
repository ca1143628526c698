/*
 * Pins the card that fullPlay picks for hands and tricks written as card numbers, with one table
 * per group of rules, then the random fallback and the seen flag. Rows pass through playRequest,
 * which derives the legal cards from the trick and the table rules, so an expected card depends on
 * legality as well as on the rule. Comparing the generator's state with that of another one built
 * from the same seed separates a card chosen by rule from a drawn one.
 */
#include "players/heuristic_play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "players/heuristic_cards.h"
#include "players/heuristic_test_support.h"

namespace tamrik::heuristic {
namespace {

using testing::playRequest;

// Lets a void seat keep its plain cards legal beside its trumps. Rows that expect a six or a king
// from a void hand holding trumps need this, since under the default rules only the trumps would
// be legal.
TableRules freeDiscards() {
  TableRules rules = kDefaultRules;
  rules.mustTrumpWhenVoid = false;
  return rules;
}

// The hands of the other seats when only seat 1's matters.
std::array<std::vector<int>, 3> seatOneHolds(std::vector<int> hand) { return {std::vector<int>{}, hand, {}}; }

// The trick's length fixes who led, because playRequest counts back from `seat`: for seat 2, two
// cards came from seats 0 and 1, while a single card came from seat 1.
struct Case {
  std::string name;
  int seat;
  int soloist;
  std::vector<int> trick;  // played by the seats before `seat`, the leader first
  std::vector<int> hand;
  int expected;
  // The entry at `seat` is ignored in favour of `hand`. Empty entries count as holding nothing
  // above the lead.
  std::array<std::vector<int>, 3> others = {};  // the other seats' hands, by seat
  TableRules rules = kDefaultRules;
  bool sixOfClubsSeen = false;
};

// Plays each case outside the first trick, so that the seen flag stands as given, and checks that
// the rules decided without drawing a random number.
void expectRuleAnswers(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const PlayRequest request = playRequest(c.seat, c.soloist, c.trick, c.hand, c.others, c.rules);
    // A copy, because fullPlay writes the flag through its reference.
    bool seen = c.sixOfClubsSeen;
    DealRng rng(7);
    EXPECT_EQ(fullPlay(request, seen, rng).number(), c.expected) << c.name;
    // The card alone proves little, as the fallback could draw the expected one by chance.
    EXPECT_EQ(rng.state(), DealRng(7).state()) << c.name << ": drew a random number";
  }
}

// The other tables rest on this numbering: four cards to a plain suit in the order six, king, ten,
// ace, so 5 to 8 are hearts, and the trumps from 13 up.
TEST(FullPlayTest, TheGroupsTheRulesNameAreTheirNumberedCards) {
  const auto numbered = [](std::initializer_list<int> numbers) { return CardSet::of(testing::cardsOf(numbers)); };
  EXPECT_EQ(kPlainSixes, numbered({1, 5, 9}));
  EXPECT_EQ(kPlainKings, numbered({2, 6, 10}));
  EXPECT_EQ(kPlainTens, numbered({3, 7, 11}));
  EXPECT_EQ(kPlainAces, numbered({4, 8, 12}));
  EXPECT_EQ(kLowClubs, numbered({13, 14, 15}));
  EXPECT_EQ(kJacks, numbered({16, 17, 18, 19}));
  EXPECT_EQ(kLowQueens, numbered({20, 21, 22}));
}

// In the rows where R1 or R2 must stay silent, firing would give a different card: 3 instead of 1,
// 4 instead of 1, and 24 instead of 13.
TEST(FullPlayTest, QueenAndSixOfClubsRulesComeFirst) {
  expectRuleAnswers({
      {"R1: third with the Queen of clubs, not the six: the highest", 2, 0, {2, 3}, {23, 1, 4}, 4},
      {"R1 does not fire after the six of clubs", 2, 1, {4, 24}, {23, 1, 3}, 1},
      {"R1 does not fire when the hand holds the six too", 2, 0, {2, 3}, {23, 24, 1, 4}, 1},
      {"R2: the soloist's six of clubs over the Queen of clubs", 1, 1, {23}, {24, 13, 1}, 24},
      {"R2 does not fire once the six was seen", 1, 1, {23}, {24, 13, 1}, 13, {}, kDefaultRules, true},
  });
}

// With an empty trick the whole hand is legal. The limit of two cards includes the ace itself: 4
// with 1 is led, 4 with 1 and 2 is not.
TEST(FullPlayTest, LeadRule) {
  expectRuleAnswers({
      {"an ace with one other card of its suit", 0, 1, {}, {4, 1, 5, 16}, 4},
      {"an ace with two others is not led: the lowest six", 0, 1, {}, {4, 1, 2, 5, 16}, 1},
      {"the aces are tried diamonds, hearts, spades", 0, 1, {}, {1, 2, 4, 8, 5, 6, 12}, 12},
      {"the ace of hearts before the ace of spades", 0, 1, {}, {8, 12, 9}, 8},
      {"no six: the lowest Jack", 0, 1, {}, {2, 3, 17, 18, 20}, 17},
      {"no Jack: the highest of the three low Queens", 0, 1, {}, {2, 20, 21, 23}, 21},
      {"otherwise the lowest card", 0, 1, {}, {3, 23, 24}, 3},
  });
}

// Whose card holds the trick picks the branch: seat 1's leads to the void, follow or over rule,
// seat 0's to the smear. The points threshold is strict: 1 and 2 are worth 0 + 4 = 4, so the six
// is thrown, while 1 and 4 are worth 11. When smearing from 10, 6 and 5, both kings count 4 and
// the scan runs upwards, so 6 is found first and kept.
TEST(FullPlayTest, DefenderThirdRules) {
  // Seat 2 defends; the soloist is seat 1 (second in the trick) unless said otherwise.
  expectRuleAnswers({
      {"void: the highest low club above both cards", 2, 1, {2, 3}, {14, 16, 5}, 14},
      {"void, trick worth more than 4: the lowest card above both", 2, 1, {1, 4}, {6, 9, 16}, 6, {},
       freeDiscards()},
      {"void, trick worth 4: the lowest six", 2, 1, {1, 2}, {6, 9, 16}, 9, {}, freeDiscards()},
      {"void, nothing above both: the chain goes on to the sixes", 2, 1, {9, 12}, {1, 5, 2}, 1},
      {"void, no six or king: a ten before an ace", 2, 1, {1, 2}, {8, 7, 12}, 7},
      {"follow: the lowest card that beats", 2, 1, {2, 3}, {1, 4, 16}, 4},
      {"follow: nothing beats, the lowest card", 2, 1, {2, 4}, {1, 3, 16}, 1},
      {"follow: a higher plain card of another suit does not win", 2, 0, {2, 9}, {1, 3, 16}, 3},
      {"the partner holds the trick: smear the most points", 2, 1, {4, 1}, {2, 3, 16}, 3},
      {"smear when every card beats: the most points of all", 2, 1, {13, 5}, {14, 20, 1}, 14},
      {"smear: the lower number of equal points", 2, 1, {4, 1}, {10, 6, 5}, 6},
      {"over: the lowest trump above both", 2, 1, {13, 17}, {14, 18, 20}, 18},
      {"over: nothing above, the lowest Jack or low Queen", 2, 1, {13, 23}, {14, 20, 21}, 20},
      {"over: then the Queen or six of clubs", 2, 1, {13, 24}, {14, 23}, 23},
  });
}

// On a trump lead the second step stops at 21, short of the Queen of spades. With 23 led and 22,
// 14, 5 in hand, nothing lies above the lead and 22 is outside 16 to 21, so the highest low club,
// 14, comes before it.
TEST(FullPlayTest, SoloistSecondRules) {
  expectRuleAnswers({
      {"void on a lead with points: the lowest trump", 1, 1, {2}, {5, 6, 13}, 13, {}, freeDiscards()},
      {"void on a lead with points: the six of clubs, never the Queen of clubs", 1, 1, {2}, {23, 24, 5}, 24},
      {"void on a six: the lowest six", 1, 1, {1}, {5, 6, 13}, 5, {}, freeDiscards()},
      {"void on a six without sixes: a king", 1, 1, {1}, {7, 6, 16}, 6, {}, freeDiscards()},
      {"void on a six without sixes or kings: a Jack or low Queen", 1, 1, {1}, {7, 8, 16}, 16, {},
       freeDiscards()},
      {"following: the ace of the led suit", 1, 1, {2}, {1, 3, 4}, 4},
      {"following without the ace: the lowest of the suit", 1, 1, {2}, {1, 3, 16}, 1},
      {"trump lead: the lowest Jack or low Queen above it", 1, 1, {17}, {16, 18, 20}, 18},
      {"trump lead, none above: the lowest of Jacks and low Queens", 1, 1, {22}, {16, 13, 5}, 16},
      {"trump lead, only clubs: the highest low club", 1, 1, {22}, {13, 14, 23}, 14},
      {"trump lead above the Queen of spades: a low club before that Queen", 1, 1, {23}, {22, 14, 5}, 14},
      {"trump lead, only the top: the lowest of the top three", 1, 1, {21}, {23, 24}, 23},
  });
}

// Seat 2 plays second, so seat 1 led and holds the trick. Soloist 1 therefore means the soloist is
// winning, and soloist 0 means the partner is; seatOneHolds describes whichever of them sits
// there.
TEST(FullPlayTest, DefenderSecondRules) {
  // 22 lies above both leads it is paired with, 17 and 21, whereas 1 lies below any trump.
  const std::vector<int> partnerHigh{22};
  const std::vector<int> partnerLow{1};
  // When the partner leads 24 and the hand is 23 and 13, nothing is above the lead and no Jack or
  // low Queen is held. The step that would offer 23 is skipped for this lead, which leaves the
  // lowest trump, 13.
  expectRuleAnswers({
      // The soloist (seat 1) led a diamond.
      {"void, soloist winning: the highest Jack", 2, 1, {2}, {13, 16, 17, 20}, 17},
      {"void, soloist winning: else the lowest low Queen", 2, 1, {2}, {13, 20, 21}, 20},
      {"void, soloist winning: else the lowest low club", 2, 1, {2}, {13, 14}, 13},
      {"void without trumps, lowest card an ace: a six", 2, 1, {2}, {8, 9}, 9},
      {"void without trumps, lowest card not an ace: a ten", 2, 1, {2}, {5, 7, 10}, 7},
      {"void without trumps, no ten: a king", 2, 1, {2}, {5, 6}, 6},
      // The partner (seat 1) led a diamond.
      {"void, partner winning: the highest low club", 2, 0, {2}, {13, 14, 16}, 14},
      {"void, partner winning: else the lowest higher trump", 2, 0, {2}, {16, 24}, 16},
      {"void, partner winning, no trump: the lowest card", 2, 0, {2}, {6, 5}, 5},
      // Trump leads.
      {"trump, soloist led the Queen of clubs: the highest low club", 2, 1, {23}, {13, 15, 16}, 15},
      {"trump, soloist led the six of clubs: the highest low club", 2, 1, {24}, {13, 15, 16}, 15},
      {"trump, soloist led a Queen: the lowest Jack or low Queen", 2, 1, {20}, {13, 15, 16}, 16},
      {"trump, soloist winning, nothing else: the lowest trump", 2, 1, {20}, {13, 15}, 13},
      {"trump, partner led, partner higher: the highest low club", 2, 0, {17}, {13, 14, 18}, 14,
       seatOneHolds(partnerHigh)},
      {"trump, partner higher, no low club: the lowest above", 2, 0, {17}, {16, 18, 21}, 18,
       seatOneHolds(partnerHigh)},
      {"trump, partner higher, only a top trump above: the lowest trump", 2, 0, {21}, {16, 23}, 16,
       seatOneHolds(partnerHigh)},
      {"trump, partner not higher: the lowest above the lead", 2, 0, {17}, {13, 14, 18}, 18,
       seatOneHolds(partnerLow)},
      {"trump, partner not higher, nothing above: the lowest trump", 2, 0, {17}, {13, 14}, 13,
       seatOneHolds(partnerLow)},
      {"trump, partner led the six of clubs: the high trumps are not tried", 2, 0, {24}, {23, 13}, 13},
      // Void in a trump lead.
      {"discard, soloist winning and holding higher: low", 2, 1, {16}, {4, 1, 7}, 1, seatOneHolds({20})},
      {"discard, soloist winning, nothing higher: high", 2, 1, {16}, {4, 1, 7}, 4, seatOneHolds({2})},
      {"discard high without an ace: the lowest ten", 2, 1, {16}, {1, 7, 11}, 7, seatOneHolds({2})},
      {"discard, partner winning and holding higher: high", 2, 0, {16}, {4, 1, 7}, 4, seatOneHolds({20})},
      {"discard, partner winning, nothing higher: low", 2, 0, {16}, {4, 1, 7}, 1, seatOneHolds({2})},
  });
}

// On trump leads the trick must be worth more than 5 before the soloist goes over it: 16 and 20
// make 2 + 3 = 5 and draw out the lowest Jack, while 13 and 18 make 4 + 2 = 6, so 21 goes over 18.
// When void behind a plain second card, a trick of exactly 4 points tries sixes and kings before
// high trumps.
TEST(FullPlayTest, SoloistThirdRules) {
  // Seat 2 is the soloist, third in the trick.
  expectRuleAnswers({
      {"void, plain second card: the highest low club", 2, 2, {2, 3}, {13, 15, 16}, 15},
      {"void, points, no low club: the lowest trump up to the Queen of diamonds", 2, 2, {2, 3}, {16, 21, 5},
       16},
      {"void, more than 4 points, only high trumps: the lowest trump", 2, 2, {2, 3}, {21, 24, 5}, 21, {},
       freeDiscards()},
      {"void, 4 points, only high trumps: a six", 2, 2, {1, 2}, {21, 5, 6}, 5, {}, freeDiscards()},
      {"void, 4 points, no six: a king", 2, 2, {1, 2}, {21, 6, 7}, 6, {}, freeDiscards()},
      {"void, 4 points, no six or king: still absent, a trump up to 22", 2, 2, {1, 2}, {21, 7, 8}, 21, {},
       freeDiscards()},
      {"void, no points: a six", 2, 2, {1, 9}, {5, 21}, 5, {}, freeDiscards()},
      {"void, no points, no six: a king", 2, 2, {1, 9}, {6, 22}, 6, {}, freeDiscards()},
      {"void, trump second card, points: the lowest above it", 2, 2, {2, 16}, {13, 17, 5}, 17},
      {"void, trump second card, no points: a six", 2, 2, {1, 24}, {5, 22}, 5, {}, freeDiscards()},
      {"void, trump second card, nothing above: a king", 2, 2, {2, 22}, {13, 6, 7}, 6, {}, freeDiscards()},
      {"void, trump second card, nothing above: a king before a Queen", 2, 2, {2, 23}, {20, 6}, 6, {},
       freeDiscards()},
      {"void, trump second card, nothing above, no king: a Jack or low Queen", 2, 2, {2, 23}, {20, 7}, 20, {},
       freeDiscards()},
      {"following two plain cards: the ace", 2, 2, {2, 1}, {3, 4, 16}, 4},
      {"trump lead, plain second, more than 5 points: the lowest above the lead", 2, 2, {18, 2}, {17, 20},
       20},
      {"trump lead, plain second, 5 points or fewer: the lowest Jack", 2, 2, {18, 1}, {17, 20}, 17},
      {"two trumps, 5 points: the lowest Jack", 2, 2, {16, 20}, {17, 21, 13}, 17},
      {"two trumps, 6 points: the lowest above the higher", 2, 2, {13, 18}, {17, 21}, 21},
      {"two trumps, the lead the higher: the lowest above the lead", 2, 2, {18, 14}, {16, 19}, 19},
  });
}

// A second generator with the same seed predicts the pick, so the test depends on the draw's bound
// and on the order of the candidates, not on fixed random values.
TEST(FullPlayTest, RandomFallbackDrawsFromTheSeatsGenerator) {
  struct FallbackCase {
    std::string name;
    int seat;
    int soloist;
    std::vector<int> trick;
    std::vector<int> hand;
    // Ascending because the drawn index counts from the lowest candidate; another order would
    // predict the wrong card.
    std::vector<int> candidates;  // ascending
    bool sixOfClubsSeen = false;
  };
  // Keeping back removes the highest card of the hand, not of the legal set. With 1, 3 and 23 on a
  // diamond lead, 23 is not legal anyway, so both diamonds stay in the draw.
  const std::vector<FallbackCase> cases{
      {"defender void without a rule's card", 2, 1, {2}, {5, 9}, {5, 9}},
      {"a single legal card that no rule names", 2, 1, {2, 3}, {1, 16}, {1}},
      {"the hand's highest card is not legal: nothing is kept back", 2, 1, {2}, {1, 3, 23}, {1, 3}},
      {"the hand's highest card is kept back, though it is the six of clubs", 1, 1, {1}, {23, 24}, {23}},
      {"nothing kept back once the six was seen", 1, 1, {1}, {23, 24}, {23, 24}, true},
      {"the soloist void in a led trump", 2, 2, {16, 17}, {1, 5}, {1, 5}},
  };
  for (const FallbackCase& c : cases) {
    // The first draws of seeds 1-6 all fall in the lower half, those of 16 and 17 in the upper one, so
    // that two candidates are each picked.
    for (std::int64_t seed : {1, 2, 3, 4, 5, 6, 16, 17}) {
      const PlayRequest request = playRequest(c.seat, c.soloist, c.trick, c.hand);
      bool seen = c.sixOfClubsSeen;
      DealRng rng(seed);
      DealRng expected(seed);
      // Must be the only draw on this generator, with the same bound as in fullPlay, or the states
      // compared below would differ.
      const int pick = c.candidates[expected.nextBelow(static_cast<std::uint32_t>(c.candidates.size()))];
      EXPECT_EQ(fullPlay(request, seen, rng).number(), pick) << c.name << ", seed " << seed;
      EXPECT_EQ(rng.state(), expected.state()) << c.name << ": one number drawn";
    }
  }
}

// The flag lives with the caller between plays, so each row gives its value before and after one
// call.
TEST(FullPlayTest, SixOfClubsSeenLastsOneRound) {
  struct SeenCase {
    std::string name;
    int seat;
    int soloist;
    std::vector<int> trick;
    std::vector<int> hand;
    // True leaves the completed tricks empty, which is how fullPlay recognises a new round.
    bool firstTrick;
    bool before;
    bool after;
  };
  const std::vector<SeenCase> cases{
      {"cleared at the first play of a round", 2, 1, {2}, {1, 5}, true, true, false},
      {"kept through the round", 2, 1, {2}, {1, 5}, false, true, true},
      {"set by the six of clubs in the trick before this card", 2, 1, {2, 24}, {1, 5}, false, false, true},
      {"set by playing the six of clubs", 0, 1, {}, {24}, false, false, true},
      {"not set otherwise", 2, 1, {2, 23}, {1, 5}, false, false, false},
  };
  for (const SeenCase& c : cases) {
    const PlayRequest request = playRequest(c.seat, c.soloist, c.trick, c.hand, {}, kDefaultRules, c.firstTrick);
    bool seen = c.before;
    DealRng rng(3);
    // The returned card does not matter here, only the flag.
    fullPlay(request, seen, rng);
    EXPECT_EQ(seen, c.after) << c.name;
  }
  // Cleared before the rules look at it: the six of clubs still plays over the Queen in a new round.
  bool seen = true;
  DealRng rng(3);
  // R2 needs the flag to be false. Had the old true survived, R2 would be passed over and the
  // soloist's trump rule would answer 13, the highest low club.
  EXPECT_EQ(fullPlay(playRequest(1, 1, {23}, {24, 13}, {}, kDefaultRules, true), seen, rng).number(), 24);
}

}  // namespace
}  // namespace tamrik::heuristic
