/*
 * Checks how a seat's card play is settled between the worker's answer, the seat's own search and
 * a seat that is already destroyed. A scripted worker stands at the other end: a test starts a
 * play, takes the request that arrived, answers it or moves the loop's clock past the limit, and
 * then finds the play's task ready. Plays answered by the local search are compared with a fresh
 * player of the same seed, so the comparison needs equal clocks and an unused generator on both
 * sides.
 */
#include "players/neural_seat.h"

#include <gtest/gtest.h>

#include "players/master_positions.h"
#include "players/neural_test_support.h"

namespace tamrik::players {
namespace {

using testing::ScriptedWorker;
using testing::kThreadWait;
using testing::loaderOf;
using testing::randomModelFiles;
using testing::startWorker;

// With time standing still, the local search ends by its count of worlds and not by its budget, so
// its card depends on the seed and the request but not on the speed of the machine.
MasterSearch::Clock frozenClock() {
  return [] { return std::chrono::steady_clock::time_point{}; };
}

constexpr std::int64_t kSeed = 0x1234'5678'9ABCLL;

// Delivers the worker thread's next post to the loop.
void deliver(ManualLoop& loop) { ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait)) << "the worker posted nothing"; }

// Members are built in order, as the worker needs the loop and the script, and the seat needs the
// worker. The destructor's body runs before any member is destroyed, so the worker is disposed
// while all of them still exist.
struct SeatFixture {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), script.factory());
  NeuralSeat seat{worker, kSeed, frozenClock()};

  ~SeatFixture() { worker->dispose(); }

  // What the seat's local search plays: a fresh player with the same seed and clock.
  Card localPlay(const PlayRequest& request) {
    // The new generator starts at the seed, so the result matches the seat's first local search
    // and no later one: each search draws from the seat's generator and leaves it further on.
    MasterPlayer fresh(worker->models(), kSeed, SearchConfig{}, frozenClock());
    return fresh.play(request);
  }
};

TEST(NeuralSeat, AsksTheWorkerWithABudgetByHandSize) {
  SeatFixture f;
  // Pairs of tricks played and budget in ms. A hand starts with seven cards, so two tricks leave
  // five and give 400, while four tricks leave three and give 600.
  const std::pair<int, int> cases[] = {{0, 200}, {1, 200}, {2, 400}, {3, 400}, {4, 600}, {5, 600}};
  for (auto [tricks, budget] : cases) {
    const PlayRequest request = positionAfter(31, tricks, 1);
    if (request.legal.size() < 2) continue;  // asked nothing; see the single-card test
    Task<Card> play = f.seat.play(request);
    EXPECT_EQ(f.script.nextRequest().budgetMs, budget) << request.hand.size() << " cards";
    EXPECT_EQ(NeuralSeat::budgetMsFor(request.hand.size()), budget);
    // With two or more legal cards the last differs from the first, so this result cannot be
    // mistaken for the `legal[0]` that ends an abandoned play.
    f.script.answer(request.legal.back().number());
    deliver(f.loop);
    ASSERT_TRUE(play.isReady());
    EXPECT_EQ(play.result(), request.legal.back());
  }
  EXPECT_EQ(NeuralSeat::budgetMsFor(7), 200);
  EXPECT_EQ(NeuralSeat::budgetMsFor(5), 400);
  EXPECT_EQ(NeuralSeat::budgetMsFor(2), 600);
}

TEST(NeuralSeat, TheWorkerAndTheLocalSearchSeeTheRequestUnderTheDefaultRulesWithoutTheOtherHands) {
  PlayRequest request = positionAfter(31, 2, 1);
  // Both rule changes move the request away from the defaults; otherwise the comparisons below
  // would hold even if the rules were passed on untouched.
  request.rules = kDefaultRules.withAgreements(true, false);
  request.rules.drawBand = 50;
  ASSERT_TRUE(request.hands.has_value());
  const PlayRequest seen = masterView(request);
  EXPECT_EQ(seen.rules, kDefaultRules);
  EXPECT_FALSE(seen.hands.has_value());
  EXPECT_EQ(seen.legal, request.legal) << "the legal cards stay the real table's";
  EXPECT_EQ(seen.completed, request.completed);
  EXPECT_EQ(seen.marks, request.marks);

  SeatFixture f;
  Task<Card> play = f.seat.play(request);
  const WorkerRequest sent = f.script.nextRequest();
  EXPECT_EQ(sent.request.rules, kDefaultRules);
  EXPECT_FALSE(sent.request.hands.has_value());
  f.script.answer(request.legal[0].number());
  deliver(f.loop);
}

TEST(NeuralSeat, PlaysASingleLegalCardWithoutAskingTheWorker) {
  SeatFixture f;
  PlayRequest forced = positionAfter(4, 2, 1);
  forced.legal = {forced.hand[0]};
  Task<Card> play = f.seat.play(forced);
  ASSERT_TRUE(play.isReady());
  EXPECT_EQ(play.result(), forced.hand[0]);

  // The first request the worker sees is the next play's.
  const PlayRequest open = positionAfter(4, 0, 0);
  Task<Card> next = f.seat.play(open);
  EXPECT_EQ(f.script.nextRequest().request.hand, open.hand);
  // One request in all shows that the forced play sent nothing, not even something left unread.
  EXPECT_EQ(f.script.receivedCount(), 1);
}

TEST(NeuralSeat, SearchesItselfWheneverTheWorkerGivesNoLegalCard) {
  const PlayRequest request = positionAfter(17, 2, 0);  // a lead: every card is legal
  ASSERT_GT(request.legal.size(), 1u);
  // Ends as the last card of the deck outside `legal`. Its number is in range, so it gets past the
  // range test and is turned down only because it is not legal.
  Card illegal = request.hand[0];
  for (Card card : kDeck) {
    if (!request.legal.contains(card)) illegal = card;
  }
  struct Case {
    const char* name;
    std::optional<int> value;  // none: no answer at all
  };
  const Case cases[] = {{"0", 0}, {"25", 25}, {"-1", -1}, {"not legal", illegal.number()}, {"no answer", std::nullopt}};
  for (const Case& c : cases) {
    // A new seat for each case, because the search of the case before would have advanced the
    // generator and `expected` would no longer apply.
    SeatFixture f;
    const Card expected = f.localPlay(request);
    Task<Card> play = f.seat.play(request);
    f.script.nextRequest();
    if (c.value) {
      f.script.answer(*c.value);
      deliver(f.loop);
    } else {
      // Moves the loop's own time to the limit, so the case needs no real waiting.
      f.loop.advance(NeuralWorker::kAnswerLimit);
    }
    ASSERT_TRUE(play.isReady()) << c.name;
    EXPECT_EQ(play.result(), expected) << c.name;
  }

  // A disposed worker: the same local search at once.
  SeatFixture f;
  const Card expected = f.localPlay(request);
  f.worker->dispose();
  Task<Card> play = f.seat.play(request);
  ASSERT_TRUE(play.isReady());
  EXPECT_EQ(play.result(), expected);
}

TEST(NeuralSeat, SendsItsDiscardsOnlyInARoundWhereItIsTheSoloist) {
  SeatFixture f;
  // Round 1: seat 1 takes or refuses, puts three cards back, and plays as soloist.
  const PlayRequest asSoloist = [] {
    PlayRequest request = positionAfter(23, 1, 0);
    // Only the seat number changes; the hand stays as dealt by the position, since the test looks
    // at what is sent and not at how well it is played.
    request.seat = request.soloist;
    return request;
  }();
  WidowRequest widow{asSoloist.seat, asSoloist.hand, {cardOf(1), cardOf(2), cardOf(3)}, {4, 1, 9}};
  Task<bool> took = f.seat.takeWidow(widow);
  ASSERT_TRUE(took.isReady());
  EXPECT_EQ(f.seat.widowTaken(), took.result());
  DiscardRequest discard;
  discard.seat = asSoloist.seat;
  discard.handBefore = {cardOf(4), cardOf(8), cardOf(12), cardOf(13), cardOf(17), cardOf(20), cardOf(24)};
  discard.widow = {cardOf(5), cardOf(6), cardOf(7)};
  discard.rules = kDefaultRules;
  discard.marks = {4, 1, 9};
  Task<CardList> put = f.seat.discard(discard);
  ASSERT_TRUE(put.isReady());
  const CardList putBack = put.result();
  ASSERT_EQ(putBack.size(), 3u);

  PlayRequest soloPlay = asSoloist;
  // Opens the whole hand, so that the play has several legal cards and must go to the worker.
  soloPlay.legal = soloPlay.hand;
  soloPlay.marks = {4, 1, 9};
  Task<Card> first = f.seat.play(soloPlay);
  const WorkerRequest sentAsSoloist = f.script.nextRequest();
  EXPECT_EQ(sentAsSoloist.discards, putBack);
  EXPECT_EQ(sentAsSoloist.request.marks, (SeatMarks{4, 1, 9}));
  EXPECT_EQ(sentAsSoloist.widowTaken, f.seat.widowTaken());
  f.script.answer(soloPlay.legal[0].number());

  // Round 2: a defender, asked with the marks after round 1.
  PlayRequest defence = soloPlay;
  // Always another seat, for example 2 gives 0. No `takeWidow` comes between the two plays, so the
  // discards must be left out because of the new soloist, not because a new round cleared them.
  defence.soloist = (defence.seat + 1) % 3;
  defence.marks = {5, 1, 9};
  Task<Card> second = f.seat.play(defence);
  const WorkerRequest sentAsDefender = f.script.nextRequest();
  EXPECT_TRUE(sentAsDefender.discards.empty());
  EXPECT_EQ(sentAsDefender.request.marks, (SeatMarks{5, 1, 9}));
}

TEST(NeuralSeat, ReadsTheSevenAndTheWidowFromTheHandWhenTheRequestLeavesThemOut) {
  SeatFixture f;
  DiscardRequest split;
  split.seat = 2;
  split.handBefore = {cardOf(4), cardOf(8), cardOf(12), cardOf(13), cardOf(17), cardOf(20), cardOf(24)};
  split.widow = {cardOf(5), cardOf(6), cardOf(7)};
  split.rules = kDefaultRules;
  DiscardRequest joined = split;
  joined.hand = split.handBefore;
  // The widow goes after the seven, in the order of the split request: equal costs are settled by
  // position, so another order could choose other cards.
  for (Card card : split.widow) joined.hand.push_back(card);
  joined.handBefore.clear();
  joined.widow.clear();
  Task<CardList> a = f.seat.discard(split);
  Task<CardList> b = f.seat.discard(joined);
  ASSERT_TRUE(a.isReady() && b.isReady());
  EXPECT_EQ(a.result(), b.result());
}

TEST(NeuralSeatFactory, BuildsANewSeatWithItsOwnPlayerForEachCall) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), script.factory());
  const NeuralSeatFactory factory = neuralSeatFactory(worker);
  std::unique_ptr<SeatController> one = makeComputerSeat(AiDifficulty::master, kSeed, factory);
  std::unique_ptr<SeatController> two = makeComputerSeat(AiDifficulty::master, kSeed, factory);
  ASSERT_NE(dynamic_cast<NeuralSeat*>(one.get()), nullptr);
  ASSERT_NE(dynamic_cast<NeuralSeat*>(two.get()), nullptr);
  EXPECT_NE(&dynamic_cast<NeuralSeat&>(*one).master(), &dynamic_cast<NeuralSeat&>(*two).master());
  // Without a factory the master level falls back to the hard bot.
  EXPECT_NE(dynamic_cast<HardBotSeat*>(makeComputerSeat(AiDifficulty::master, kSeed, {}).get()), nullptr);
  worker->dispose();
}

TEST(NeuralSeat, APlayStillWaitingWhenTheSeatGoesEndsWithoutTouchingIt) {
  const PlayRequest request = positionAfter(8, 2, 0);
  ASSERT_GT(request.legal.size(), 1u);
  // Whatever ends the wait, the play ends with the first legal card and neither the worker's card nor
  // the seat's own search.
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "the worker answers" : "the time limit passes");
    ManualLoop loop;
    ScriptedWorker script;
    std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), script.factory());
    // Held by pointer so that it can be destroyed while its play is still waiting.
    auto seat = std::make_unique<NeuralSeat>(worker, kSeed, frozenClock());
    Task<Card> play = seat->play(request);
    script.nextRequest();
    // The destructor requests the stop. The waiting play holds its own token and copy of the
    // request, so it can notice this without reading the seat.
    seat.reset();
    if (answered) {
      // Answers with a legal card other than the first, so the expected `legal[0]` proves that the
      // answer was ignored.
      script.answer(request.legal.back().number());
      deliver(loop);
    } else {
      loop.advance(NeuralWorker::kAnswerLimit);
    }
    ASSERT_TRUE(play.isReady());
    EXPECT_EQ(play.result(), request.legal[0]);
    worker->dispose();
  }
}

}  // namespace
}  // namespace tamrik::players
