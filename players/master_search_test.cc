#include "players/master_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "players/master_positions.h"
#include "players/nn/random_net.h"

namespace tamrik::players {
namespace {

CardList cards(std::initializer_list<int> numbers) {
  CardList list;
  for (int n : numbers) list.push_back(cardOf(n));
  return list;
}

// A one-layer net whose outputs are its biases, whatever the inputs, plus optional single weights
// (input, output, weight).
ModelBytes fixedNet(std::uint32_t inputs, std::vector<float> biases,
                    std::vector<std::tuple<std::uint32_t, std::uint32_t, float>> weights = {}) {
  const auto outputs = static_cast<std::uint32_t>(biases.size());
  std::vector<float> w(std::size_t{inputs} * outputs, 0.0f);
  for (auto [i, o, value] : weights) w[i * outputs + o] = value;
  return serializeNet(Net({Layer(inputs, outputs, std::move(w), std::move(biases), Activation::linear, false, true)}));
}

ModelSet randomModels() {
  return ModelSet(serializeNet(randomNet({241, 32, 27}, 1, true)), serializeNet(randomNet({197, 32, 3}, 2, true)),
                  serializeNet(randomNet({120, 32, 7}, 3, true)));
}

ModelSet modelsWithHandNet(ModelBytes hand) {
  return ModelSet(serializeNet(randomNet({241, 8, 27}, 1, true)), serializeNet(randomNet({197, 8, 3}, 2, true)),
                  std::move(hand));
}

// A clock that never moves: the search always reaches its iteration limit.
MasterSearch::Clock frozenClock() {
  return [] { return std::chrono::steady_clock::time_point{}; };
}
// A clock that moves a second at every look.
MasterSearch::Clock racingClock() {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now] { return *now += std::chrono::seconds(1); };
}

TEST(WorldSampling, GivesEachOpponentItsCountFromWhatItMayHold) {
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    for (int tricks : {0, 2, 4, 6}) {
      const PlayRequest request = positionAfter(seed, tricks, static_cast<int>(seed % 3));
      const CardTracker tracker = trackCards(request, {});
      DealRng rng(seed * 31);
      std::optional<World> world = sampleWorld(tracker, request.seat, rng);
      ASSERT_TRUE(world) << seed << " " << tricks;  // the true deal is always possible
      CardSet placed;
      for (int seat = 0; seat < 3; ++seat) {
        const CardSet hand = CardSet::of((*world)[seat]);
        EXPECT_EQ(hand.size(), static_cast<int>((*world)[seat].size())) << "a card twice";
        EXPECT_EQ(static_cast<int>((*world)[seat].size()), tracker.remaining[seat]);
        EXPECT_EQ(hand - tracker.possible[seat], CardSet()) << "a card the seat cannot hold";
        EXPECT_TRUE((hand & placed).empty());
        placed = placed | hand;
        if (seat != request.seat) {
          EXPECT_TRUE((hand & tracker.seen).empty()) << "a seen card";
        }
      }
      EXPECT_EQ(CardSet::of((*world)[request.seat]), CardSet::of(request.hand));
    }
  }
}

// Seat 1 decides; cards 1 and 2 are hidden, seats 0 and 2 need one each and may hold both.
CardTracker twoHiddenCards() {
  CardTracker tracker;
  tracker.seen = CardSet::all() - CardSet::of(cards({1, 2}));
  tracker.possible = {CardSet::of(cards({1, 2})), CardSet(), CardSet::of(cards({1, 2}))};
  tracker.remaining = {1, 0, 1};
  return tracker;
}

TEST(WorldSampling, WalksTheCandidatesInAscendingSeatOrder) {
  DealRng low(0);  // next() = 1: the draw below 2 is 0, the first candidate
  std::optional<World> first = sampleWorld(twoHiddenCards(), 1, low);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)[0], cards({1}));
  EXPECT_EQ((*first)[2], cards({2}));
  EXPECT_EQ(low.state(), 134775814u) << "one draw per card placed";

  DealRng high(134775814);  // next() = 3698175007: the draw below 2 is 1, the second candidate
  std::optional<World> second = sampleWorld(twoHiddenCards(), 1, high);
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)[0], cards({2}));
  EXPECT_EQ((*second)[2], cards({1}));
}

TEST(WorldSampling, FailsWhenAnOpponentNeedsMoreThanItMayHold) {
  CardTracker tracker = twoHiddenCards();
  tracker.possible[2] = CardSet::of(cards({2}));
  tracker.remaining = {1, 0, 2};
  DealRng rng(7);
  EXPECT_FALSE(sampleWorld(tracker, 1, rng));
}

TEST(PlaySearch, AnswersASingleLegalCardWithoutDrawing) {
  ModelSet models = randomModels();
  MasterSearch search(models, frozenClock());
  PlayRequest request = positionAfter(5, 3, 1);
  request.legal = cards({request.legal[0].number()});
  DealRng rng(42);
  const PlayChoice choice = search.choosePlay(request, {}, SearchConfig{}, rng);
  EXPECT_EQ(choice.card, request.legal[0]);
  EXPECT_EQ(rng.state(), 42u);
}

TEST(PlaySearch, IsDeterministicForAGivenGeneratorAndStopsAtThirtyTwoWorlds) {
  ModelSet models = randomModels();
  MasterSearch first(models, frozenClock());
  MasterSearch second(models, frozenClock());
  for (int tricks : {0, 3, 5}) {
    const PlayRequest request = positionAfter(11, tricks, 0);
    ASSERT_GT(request.legal.size(), 1u);
    DealRng a(99), b(99);
    const PlayChoice one = first.choosePlay(request, {}, SearchConfig{}, a);
    const PlayChoice two = second.choosePlay(request, {}, SearchConfig{}, b);
    EXPECT_EQ(one.card, two.card);
    EXPECT_EQ(a.state(), b.state());
    EXPECT_NE(a.state(), 99u);
    EXPECT_EQ(one.iterations, 32);
    EXPECT_EQ(one.worldsEvaluated, 32);
    EXPECT_TRUE(request.legal.contains(one.card));
  }
}

TEST(PlaySearch, WithNoTimeLeftStillValuesOneWorld) {
  ModelSet models = randomModels();
  MasterSearch search(models, racingClock());
  const PlayRequest request = positionAfter(3, 1, 0);
  ASSERT_GT(request.legal.size(), 1u);
  SearchConfig config;
  config.budgetMs = 0;
  DealRng rng(5);
  const PlayChoice choice = search.choosePlay(request, {}, config, rng);
  EXPECT_EQ(choice.iterations, 1);
  EXPECT_EQ(choice.worldsEvaluated, 1);
  // It decided by that one world: the card whose value there is smallest, the first of equals.
  DealRng replay(5);
  const std::optional<World> world = sampleWorld(trackCards(request, {}), request.seat, replay);
  ASSERT_TRUE(world);
  EXPECT_EQ(replay.state(), rng.state());
  Card best = request.legal[0];
  double bestValue = std::numeric_limits<double>::infinity();
  for (Card card : request.legal) {
    const double value = search.cardValue(request, *world, card);
    if (value < bestValue) best = card, bestValue = value;
  }
  EXPECT_EQ(choice.card, best);
}

TEST(PlaySearch, LetsThePlayNetDecideWhenNoWorldCanBeSampled) {
  // Play-net outputs rise with the card number; outputs 24-26 (not cards) are the largest of all.
  std::vector<float> playBiases(27);
  for (int k = 0; k < 27; ++k) playBiases[k] = static_cast<float>(k);
  ModelSet models(fixedNet(241, playBiases), serializeNet(randomNet({197, 8, 3}, 2, true)),
                  serializeNet(randomNet({120, 8, 7}, 3, true)));
  MasterSearch search(models, frozenClock());
  PlayRequest request = positionAfter(8, 0, 0);
  // Claimed discards leave fewer hidden cards than the opponents hold: every try fails.
  CardList discards;
  for (Card card : kDeck) {
    if (!request.hand.contains(card) && discards.size() < 6) discards.push_back(card);
  }
  DealRng rng(1);
  const PlayChoice choice = search.choosePlay(request, discards, SearchConfig{}, rng);
  EXPECT_EQ(choice.iterations, 32);
  EXPECT_EQ(choice.worldsEvaluated, 0);
  Card strongest = request.legal[0];
  for (Card card : request.legal) strongest = card.number() > strongest.number() ? card : strongest;
  EXPECT_EQ(choice.card, strongest);
}

// The endgame as the rules of the search define it, without a memo: every mover minimises the mark
// cost of its side, the first of equal cards wins.
int referenceGain(const SimState& state) {
  const bool empty = state.hand(0).empty() && state.hand(1).empty() && state.hand(2).empty();
  if (empty) return 0;
  const int mover = state.trick.plays.empty() ? state.trick.leader : (state.trick.plays.back().seat + 1) % 3;
  const CardList legal = legalCards(state.hand(mover), state.trick, kDefaultRules);
  const int before = state.points[state.soloist];
  double bestScore = std::numeric_limits<double>::infinity();
  int bestGain = 0;
  for (Card card : legal) {
    SimState next = state;
    next.play(mover, card);
    const int gain = referenceGain(next) + next.points[next.soloist] - before;
    const double score = markCost(mover, state.soloist, before + gain);
    if (score < bestScore) bestScore = score, bestGain = gain;
  }
  return bestGain;
}

// Positions from the fifth trick on, where the search is used, and from the fourth after the mover's
// card; each is searched a second time with another soloist, which a memo kept from the previous call
// (its key holds no soloist) would answer wrongly.
TEST(EndgameSearch, AgreesWithAnUnmemoisedSearchOnRealPositions) {
  ModelSet models = randomModels();
  MasterSearch search(models, frozenClock());
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    for (int tricks : {3, 4, 5, 6}) {
      const PlayRequest request = positionAfter(seed, tricks, static_cast<int>(seed % 3));
      SimState state{*request.hands, request.trick, request.points, request.soloist};
      if (tricks == 3) state.play(request.seat, request.legal.back());
      EXPECT_EQ(search.endgameGain(state), referenceGain(state)) << seed << " " << tricks;
      state.soloist = (state.soloist + 1) % 3;
      EXPECT_EQ(search.endgameGain(state), referenceGain(state)) << seed << " " << tricks << " other soloist";
    }
  }
}

TEST(EndgameSearch, ValuesTheLastCardByTheRoundsFinalCost) {
  ModelSet models = randomModels();
  MasterSearch search(models, frozenClock());
  const PlayRequest request = positionAfter(21, 6, 2);
  ASSERT_EQ(request.hand.size(), 1u);
  Trick trick = request.trick;
  trick.addPlay(request.seat, request.hand[0]);
  SeatPoints points = request.points;
  points[trick.winningPlay()->seat] += trick.points();
  EXPECT_EQ(search.cardValue(request, *request.hands, request.hand[0]),
            markCost(request.seat, request.soloist, points[request.soloist]));
}

TEST(HandNet, CostIsTheExpectedMarksOverOutputsOneToSix) {
  // Output 0 is ignored; buckets 1 and 5 (outputs 2 and 6, costs 4 and -2) are weighted 1 : 3.
  const float l3 = std::log(3.0f);
  ModelSet models = modelsWithHandNet(fixedNet(120, {50, -80, 0, -80, -80, -80, l3}));
  MasterSearch search(models, frozenClock());
  const double cost = search.handNetCost(0, {}, true, cards({1, 2, 3, 4, 5, 6, 7}), {});
  EXPECT_NEAR(cost, 0.25 * 4 + 0.75 * -2, 1e-6);
  EXPECT_NEAR(models.handDistribution()[1], 0.25f, 1e-6f);
  EXPECT_NEAR(models.handDistribution()[5], 0.75f, 1e-6f);

  // Finite weights whose sum overflows: output 1 is infinite (input 119, the refusal, is 1).
  const float largest = std::numeric_limits<float>::max();
  ModelSet broken = modelsWithHandNet(fixedNet(120, {0, largest, 0, 0, 0, 0, 0}, {{119, 1, largest}}));
  MasterSearch uniform(broken, frozenClock());
  EXPECT_NEAR(uniform.handNetCost(0, {}, true, cards({1, 2, 3, 4, 5, 6, 7}), {}), 4.0 / 6, 1e-6);
}

TEST(BestDiscard, ExaminesEveryTripleAndKeepsTheFirstOfEqualCost) {
  const CardList seven = cards({1, 5, 9, 13, 17, 21, 24});
  const CardList widow = cards({2, 6, 10});
  ModelSet flat = modelsWithHandNet(fixedNet(120, {0, 1, 1, 1, 1, 1, 1}));
  MasterSearch search(flat, frozenClock());
  const DiscardChoice equal = search.bestDiscard(1, seven, widow, {});
  EXPECT_EQ(equal.cards, cards({1, 5, 9}));
  EXPECT_NEAR(equal.cost, 4.0 / 6, 1e-6);
  EXPECT_TRUE(search.takeWidow(1, seven, widow, {})) << "equal costs take the widow";

  // Putting back the king of hearts (card 6, the widow's second card) makes a sweep likely.
  ModelSet sweep = modelsWithHandNet(fixedNet(120, {0, 1, 1, 1, 1, 1, 1}, {{24 + 5, 6, 10.0f}}));
  MasterSearch picky(sweep, frozenClock());
  EXPECT_EQ(picky.bestDiscard(1, seven, widow, {}).cards, cards({1, 5, 6}));
  EXPECT_TRUE(picky.takeWidow(1, seven, widow, {}));

  // A refused widow that promises a sweep beats every discard.
  ModelSet refuse = modelsWithHandNet(fixedNet(120, {0, 1, 1, 1, 1, 1, 1}, {{119, 6, 10.0f}}));
  MasterSearch shy(refuse, frozenClock());
  EXPECT_FALSE(shy.takeWidow(1, seven, widow, {}));
}

}  // namespace
}  // namespace tamrik::players
