/*
 * Runs a real AsioLoop on a thread of its own and checks the order of callbacks, cancelling,
 * errors and shutdown. RunningLoop owns both the loop and its thread; onLoop carries a body over
 * to that thread and waits for it, because timers and direct posts belong there. The tests wait on
 * promises with a limit of five seconds, so a callback that never runs shows up as a failure.
 */
#include "server/net/asio_loop.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"

namespace tamrik::server {
namespace {

using namespace std::chrono_literals;

// A loop run by a thread of its own, as the server runs its game side.
class RunningLoop {
 public:
  RunningLoop() : thread_([this] { loop_->run(); }), threadId_(thread_.get_id()) {}
  ~RunningLoop() { stopAndJoin(); }

  void stopAndJoin() {
    // A second call does nothing: tests stop the loop themselves, and destroy() and the destructor
    // come through here again.
    if (!thread_.joinable()) return;
    loop_->stop();
    thread_.join();
  }

  // Runs `body` on the loop's thread and waits for it.
  void onLoop(const std::function<void(AsioLoop&)>& body) {
    std::promise<void> done;
    // The test is on another thread, so the body has to go in through a poster and not through the
    // loop's own post().
    ASSERT_TRUE(loop_->poster().post([&] {
      body(*loop_);
      done.set_value();
    }));
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  }

  AsioLoop& loop() { return *loop_; }
  std::thread::id threadId() const { return threadId_; }
  void destroy() {
    // The thread must have left run() before the loop under it is destroyed.
    stopAndJoin();
    loop_.reset();
  }

 private:
  // Declared before thread_, which uses the loop as soon as it starts.
  std::unique_ptr<AsioLoop> loop_ = std::make_unique<AsioLoop>();
  std::thread thread_;
  // Kept apart because a thread that has been joined no longer reports its id.
  const std::thread::id threadId_;
};

TEST(AsioLoop, PostsThenTimersInDueOrderOnTheLoopThreadAndCancelledTimersNever) {
  RunningLoop running;
  std::vector<std::string> events;  // touched on the loop's thread only
  std::vector<std::thread::id> threads;
  std::promise<void> last;
  std::vector<Timer> timers;
  Timer selfCancelling;
  running.onLoop([&](AsioLoop& loop) {
    // The callbacks below copy this lambda, since it goes out of scope when the body returns; the
    // vectors it refers to belong to the test and live on.
    const auto note = [&](std::string event) {
      events.push_back(std::move(event));
      threads.push_back(std::this_thread::get_id());
    };
    // Started first but due last, so that due time and not starting order must decide. It also
    // releases the test's wait.
    timers.push_back(loop.startTimer(30ms, [&, note] {
      note("late timer");
      last.set_value();
    }));
    timers.push_back(loop.startTimer(10ms, [note] { note("early timer"); }));
    // Due at once, but cancelled further down in the same body, before the loop's thread is free
    // to fire it.
    timers.push_back(loop.startTimer(0ms, [note] { note("cancelled timer"); }));
    // By the time this callback runs, fire() has taken the timer's entry out of the map, so the
    // cancel finds nothing to remove.
    selfCancelling = loop.startTimer(5ms, [&, note] {
      note("self-cancelling timer");
      selfCancelling.cancel();
    });
    loop.post([note] { note("first post"); });
    loop.post([note] { note("second post"); });
    timers[2].cancel();
  });
  ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
  // With the thread joined, what it wrote can be read here without a lock.
  running.stopAndJoin();
  EXPECT_EQ(events, (std::vector<std::string>{"first post", "second post", "self-cancelling timer", "early timer",
                                              "late timer"}));
  for (const std::thread::id id : threads) EXPECT_EQ(id, running.threadId());
}

TEST(AsioLoop, EachPostingThreadsCallbacksKeepTheirOrderAndPostersRefuseOnceTheLoopIsGone) {
  RunningLoop running;
  constexpr int kThreads = 3;
  constexpr int kPosts = 200;
  std::vector<std::vector<int>> seen(kThreads);  // touched on the loop's thread only
  std::promise<void> all;
  // Counts down from 600 on the loop's thread alone, so it needs no lock; the last callback
  // releases the wait.
  int left = kThreads * kPosts;
  {
    std::vector<std::jthread> posters;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread gets a poster of its own and a copy of t, which changes as this loop goes on.
      posters.emplace_back([&, t, poster = running.loop().poster()] {
        for (int i = 0; i < kPosts; ++i) {
          poster.post([&, t, i] {
            seen[t].push_back(i);
            if (--left == 0) all.set_value();
          });
        }
      });
    }
  }
  ASSERT_EQ(all.get_future().wait_for(5s), std::future_status::ready);
  // Only the order within one thread's posts is checked; how the three threads mix is left to
  // chance.
  for (const std::vector<int>& numbers : seen) {
    ASSERT_EQ(numbers.size(), std::size_t{kPosts});
    EXPECT_TRUE(std::ranges::is_sorted(numbers));
  }
  // Taken while the loop lives and used after it is gone: it shares the inbox, which the loop's
  // destructor closes.
  const LoopPoster poster = running.loop().poster();
  running.destroy();
  EXPECT_FALSE(poster.post([] {}));
}

TEST(AsioLoop, ACallbackThatThrowsIsLoggedAndTheLoopGoesOn) {
  std::mutex mutex;
  std::vector<std::string> lines;
  // The loop logs from its own thread, hence the mutex. Declared before the loop, the sink is
  // still in place until that thread has ended.
  const log::ScopedSink sink([&](log::Level, std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  RunningLoop running;
  std::promise<void> after;
  running.onLoop([&](AsioLoop& loop) {
    loop.post([] { throw std::runtime_error("boom"); });
    // Queued behind the callback that throws, so it runs only if the loop has survived it.
    loop.post([&] { after.set_value(); });
  });
  EXPECT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
  running.stopAndJoin();
  std::lock_guard lock(mutex);
  EXPECT_EQ(lines, std::vector<std::string>{"uncaught error in a loop callback: boom"});
}

TEST(AsioLoop, StopEndsRunAndTheLoopDropsWhatIsStillScheduledUnrun) {
  RunningLoop running;
  // Both callbacks hold a copy, so a use count back at 1 shows that destroying the loop also
  // destroyed them.
  auto held = std::make_shared<int>(0);
  bool ran = false;
  Timer pending;
  running.onLoop([&](AsioLoop& loop) {
    pending = loop.startTimer(std::chrono::hours(1), [&ran, held] { ran = true; });
    loop.post([&ran, held] { ran = true; });
    // The callback in progress still finishes, so onLoop gets its answer even though the loop is
    // stopping.
    loop.stop();  // the post above stays queued
  });
  running.stopAndJoin();
  pending = Timer();
  running.destroy();
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace tamrik::server
