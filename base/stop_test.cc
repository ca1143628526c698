/*
 * Checks how a wait ends when its task and a stop request compete, on one thread and without an
 * event loop. Each test wraps a promise's future in a task, passes it through untilStopped, and
 * lets watch write the ending into a string. Answering a promise or requesting a stop resumes the
 * whole chain before the call returns, so the strings can be checked on the next line.
 */
#include "base/stop.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "base/promise.h"

namespace tamrik {
namespace {

Task<int> answerOf(Future<int> future) { co_return co_await future; }

// What an awaited wait came back with: its value, "stopped", or the text of another failure.
template <typename T>
Task<void> watch(Task<T> task, std::string* outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      *outcome = "done";
    } else {
      *outcome = std::to_string(co_await std::move(task));
    }
  } catch (const StopSignal&) {
    *outcome = "stopped";
  } catch (const std::exception& error) {
    *outcome = error.what();
  }
}

TEST(UntilStopped, PassesTheOutcomeOfATaskThatEndsFirst) {
  StopSource stop;
  Promise<int> value;
  std::string valued;
  Task<void> a = watch(untilStopped(answerOf(value.future()), stop.get_token()), &valued);
  Promise<int> failure;
  std::string failed;
  Task<void> b = watch(untilStopped(answerOf(failure.future()), stop.get_token()), &failed);
  value.complete(7);
  failure.fail(std::runtime_error("no luck"));
  EXPECT_EQ(valued, "7");
  EXPECT_EQ(failed, "no luck");
  // Both untilStopped bodies have ended, which unregistered their stop callbacks, so this request
  // finds nothing to run.
  stop.request_stop();  // too late to change anything
  EXPECT_EQ(valued, "7");
}

TEST(UntilStopped, AStopFailsEveryWaitAtOnceAndDropsTheLateAnswer) {
  StopSource stop;
  Promise<int> first;
  Promise<void> second;
  std::string one, two;
  Task<void> a = watch(untilStopped(answerOf(first.future()), stop.get_token()), &one);
  Task<void> b = watch(untilStopped([](Future<void> f) -> Task<void> { co_await f; }(second.future()), stop.get_token()),
                       &two);
  EXPECT_EQ(one, "");
  stop.request_stop();
  EXPECT_EQ(one, "stopped");
  EXPECT_EQ(two, "stopped");
  // The detached forwardOutcome still resumes here, finds the shared answer already failed with
  // StopSignal and discards the 3.
  first.complete(3);  // the task ends on its own; nobody hears it
  second.complete();
  EXPECT_EQ(one, "stopped");
  EXPECT_EQ(two, "stopped");
}

TEST(UntilStopped, AnAlreadyStoppedTokenFailsBeforeWaitingAndANeverStoppingOneJustWaits) {
  StopSource stopped;
  stopped.request_stop();
  Promise<int> answer;
  std::string outcome;
  Task<void> a = watch(untilStopped(answerOf(answer.future()), stopped.get_token()), &outcome);
  EXPECT_EQ(outcome, "stopped");

  std::string plain;
  Task<void> b = watch(untilStopped(answerOf(answer.future()), StopToken{}), &plain);
  // Also resumes the first answerOf, whose result nothing awaits since its wait failed up front.
  answer.complete(5);
  EXPECT_EQ(plain, "5");
}

}  // namespace
}  // namespace tamrik
