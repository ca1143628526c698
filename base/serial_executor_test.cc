#include "base/serial_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"

namespace tamrik {
namespace {

TEST(SerialExecutorTest, RunsTheJobsOfEverySubmitterInOrderOneAtATimeOnItsOwnThread) {
  constexpr int kSubmitters = 4;
  constexpr int kJobs = 250;
  // Touched by the executor's thread only, and read here once it is joined.
  std::vector<std::pair<int, int>> ran;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  {
    SerialExecutor executor("test-serial");
    std::vector<std::thread> submitters;
    for (int s = 0; s < kSubmitters; ++s) {
      submitters.emplace_back([&, s] {
        for (int k = 0; k < kJobs; ++k) {
          EXPECT_TRUE(executor.submit([&, s, k] {
            if (running++ > 0) overlapped = true;
            ran.emplace_back(s, k);
            threads.insert(std::this_thread::get_id());
            --running;
          }));
        }
      });
    }
    for (std::thread& submitter : submitters) submitter.join();
  }  // the destructor runs what is still queued
  ASSERT_EQ(ran.size(), std::size_t{kSubmitters * kJobs});
  std::vector<int> next(kSubmitters, 0);
  for (auto [s, k] : ran) EXPECT_EQ(k, next[s]++) << "submitter " << s;
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// Records the thread that destroys it.
struct DestroyedOn {
  std::thread::id* where;
  ~DestroyedOn() { *where = std::this_thread::get_id(); }
};

TEST(SerialExecutorTest, StopRunsOrDropsWhatIsQueuedThenRefusesNewJobs) {
  for (const SerialExecutor::Queued queued : {SerialExecutor::Queued::run, SerialExecutor::Queued::drop}) {
    const bool runs = queued == SerialExecutor::Queued::run;
    SCOPED_TRACE(runs ? "run" : "drop");
    SerialExecutor executor("test-stop");
    // The first job holds the thread until stop() has begun, so that the others are still queued.
    std::promise<void> release;
    executor.submit([held = release.get_future().share()] { held.wait(); });
    std::vector<int> ran;
    std::thread::id destroyedOn;
    for (int k = 0; k < 3; ++k) {
      executor.submit([&ran, k, marker = std::make_shared<DestroyedOn>(DestroyedOn{&destroyedOn})] { ran.push_back(k); });
    }
    std::thread releaser([&] {
      while (executor.submit([] {})) std::this_thread::yield();  // refused once stop() has begun
      release.set_value();
    });
    executor.stop(queued);
    releaser.join();

    EXPECT_EQ(ran, (runs ? std::vector<int>{0, 1, 2} : std::vector<int>{}));
    // A job is destroyed where it ran, a dropped one where it was dropped.
    EXPECT_EQ(destroyedOn == std::this_thread::get_id(), !runs);
    std::thread::id refusedOn;
    EXPECT_FALSE(executor.submit([marker = std::make_shared<DestroyedOn>(DestroyedOn{&refusedOn})] {}));
    EXPECT_EQ(refusedOn, std::this_thread::get_id());
    executor.stop(SerialExecutor::Queued::run);  // again: nothing left to do
  }
}

TEST(SerialExecutorTest, AJobThatThrowsEndsOnlyItself) {
  std::vector<std::string> lines;
  const log::ScopedSink sink([&lines](log::Level, std::string_view line) { lines.emplace_back(line); });
  bool after = false;
  {
    SerialExecutor executor("test-throw");
    executor.submit([] { throw std::runtime_error("no sound output"); });
    executor.submit([&after] { after = true; });
  }
  EXPECT_TRUE(after);
  EXPECT_EQ(lines, std::vector<std::string>{"a background job failed: no sound output"});
}

}  // namespace
}  // namespace tamrik
