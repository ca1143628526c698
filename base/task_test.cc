/*
 * Pins down how Task and Promise work together, with no event loop: a coroutine runs until it
 * waits on a promise's future, and the test then answers, fails or destroys that promise. Doing so
 * resumes the waiters inside the call, so the outcome can be checked right after it. Later tests
 * cover repeated answers, the order of waiters, and how frames and their locals are freed along a
 * chain of awaits.
 */
#include "base/task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/promise.h"

namespace tamrik {
namespace {

// co_await binds tighter than +, so 1 is added to the awaited value: an answer of 41 gives 42. A
// failed future throws before the addition.
Task<int> valueAfter(Future<int> future) { co_return co_await future + 1; }

Task<int> failingAfter(Future<int> future) {
  co_await future;
  throw std::runtime_error("no luck");
}

TEST(TaskTest, ValueCrossesAwaitWhenThePromiseCompletes) {
  Promise<int> promise;
  Task<int> task = valueAfter(promise.future());
  EXPECT_FALSE(task.isReady());
  promise.complete(41);
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(task.result(), 42);
}

TEST(TaskTest, ExceptionCrossesAwaitAndIsRethrownToTheAwaiter) {
  Promise<int> promise;
  auto outer = [](Future<int> future) -> Task<std::string> {
    try {
      // The inner task's stored exception is rethrown here on resumption, inside the try, so the
      // outer coroutine ends normally with the text as its value.
      co_await failingAfter(future);
    } catch (const std::runtime_error& error) {
      co_return error.what();
    }
    co_return "not thrown";
  };
  Task<std::string> task = outer(promise.future());
  promise.complete(1);
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(task.result(), "no luck");
}

TEST(TaskTest, FailedPromiseRethrowsInTheWaiter) {
  Promise<int> promise;
  Task<int> task = valueAfter(promise.future());
  promise.fail(std::runtime_error("lost"));
  ASSERT_TRUE(task.isReady());
  EXPECT_THROW(task.result(), std::runtime_error);
}

TEST(TaskTest, EagerTaskRunsToItsFirstSuspensionWhenCalled) {
  std::vector<std::string> steps;
  Promise<void> gate;
  // State goes in as parameters, which the coroutine frame keeps; captures would stay in the
  // closure object, not in the frame.
  auto body = [](std::vector<std::string>* out, Future<void> future) -> Task<void> {
    out->push_back("started");
    co_await future;
    out->push_back("resumed");
  };
  Task<void> task = body(&steps, gate.future());
  EXPECT_EQ(steps, std::vector<std::string>{"started"});
  gate.complete();
  EXPECT_EQ(steps, (std::vector<std::string>{"started", "resumed"}));
  EXPECT_TRUE(task.isReady());
}

TEST(TaskTest, DroppedTaskKeepsRunningAndFreesItself) {
  auto witness = std::make_shared<int>(0);
  Promise<void> gate;
  {
    auto body = [](std::shared_ptr<int> held, Future<void> future) -> Task<void> {
      co_await future;
      *held = 7;
    };
    Task<void> dropped = body(witness, gate.future());
  }
  // One count is the test's own, the other the copy in the suspended frame, which outlived its
  // Task at the closing brace.
  EXPECT_EQ(witness.use_count(), 2);
  gate.complete();
  EXPECT_EQ(*witness, 7);
  EXPECT_EQ(witness.use_count(), 1);  // the frame is gone
}

TEST(TaskTest, AReadyTaskHoldsItsAnswerAndIsAwaitedWithoutSuspending) {
  Task<std::string> word = Task<std::string>::ready("six of clubs");
  ASSERT_TRUE(word.isReady());
  Task<std::string> moved = std::move(word);
  // A moved-from optional stays engaged, so the move constructor resets the source's answer
  // itself; without that, word would still report ready.
  EXPECT_FALSE(word.isReady()) << "a moved-from task holds nothing";
  EXPECT_EQ(moved.result(), "six of clubs");

  int steps = 0;
  auto outer = [](int* counter) -> Task<int> {
    Task<int> first = Task<int>::ready(20);
    const int a = co_await std::move(first);
    ++*counter;
    Task<> nothing = Task<>::ready();
    co_await std::move(nothing);
    ++*counter;
    co_return a + 1;
  };
  Task<int> sum = outer(&steps);
  ASSERT_TRUE(sum.isReady()) << "no await of a ready task suspended";
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(sum.result(), 21);
}

TEST(PromiseTest, CompletingTwiceIsAProgrammingErrorAndKeepsTheFirstAnswer) {
  Promise<int> promise;
  Task<int> task = valueAfter(promise.future());
  promise.complete(1);
  EXPECT_THROW(promise.complete(5), StateError);
  EXPECT_THROW(promise.fail(std::runtime_error("late")), StateError);
  EXPECT_EQ(task.result(), 2);
  // A wait that starts after the answer gets the stored 1 without suspending and adds 1.
  Task<int> later = valueAfter(promise.future());
  EXPECT_EQ(later.result(), 2);
}

TEST(PromiseTest, DestroyedUnansweredPromiseFailsItsWaiters) {
  auto promise = std::make_unique<Promise<int>>();
  Task<int> first = valueAfter(promise->future());
  Task<int> second = valueAfter(promise->future());
  promise.reset();
  ASSERT_TRUE(first.isReady());
  ASSERT_TRUE(second.isReady());
  EXPECT_THROW(first.result(), StateError);
  EXPECT_THROW(second.result(), StateError);
}

TEST(PromiseTest, WaitersResumeInTheOrderTheyStartedWaiting) {
  Promise<void> promise;
  std::vector<int> order;
  auto waiter = [](Future<void> future, std::vector<int>* out, int id) -> Task<void> {
    co_await future;
    out->push_back(id);
  };
  Task<void> a = waiter(promise.future(), &order, 1);
  Task<void> b = waiter(promise.future(), &order, 2);
  Task<void> c = waiter(promise.future(), &order, 3);
  promise.complete();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A chain of three awaiting coroutines, each holding a resource, unwinds through every level when the
// innermost wait fails with StopSignal; ASan reports any frame or resource left behind.
Task<int> level(int depth, Future<int> gate, std::shared_ptr<int> resource, std::vector<int>* unwound) {
  // Its destructor records the depth as the body's scope is left, so the vector shows the order in
  // which the levels unwind.
  struct Mark {
    std::vector<int>* out;
    int depth;
    ~Mark() { out->push_back(depth); }
  } mark{unwound, depth};
  if (depth == 0) co_return co_await gate;
  co_return co_await level(depth - 1, gate, resource, unwound) + 1;
}

TEST(TaskTest, ChainOfAwaitsUnwindsOnStopSignalWithoutLeaking) {
  auto resource = std::make_shared<int>(0);
  std::vector<int> unwound;
  Promise<int> gate;
  Task<int> top = level(2, gate.future(), resource, &unwound);
  EXPECT_GT(resource.use_count(), 1);
  gate.fail(StopSignal());
  ASSERT_TRUE(top.isReady());
  EXPECT_THROW(top.result(), StopSignal);
  // Depth 0 throws first, and each level resumes its awaiter only after its own locals are
  // destroyed.
  EXPECT_EQ(unwound, (std::vector<int>{0, 1, 2}));
  // The finished top frame keeps its copy of resource until this assignment releases it; the inner
  // frames went with the temporary tasks that owned them.
  top = Task<int>();
  EXPECT_EQ(resource.use_count(), 1);
  EXPECT_STREQ(StopSignal().what(), "the game was put down before this was answered");
}

}  // namespace
}  // namespace tamrik
