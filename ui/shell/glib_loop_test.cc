#include "ui/shell/glib_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/promise.h"

namespace tamrik::ui {
namespace {

// Iterates the default main context, blocking for its next event, until `done` holds or a minute has
// passed; the limit only keeps a lost wake-up from hanging the test.
template <typename Done>
bool iterateUntil(Done done) {
  bool gaveUp = false;
  const guint limit = g_timeout_add_seconds(60, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &gaveUp);
  while (!done() && !gaveUp) g_main_context_iteration(nullptr, TRUE);
  if (!gaveUp) g_source_remove(limit);
  return done();
}

TEST(GLibLoopTest, PostsFromSeveralThreadsWakeTheMainContextAndArriveEachThreadsInOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 250;
  std::vector<std::string> logged;
  const log::ScopedSink sink([&logged](log::Level, std::string_view line) { logged.emplace_back(line); });
  GLibLoop loop;
  std::vector<std::pair<int, int>> arrived;  // the main thread only
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([poster = loop.poster(), &arrived, t] {
      for (int k = 0; k < kPosts; ++k) {
        EXPECT_TRUE(poster.post([&arrived, t, k] { arrived.emplace_back(t, k); }));
        // One callback that throws is logged and keeps nothing else from running.
        if (t == 0 && k == 100) poster.post([] { throw std::runtime_error("a bad callback"); });
      }
    });
  }
  ASSERT_TRUE(iterateUntil([&] { return arrived.size() == std::size_t{kThreads * kPosts}; }));
  for (std::thread& thread : threads) thread.join();
  std::vector<int> next(kThreads, 0);
  for (auto [t, k] : arrived) EXPECT_EQ(k, next[t]++) << "thread " << t;
  EXPECT_EQ(logged, std::vector<std::string>{"uncaught error in a loop callback: a bad callback"});
}

TEST(GLibLoopTest, APauseStillWaitingWhenTheLoopGoesUnwindsAndCancelsItsOwnTimer) {
  auto loop = std::make_unique<GLibLoop>();
  // The pause's timer callback holds the only reference to the promise it waits on: destroying the
  // loop drops the callback, the abandoned promise resumes the pause, and the pause's own timer is
  // cancelled while the loop is taking its timers down.
  auto pause = [](GLibLoop* on) -> Task<void> {
    auto done = std::make_shared<Promise<void>>();
    Timer timer = on->startTimer(Duration{60'000}, [done] { done->complete(); });
    Future<void> woken = done->future();
    done.reset();
    co_await woken;
  };
  Task<void> waiting = pause(loop.get());
  ASSERT_FALSE(waiting.isReady());
  loop.reset();
  ASSERT_TRUE(waiting.isReady());
  EXPECT_THROW(waiting.result(), StateError);
}

TEST(GLibLoopTest, AfterTheLoopIsGoneNothingRunsAndPostsAreRefused) {
  auto loop = std::make_unique<GLibLoop>();
  const LoopPoster poster = loop->poster();
  auto runs = std::make_shared<int>(0);
  std::thread([&] { EXPECT_TRUE(poster.post([runs] { ++*runs; })); }).join();
  loop.reset();  // with that callback still queued
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(*runs, 0);
  EXPECT_EQ(runs.use_count(), 1) << "the queued callback was dropped with the loop";

  bool refused = false;
  std::thread([&] { refused = !poster.post([runs] { ++*runs; }); }).join();
  EXPECT_TRUE(refused);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(*runs, 0);
}

}  // namespace
}  // namespace tamrik::ui
