/*
 * Checks the contract of event_loop.h on a ManualLoop: timers, posted callbacks, posts from other
 * threads, sleepFor and withTimeout. The tests drive the virtual clock themselves, so they can
 * compare due times to the millisecond. Work from other threads comes in only when a test calls
 * waitForThreadPosts. The coroutine tests look at a task straight after moving the clock or
 * answering the promise, since waiters resume inside that call.
 */
#include "base/event_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/manual_loop.h"
#include "base/promise.h"

namespace tamrik {
namespace {

using std::chrono::milliseconds;

TEST(ManualLoopTest, TimersFireInVirtualTimeInDueOrder) {
  ManualLoop loop;
  std::vector<std::string> fired;
  Timer late = loop.startTimer(milliseconds(300), [&] { fired.push_back("300@" + std::to_string(loop.now().count())); });
  Timer early = loop.startTimer(milliseconds(100), [&] { fired.push_back("100@" + std::to_string(loop.now().count())); });
  Timer tie = loop.startTimer(milliseconds(100), [&] { fired.push_back("100b"); });
  loop.advance(milliseconds(99));
  EXPECT_TRUE(fired.empty());
  // From 99 this runs to 349: each callback sees the clock at its own due time, and the clock then
  // ends at 349, not at the last firing, 300.
  loop.advance(milliseconds(250));
  EXPECT_EQ(fired, (std::vector<std::string>{"100@100", "100b", "300@300"}));
  EXPECT_EQ(loop.now(), milliseconds(349));
}

// Covers both ways to cancel, cancel() and a Timer leaving its scope. The pending count shows that
// the entries are removed, not kept to fire as no-ops.
TEST(ManualLoopTest, CancelledTimerNeverFires) {
  ManualLoop loop;
  int fired = 0;
  Timer cancelled = loop.startTimer(milliseconds(10), [&] { ++fired; });
  {
    Timer dropped = loop.startTimer(milliseconds(10), [&] { ++fired; });
  }
  cancelled.cancel();
  loop.advance(milliseconds(100));
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ManualLoopTest, TimerStartedFromACallbackFiresAfterItsOwnDelay) {
  ManualLoop loop;
  std::vector<long> at;
  // Declared outside the callback because a Timer local to it would be cancelled on return. The
  // callback runs with the clock at 50, so this timer is due at 50 + 50 = 100.
  Timer second;
  Timer first = loop.startTimer(milliseconds(50), [&] {
    at.push_back(loop.now().count());
    second = loop.startTimer(milliseconds(50), [&] { at.push_back(loop.now().count()); });
  });
  EXPECT_TRUE(loop.runUntilIdle());
  EXPECT_EQ(at, (std::vector<long>{50, 100}));
}

TEST(ManualLoopTest, PostedCallbacksRunInOrderBeforeTimers) {
  ManualLoop loop;
  std::vector<int> order;
  // Started first and with no delay, yet last to run: the loop drains posted callbacks, including
  // those posted by callbacks, before it looks at a timer.
  Timer timer = loop.startTimer(milliseconds(0), [&] { order.push_back(3); });
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(2); });
  });
  loop.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// How long a test waits for another thread's post. Only a hung thread ever takes this long; no test
// depends on it.
constexpr std::chrono::milliseconds kThreadWait{60'000};

TEST(LoopPosterTest, PostsFromSeveralThreadsAllArriveEachThreadsInOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 250;
  ManualLoop loop;
  std::vector<std::pair<int, int>> arrived;  // the loop's thread only
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([poster = loop.poster(), &arrived, t] {
      for (int k = 0; k < kPosts; ++k) EXPECT_TRUE(poster.post([&arrived, t, k] { arrived.emplace_back(t, k); }));
    });
  }
  // The loop's own running leaves them alone: they land only where the test waits for them.
  loop.runUntilIdle();
  EXPECT_TRUE(arrived.empty());
  while (arrived.size() < std::size_t{kThreads * kPosts}) ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait));
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(arrived.size(), std::size_t{kThreads * kPosts});
  std::vector<int> next(kThreads, 0);
  // next[t] is the k expected next from thread t, so each thread's posts must read 0, 1, 2 and so
  // on, while the mix of threads stays free. With 4 * 250 = 1000 arrivals this also rules out lost
  // or repeated posts.
  for (auto [t, k] : arrived) EXPECT_EQ(k, next[t]++) << "thread " << t;
  EXPECT_EQ(loop.now(), Duration(0));
}

TEST(LoopPosterTest, AWaitRunsWhatArrivedThenWhatItPostedAndGivesUpWhenNothingCame) {
  ManualLoop loop;
  std::vector<std::string> order;
  std::thread([poster = loop.poster(), &loop, &order] {
    poster.post([&] {
      order.push_back("from the thread");
      loop.post([&] { order.push_back("posted on the loop"); });
    });
    poster.post([&] { order.push_back("from the thread again"); });
  }).join();
  ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait));
  // What a callback posts on the loop runs right after it, so it lands between the thread's two
  // posts although both were queued before the wait.
  EXPECT_EQ(order, (std::vector<std::string>{"from the thread", "posted on the loop", "from the thread again"}));
  EXPECT_FALSE(loop.waitForThreadPosts(milliseconds(0)));
  EXPECT_FALSE(LoopPoster().post([] { FAIL() << "a poster of no loop ran its callback"; }));
}

TEST(LoopPosterTest, AfterTheLoopIsGoneNothingRunsAndPostsAreRefused) {
  auto loop = std::make_unique<ManualLoop>();
  const LoopPoster poster = loop->poster();
  // The callbacks hold copies of this pointer, so a use count back at 1 proves that a callback was
  // destroyed, not merely left unrun.
  auto runs = std::make_shared<int>(0);
  std::thread([&] { EXPECT_TRUE(poster.post([runs] { ++*runs; })); }).join();
  loop.reset();  // with that callback still queued: it is dropped unrun
  EXPECT_EQ(*runs, 0);
  EXPECT_EQ(runs.use_count(), 1);

  bool refused = false;
  std::thread([&] { refused = !poster.post([runs] { ++*runs; }); }).join();
  EXPECT_TRUE(refused);
  EXPECT_EQ(*runs, 0);
  EXPECT_EQ(runs.use_count(), 1) << "the refused callback was destroyed at once";
}

TEST(SleepForTest, CompletesWhenTheVirtualClockReachesTheDelay) {
  ManualLoop loop;
  auto sleeper = [](EventLoop* l) -> Task<long> {
    co_await sleepFor(*l, milliseconds(250));
    co_return l->now().count();
  };
  Task<long> task = sleeper(&loop);
  loop.advance(milliseconds(249));
  EXPECT_FALSE(task.isReady());
  loop.advance(milliseconds(1));
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(task.result(), 250);
}

TEST(SleepForTest, LoopDestroyedWhileSleepingFailsTheSleeper) {
  auto loop = std::make_unique<ManualLoop>();
  Task<void> task = sleepFor(*loop, milliseconds(10));
  // Destroying the loop drops the timer's callback; the sleeper must then finish with StateError,
  // not stay suspended.
  loop.reset();
  ASSERT_TRUE(task.isReady());
  EXPECT_THROW(task.result(), StateError);
}

TEST(WithTimeoutTest, AnswerInTimeIsPassedThrough) {
  ManualLoop loop;
  Promise<int> answer;
  auto ask = [](Future<int> f) -> Task<int> { co_return co_await f; };
  Task<int> task = withTimeout(loop, milliseconds(5000), ask(answer.future()), "the worker");
  loop.advance(milliseconds(4999));
  answer.complete(3);
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(task.result(), 3);
  // The finished withTimeout has destroyed its Timer, so no stray timeout stays in the loop.
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(WithTimeoutTest, LateAnswerIsDroppedAfterTheTimeout) {
  ManualLoop loop;
  Promise<int> answer;
  auto ask = [](Future<int> f) -> Task<int> { co_return co_await f; };
  Task<int> task = withTimeout(loop, milliseconds(5000), ask(answer.future()), "the worker");
  // A timer due exactly at the deadline fires, so 5000 is enough.
  loop.advance(milliseconds(5000));
  ASSERT_TRUE(task.isReady());
  try {
    task.result();
    FAIL() << "expected a timeout";
  } catch (const TimeoutError& error) {
    EXPECT_STREQ(error.what(), "the worker timed out");
  }
  answer.complete(9);  // nobody is left to hear it, and nothing breaks
}

}  // namespace
}  // namespace tamrik
