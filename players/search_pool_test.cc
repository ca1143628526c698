#include "players/search_pool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "players/heuristic_play.h"
#include "players/master_positions.h"
#include "players/neural_seat.h"
#include "players/neural_test_support.h"

namespace tamrik::players {
namespace {

using testing::ModelFolder;
using testing::ScriptedWorker;
using testing::kThreadWait;
using testing::loaderOf;
using testing::randomModelFiles;
using testing::runUntilReady;
using testing::failureOf;
using testing::searchedHere;

constexpr std::int64_t kSeed = 0x5EED'0F'7AB1E;

MasterSearch::Clock frozenClock() {
  return [] { return std::chrono::steady_clock::time_point{}; };
}

std::shared_ptr<NeuralWorker> startPool(ManualLoop& loop, SearchPool::Shape shape, WorkerFactory factory,
                                        const ModelFiles& files = randomModelFiles()) {
  Task<NeuralWorker::Launch> launched = NeuralWorker::launch(loop, loaderOf(files), shape, std::move(factory));
  runUntilReady(loop, launched);
  return launched.isReady() ? launched.result().worker : nullptr;
}

SearchPool::Shape shapeOf(int threads, std::size_t queueLimit) {
  SearchPool::Shape shape = SearchPool::Shape::of(threads);
  shape.queueLimit = queueLimit;
  return shape;
}

std::unique_ptr<NeuralSeat> paceKeepingSeat(const std::shared_ptr<NeuralWorker>& pool, std::int64_t seed) {
  return std::make_unique<NeuralSeat>(pool, seed, frozenClock(), WhenUnanswered::playByRules);
}

// A position of the first trick with a choice to make: of the deal from `seed`, or else of the first
// seed after it that gives one. A HardBotSeat remembers nothing at a round's first trick, so a fresh
// one plays there what a pace-keeping seat's rules play.
PlayRequest firstTrickChoice(std::int64_t seed, int plays) {
  PlayRequest request = positionAfter(seed, 0, plays);
  while (request.legal.size() < 2) request = positionAfter(++seed, 0, plays);
  return request;
}

Card hardPlay(const PlayRequest& request, std::int64_t seed) {
  HardBotSeat hard(seed);
  Task<Card> play = hard.play(request);
  return play.result();
}

WorkerRequest messageFor(const PlayRequest& request) { return WorkerRequest{request, false, {}, 200}; }

TEST(SearchPoolShape, LeavesOneCoreToTheLoopAndLetsFourSearchesWaitForEachThread) {
  const std::pair<unsigned, int> cores[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {16, 15}};
  for (auto [count, threads] : cores) EXPECT_EQ(searchThreadsFor(count), threads) << count << " cores";
  EXPECT_EQ(SearchPool::Shape::of(3).threads, 3);
  EXPECT_EQ(SearchPool::Shape::of(3).queueLimit, 12u);
  EXPECT_EQ(SearchPool::Shape::of(0).threads, 1);
  EXPECT_EQ(SearchPool::Shape::of(0).queueLimit, 4u);
}

TEST(SearchPool, TwoTablesOnOneThreadGetTheirAnswersInOrderWhileTheLoopRunsOn) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> pool = startPool(loop, SearchPool::Shape::of(1), script.factory());
  ASSERT_NE(pool, nullptr);
  const PlayRequest first = firstTrickChoice(31, 0), second = firstTrickChoice(47, 1);
  std::unique_ptr<NeuralSeat> tableOne = paceKeepingSeat(pool, 1), tableTwo = paceKeepingSeat(pool, 2);
  Task<Card> one = tableOne->play(first);
  Task<Card> two = tableTwo->play(second);

  // Both wait for the pool; the loop goes on with its other work meanwhile.
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.runPosted();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(one.isReady() || two.isReady());

  // The first asked is searched first; each answer reaches its own table.
  EXPECT_EQ(script.nextRequest().request.hand, first.hand);
  script.answer(first.legal.back().number());
  ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait));
  ASSERT_TRUE(one.isReady());
  EXPECT_EQ(one.result(), first.legal.back());
  EXPECT_FALSE(two.isReady());
  EXPECT_EQ(script.nextRequest().request.hand, second.hand);
  script.answer(second.legal.back().number());
  ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait));
  ASSERT_TRUE(two.isReady());
  EXPECT_EQ(two.result(), second.legal.back());
  pool->dispose();
}

// A pool that cannot take the request: the pace-keeping seat plays the rules' card at once, the app's
// seat its own search at once.
TEST(SearchPool, ARefusedRequestIsAnsweredAtOnceByTheSeatsFallback) {
  enum class Refusal { queueFull, disposed };
  for (const Refusal refusal : {Refusal::queueFull, Refusal::disposed}) {
    SCOPED_TRACE(refusal == Refusal::queueFull ? "the queue is full" : "the pool is disposed");
    ManualLoop loop;
    ScriptedWorker script;
    std::shared_ptr<NeuralWorker> pool = startPool(loop, shapeOf(1, 1), script.factory());
    ASSERT_NE(pool, nullptr);
    // One search under way and one waiting fill the pool.
    Task<int> running = pool->chooseCard(messageFor(firstTrickChoice(5, 0)));
    script.nextRequest();
    Task<int> waiting = pool->chooseCard(messageFor(firstTrickChoice(6, 0)));
    if (refusal == Refusal::disposed) pool->dispose();

    for (const auto& [seed, plays] : {std::pair{11, 0}, std::pair{12, 1}, std::pair{13, 2}, std::pair{14, 0}}) {
      const PlayRequest request = firstTrickChoice(seed, plays);
      Task<Card> ruled = paceKeepingSeat(pool, seed)->play(request);
      ASSERT_TRUE(ruled.isReady()) << "seed " << seed;
      EXPECT_EQ(ruled.result(), hardPlay(request, seed)) << "seed " << seed;

      NeuralSeat app(pool, seed, frozenClock());
      Task<Card> searched = app.play(request);
      MasterPlayer fresh(pool->models(), seed, SearchConfig{}, frozenClock());
      ASSERT_TRUE(searched.isReady()) << "seed " << seed;
      EXPECT_EQ(searched.result(), fresh.play(request)) << "seed " << seed;
    }
    if (refusal == Refusal::queueFull) {
      Task<int> refused = pool->chooseCard(messageFor(firstTrickChoice(7, 0)));
      ASSERT_TRUE(refused.isReady());
      EXPECT_EQ(failureOf(refused), "the neural worker is busy");
      // The pool takes requests again once a thread is free.
      script.answer(3);
      runUntilReady(loop, running);
      EXPECT_EQ(running.result(), 3);
      script.nextRequest();  // the waiting one, now under way
      Task<int> taken = pool->chooseCard(messageFor(firstTrickChoice(8, 0)));
      EXPECT_FALSE(taken.isReady());
      pool->dispose();
    }
  }
}

// The server's seat gives up on the pool once the search's budget and the margin have passed, and
// withdraws its request, so that the thread is free for the next one. The app's seat waits 5 seconds.
TEST(SearchPool, APaceKeepingSeatPlaysByTheRulesOnceItsBudgetAndMarginHavePassed) {
  const PlayRequest request = firstTrickChoice(21, 1);
  const Duration paceLimit = Duration(NeuralSeat::budgetMsFor(request.hand.size())) + NeuralSeat::kPaceMargin;
  struct Case {
    const char* name;
    WhenUnanswered whenUnanswered;
    Duration limit;
  };
  const Case cases[] = {{"server", WhenUnanswered::playByRules, paceLimit},
                        {"app", WhenUnanswered::searchHere, NeuralWorker::kAnswerLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualLoop loop;
    ScriptedWorker script;
    std::shared_ptr<NeuralWorker> pool = startPool(loop, SearchPool::Shape::of(1), script.factory());
    ASSERT_NE(pool, nullptr);
    NeuralSeat seat(pool, kSeed, frozenClock(), c.whenUnanswered);
    Task<Card> late = seat.play(request);
    script.nextRequest();
    loop.advance(paceLimit - Duration(1));
    EXPECT_FALSE(late.isReady());
    loop.advance(c.limit - paceLimit + Duration(1));
    ASSERT_TRUE(late.isReady());
    if (c.whenUnanswered == WhenUnanswered::playByRules) {
      EXPECT_EQ(late.result(), hardPlay(request, kSeed));
    } else {
      MasterPlayer fresh(pool->models(), kSeed, SearchConfig{}, frozenClock());
      EXPECT_EQ(late.result(), fresh.play(request));
    }

    // The abandoned search took no answer: the next request is searched, and gets this one.
    const PlayRequest next = firstTrickChoice(22, 0);
    Task<Card> answered = seat.play(next);
    EXPECT_EQ(script.nextRequest().request.hand, next.hand);
    script.answer(next.legal.back().number());
    runUntilReady(loop, answered);
    ASSERT_TRUE(answered.isReady());
    EXPECT_EQ(answered.result(), next.legal.back());
    pool->dispose();
  }
}

TEST(SearchPool, AWithdrawnSearchUnderWayStopsAndPostsNoAnswer) {
  ManualLoop loop;
  ScriptedWorker script;
  SearchPool pool(SearchPool::Shape::of(1), randomModelFiles(), script.factory(), [](int) {});
  std::vector<int> answers;  // on the loop: 100 × the job's number + its answer
  const auto job = [&](int number, StopToken withdrawn) {
    return SearchPool::Job{messageFor(firstTrickChoice(number, 0)), std::move(withdrawn), loop.poster(),
                           [&answers, number](int value) { answers.push_back(100 * number + value); }};
  };
  StopSource withdraw;
  ASSERT_TRUE(pool.submit(job(1, withdraw.get_token())));
  ASSERT_TRUE(pool.submit(job(2, {})));
  script.nextRequest();
  withdraw.request_stop();  // the scripted search ends with -1, which must not be posted
  EXPECT_EQ(script.nextRequest().request.hand, firstTrickChoice(2, 0).hand);
  script.answer(7);
  // One thread posts in order: an answer to the first job would come before the second's.
  ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait));
  EXPECT_EQ(answers, std::vector<int>{207});
  pool.stop();
}

TEST(SearchPool, AWithdrawnRequestStillWaitingIsNeverSearchedAndItsWaitFails) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> pool = startPool(loop, SearchPool::Shape::of(1), script.factory());
  ASSERT_NE(pool, nullptr);
  const WorkerRequest third = messageFor(firstTrickChoice(3, 0));
  StopSource withdraw;
  Task<int> running = pool->chooseCard(messageFor(firstTrickChoice(1, 0)));
  script.nextRequest();
  Task<int> withdrawn =
      pool->chooseCard(messageFor(firstTrickChoice(2, 0)), {NeuralWorker::kAnswerLimit, withdraw.get_token()});
  withdraw.request_stop();
  EXPECT_FALSE(withdrawn.isReady()) << "a withdrawal ends the wait by a post, not inside the call";
  Task<int> after = pool->chooseCard(third);
  script.answer(3);
  runUntilReady(loop, running);
  EXPECT_EQ(running.result(), 3);
  // The next request searched is the third.
  EXPECT_EQ(script.nextRequest().request.hand, third.request.hand);
  script.answer(4);
  runUntilReady(loop, after);
  EXPECT_EQ(after.result(), 4);
  ASSERT_TRUE(withdrawn.isReady());
  EXPECT_EQ(failureOf(withdrawn), StopSignal().what());
  pool->dispose();
}

TEST(SearchPool, DisposalFailsEveryRequestUnderWayOrWaitingAndJoinsTheThreads) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> pool = startPool(loop, shapeOf(2, 4), script.factory());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->searchThreads(), 2);
  std::vector<Task<int>> asked;
  for (int seed : {1, 2, 3}) asked.push_back(pool->chooseCard(messageFor(firstTrickChoice(seed, 0))));
  script.nextRequest();
  script.nextRequest();  // both threads are on a search; the third request waits

  pool->dispose();
  EXPECT_FALSE(pool->isRunning());
  for (Task<int>& task : asked) {
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(failureOf(task), "the neural worker was disposed");
  }
  EXPECT_EQ(script.receivedCount(), 2) << "the waiting request never reached a thread";
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

// Real searches on two threads, asked by several tables at once: each answer is the search of its
// own request, whichever thread ran it.
TEST(SearchPool, TheRealSearchOnTwoThreadsAnswersEachRequestAsTheSearchHereWould) {
  const ModelFiles files = randomModelFiles();
  ManualLoop loop;
  std::shared_ptr<NeuralWorker> pool = startPool(loop, SearchPool::Shape::of(2), masterWorker, files);
  ASSERT_NE(pool, nullptr);
  std::vector<WorkerRequest> messages;
  std::vector<Task<int>> answers;
  for (const auto& [seed, tricks] : {std::pair{9, 4}, std::pair{10, 3}, std::pair{11, 2}, std::pair{12, 5}}) {
    WorkerRequest message = messageFor(positionAfter(seed, tricks, 1));
    message.budgetMs = 1'000'000;  // always the full 32 worlds, so the answer does not depend on speed
    messages.push_back(message);
    answers.push_back(pool->chooseCard(message));
  }
  for (std::size_t k = 0; k < answers.size(); ++k) {
    runUntilReady(loop, answers[k]);
    ASSERT_TRUE(answers[k].isReady());
    EXPECT_EQ(answers[k].result(), searchedHere(files, messages[k]).number()) << "request " << k;
  }
  pool->dispose();
}

// What a HardBotSeat that had played this seat's cards of the round would remember: fed each of the
// seat's earlier turns with its real card as the only legal one.
bool rememberedByHard(const PlayRequest& request) {
  HardBotSeat hard(kSeed);
  CardList hand = request.hand;
  for (std::size_t k = request.completed.size(); k-- > 0;) {
    for (const Play& play : request.completed[k].plays) {
      if (play.seat == request.seat) hand.push_back(play.card);
    }
  }
  for (std::size_t k = 0; k < request.completed.size(); ++k) {
    PlayRequest turn = request;
    turn.hands.reset();
    turn.completed.clear();
    for (std::size_t j = 0; j < k; ++j) turn.completed.push_back(request.completed[j]);
    turn.trick = Trick{request.completed[k].leader, {}};
    for (const Play& play : request.completed[k].plays) {
      if (play.seat == request.seat) {
        turn.legal = {play.card};
        break;
      }
      turn.trick.addPlay(play.seat, play.card);
    }
    turn.hand = hand;
    Task<Card> played = hard.play(turn);
    hand.eraseValue(played.result());
  }
  return hard.sixOfClubsSeen();
}

TEST(SixOfClubsSeenThisRound, IsWhatAHardSeatThatPlayedTheRoundRemembers) {
  bool seen = false, unseen = false;
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    for (int tricks = 1; tricks <= 6; ++tricks) {
      for (int plays = 0; plays <= 2; ++plays) {
        const PlayRequest request = positionAfter(seed, tricks, plays);
        const bool remembered = rememberedByHard(request);
        EXPECT_EQ(sixOfClubsSeenThisRound(request), remembered)
            << "seed " << seed << ", " << tricks << " tricks, " << plays << " plays";
        (remembered ? seen : unseen) = true;
      }
    }
  }
  EXPECT_TRUE(seen && unseen) << "the positions should hold rounds with the six of clubs seen and unseen";
  EXPECT_FALSE(sixOfClubsSeenThisRound(positionAfter(1, 0, 2))) << "nothing is remembered at the first trick";
}

// The server's start: every fault of the models folder yields no pool and one line in the log.
TEST(StartSearchPool, WithoutUsableModelsYieldsNothingAndSaysOnceThatMasterSeatsPlayAsHard) {
  struct Case {
    const char* name;
    std::function<void(ModelFolder&)> spoil;
    WorkerFactory factory;
    const char* reason;  // a part of the log line; empty for a sound start
  };
  const WorkerFactory none = [](const ModelFiles&) { return WorkerAnswer{}; };
  const WorkerFactory throwing = [](const ModelFiles&) -> WorkerAnswer { throw std::runtime_error("no memory"); };
  const Case cases[] = {
      {"hand missing", [](ModelFolder& f) { std::filesystem::remove(f.path() + "/hand.bin"); }, masterWorker,
       "cannot read assets/models/hand.bin"},
      {"world is a folder", [](ModelFolder& f) { f.replace("world.bin", testing::NotAModelFile::folder); },
       masterWorker, "cannot read assets/models/world.bin"},
      {"play is malformed", [](ModelFolder& f) { f.write("play.bin", {1, 2, 3}); }, masterWorker,
       "malformed models: "},
      {"no thread makes a search", [](ModelFolder&) {}, none, "no search thread could read the models"},
      {"every thread's search throws", [](ModelFolder&) {}, throwing, "no search thread could read the models"},
      {"sound", [](ModelFolder&) {}, masterWorker, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::vector<std::string> lines;  // the pool's threads log too
    const log::ScopedSink sink([&](log::Level, std::string_view line) {
      std::lock_guard lock(mutex);
      if (line.starts_with("Master seats")) lines.emplace_back(line);
    });
    ModelFolder folder;
    c.spoil(folder);
    ManualLoop loop;
    Task<std::shared_ptr<NeuralWorker>> started = startSearchPool(loop, folder.path(), 2, c.factory);
    runUntilReady(loop, started);
    ASSERT_TRUE(started.isReady());
    const std::shared_ptr<NeuralWorker> pool = started.result();
    std::lock_guard lock(mutex);
    if (*c.reason == '\0') {
      ASSERT_NE(pool, nullptr);
      EXPECT_EQ(pool->searchThreads(), 2);
      EXPECT_TRUE(lines.empty());
      pool->dispose();
      continue;
    }
    EXPECT_EQ(pool, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Master seats play as Hard: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(folder.path()), std::string::npos) << lines[0];
  }
}

TEST(PoolSeatFactory, BuildsPaceKeepingSeatsOnTheSharedPool) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> pool = startPool(loop, shapeOf(1, 1), script.factory());
  ASSERT_NE(pool, nullptr);
  const NeuralSeatFactory factory = poolSeatFactory(pool);
  std::unique_ptr<SeatController> seat = makeComputerSeat(AiDifficulty::master, kSeed, factory);
  ASSERT_NE(dynamic_cast<NeuralSeat*>(seat.get()), nullptr);
  // It keeps the pace: with the pool full it plays the rules' card at once.
  Task<int> running = pool->chooseCard(messageFor(firstTrickChoice(5, 0)));
  script.nextRequest();
  Task<int> waiting = pool->chooseCard(messageFor(firstTrickChoice(6, 0)));
  const PlayRequest request = firstTrickChoice(15, 1);
  Task<Card> play = seat->play(request);
  ASSERT_TRUE(play.isReady());
  EXPECT_EQ(play.result(), hardPlay(request, kSeed));
  pool->dispose();
}

}  // namespace
}  // namespace tamrik::players
