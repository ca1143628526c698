#include "base/event_loop.h"

#include <gtest/gtest.h>

#include <string>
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
  loop.advance(milliseconds(250));
  EXPECT_EQ(fired, (std::vector<std::string>{"100@100", "100b", "300@300"}));
  EXPECT_EQ(loop.now(), milliseconds(349));
}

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
  Timer timer = loop.startTimer(milliseconds(0), [&] { order.push_back(3); });
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(2); });
  });
  loop.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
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
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(WithTimeoutTest, LateAnswerIsDroppedAfterTheTimeout) {
  ManualLoop loop;
  Promise<int> answer;
  auto ask = [](Future<int> f) -> Task<int> { co_return co_await f; };
  Task<int> task = withTimeout(loop, milliseconds(5000), ask(answer.future()), "the worker");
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
