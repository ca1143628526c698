/*
 * Checks the computer seats at three levels: the difficulty table, the seat that makeComputerSeat
 * builds for a difficulty, and whole matches between such seats. Requests are built by hand and
 * the returned Tasks read at once, as the rule-based seats finish before they return. Generator
 * states are compared with those of a fresh DealRng, which shows how a seat was seeded and whether
 * it has drawn a number.
 */
#include "players/bot_seat.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/match_runner.h"
#include "players/heuristic_test_support.h"

namespace tamrik {
namespace {

using heuristic::testing::cardsOf;
using heuristic::testing::playRequest;

TEST(AiDifficultyTest, MembersCarryTheirTraitsAndNames) {
  struct Case {
    AiDifficulty difficulty;
    const char* name;
    int heuristicLevel;
    bool fullHeuristic;
    bool neural;
  };
  const std::vector<Case> cases{
      {AiDifficulty::easy, "easy", 0, false, false},
      {AiDifficulty::normal, "normal", 1, false, false},
      {AiDifficulty::hard, "hard", 0, true, false},
      {AiDifficulty::master, "master", 0, true, true},
  };
  for (const Case& c : cases) {
    const DifficultyTraits traits = traitsOf(c.difficulty);
    EXPECT_EQ(traits.heuristicLevel, c.heuristicLevel) << c.name;
    EXPECT_EQ(traits.fullHeuristic, c.fullHeuristic) << c.name;
    EXPECT_EQ(traits.neural, c.neural) << c.name;
    EXPECT_EQ(difficultyName(c.difficulty), c.name);
    EXPECT_EQ(difficultyFromName(c.name), c.difficulty);
  }
  EXPECT_EQ(kDefaultDifficulty, AiDifficulty::normal);
  // Wrong case, a trailing space and an empty text are refused, as the match is exact.
  for (const char* other : {"", "Easy", "hard ", "expert"}) EXPECT_EQ(difficultyFromName(other), std::nullopt);
}

// A stand-in for the neural seat, recording the seed it was built with.
class FactorySeat final : public SeatController {
 public:
  explicit FactorySeat(std::int64_t seed) : seed(seed) {}
  Task<bool> takeWidow(WidowRequest) override { co_return false; }
  Task<CardList> discard(DiscardRequest request) override { co_return request.widow; }
  Task<Card> play(const PlayRequest& request) override { return Task<Card>::ready(request.legal.front()); }
  std::int64_t seed;
};

TEST(ComputerSeatTest, DifficultyPicksTheSeatKind) {
  int factoryCalls = 0;
  const NeuralSeatFactory factory = [&factoryCalls](std::int64_t seed) -> std::unique_ptr<SeatController> {
    ++factoryCalls;
    return std::make_unique<FactorySeat>(seed);
  };
  // The checks run without and with a factory, because difficulties below master must ignore it;
  // factoryCalls staying 0 proves that.
  for (const NeuralSeatFactory* given : {static_cast<const NeuralSeatFactory*>(nullptr), &factory}) {
    const NeuralSeatFactory none;
    const NeuralSeatFactory& neural = given ? *given : none;
    for (AiDifficulty difficulty : {AiDifficulty::easy, AiDifficulty::normal}) {
      const auto seat = makeComputerSeat(difficulty, 9, neural);
      const auto* light = dynamic_cast<const LightBotSeat*>(seat.get());
      ASSERT_NE(light, nullptr) << difficultyName(difficulty);
      EXPECT_EQ(light->heuristicLevel(), traitsOf(difficulty).heuristicLevel);
    }
    // 2^32 + 9 must give the generator the same state as 9, so only the seed's low 32 bits count.
    const auto hard = makeComputerSeat(AiDifficulty::hard, (std::int64_t{1} << 32) + 9, neural);
    // Fatal, since the reference cast below would throw on another type.
    ASSERT_NE(dynamic_cast<const HardBotSeat*>(hard.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const HardBotSeat&>(*hard).rng().state(), DealRng(9).state());
  }
  EXPECT_EQ(factoryCalls, 0);

  // Master plays as hard without a factory, and is the factory's seat with one.
  const auto withoutWorker = makeComputerSeat(AiDifficulty::master, 9);
  EXPECT_NE(dynamic_cast<const HardBotSeat*>(withoutWorker.get()), nullptr);
  const auto neural = makeComputerSeat(AiDifficulty::master, 9, factory);
  const auto* built = dynamic_cast<const FactorySeat*>(neural.get());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->seed, 9);
  EXPECT_EQ(factoryCalls, 1);
}

TEST(HardBotSeatTest, GivesOneWidowAnswerAtOnceWithoutDrawing) {
  // Both answers are tried on both hands: the result must follow the constructor argument, not the
  // cards.
  for (HardBotSeat::WidowAnswer answer : {HardBotSeat::WidowAnswer::take, HardBotSeat::WidowAnswer::refuse}) {
    HardBotSeat seat(5, answer);
    // A hand that any counting rule would take, and one that it would refuse.
    for (const auto& [hand, widow] : {std::pair{cardsOf({13, 14, 15, 16, 17, 18, 19}), cardsOf({20, 21, 22})},
                                      std::pair{cardsOf({1, 2, 5, 6, 9, 10, 3}), cardsOf({7, 11, 4})}}) {
      Task<bool> taken = seat.takeWidow(WidowRequest{1, hand, widow, {}});
      ASSERT_TRUE(taken.isReady());
      EXPECT_EQ(taken.result(), answer == HardBotSeat::WidowAnswer::take);
      EXPECT_EQ(seat.rng().state(), DealRng(5).state());
    }
  }
  // The default seat must follow kWidowAnswer; an empty request will do, as takeWidow does not
  // look at it.
  EXPECT_EQ(HardBotSeat(5).takeWidow(WidowRequest{}).result(),
            HardBotSeat::kWidowAnswer == HardBotSeat::WidowAnswer::take);
}

TEST(HardBotSeatTest, ClearsTheSixOfClubsAtANewRound) {
  // One seat serves both plays because the flag lives in it: the first play sets it, the second
  // has to clear it.
  HardBotSeat seat(5);
  // The six of clubs lies in the trick before the seat's card.
  Task<Card> play = seat.play(playRequest(2, 1, {2, 24}, {1, 3}));
  ASSERT_TRUE(play.isReady());
  EXPECT_EQ(play.result().number(), 1);  // nothing beats the six: the lowest diamond
  EXPECT_TRUE(seat.sixOfClubsSeen());
  // The first play of the next round.
  Task<Card> next = seat.play(playRequest(0, 1, {}, {1, 5}, {}, kDefaultRules, true));
  ASSERT_TRUE(next.isReady());
  EXPECT_FALSE(seat.sixOfClubsSeen());
}

// Completes every notification at once and keeps the deals.
class DealRecorder final : public QuietObserver {
 public:
  Task<void> deal(Deal dealt) override {
    deals.push_back(dealt);
    co_return;
  }
  // Kept in the order they were dealt, which the replay in the match test depends on.
  std::vector<Deal> deals;
};

TEST(ComputerSeatTest, AMatchOfComputerSeatsKeepsTheDealsOfTheSeed) {
  constexpr std::int64_t kSeed = 20261218;
  for (AiDifficulty difficulty : {AiDifficulty::easy, AiDifficulty::normal, AiDifficulty::hard}) {
    // The seats are owned here and the runner gets bare pointers, so they are declared first and
    // outlive it.
    std::array<std::unique_ptr<SeatController>, 3> seats;
    for (auto& seat : seats) seat = makeComputerSeat(difficulty, kSeed);
    DealRecorder observer;
    MatchRunner runner({seats[0].get(), seats[1].get(), seats[2].get()}, observer, {}, {}, std::nullopt,
                       DealRng(kSeed), kDefaultRules, kSeed);
    Task<MatchResult> match = runner.run();
    // Seats and observer finish at once, so the whole match must be over when run() returns.
    ASSERT_TRUE(match.isReady()) << difficultyName(difficulty);
    const MatchResult result = match.result();
    // Checked before the optional is dereferenced in the next line.
    ASSERT_TRUE(result.goat.has_value());
    EXPECT_GE(result.marks[*result.goat], kDefaultRules.goatMarks);
    // The seats' own generators leave the deal generator alone.
    DealRng rng(kSeed);
    // An empty list would let the loop pass without comparing anything.
    ASSERT_FALSE(observer.deals.empty());
    // Each shuffle advances rng, so the nth recorded deal is compared with the nth deal of a fresh
    // generator. Had a seat drawn from the runner's generator, later deals would differ.
    for (const Deal& dealt : observer.deals) EXPECT_EQ(dealt, deal(shuffle(rng))) << difficultyName(difficulty);
  }
}

}  // namespace
}  // namespace tamrik
