/*
 * Each test runs a ClusterTableStore against a Redis server of its own and checks both what the
 * store reports and what Redis then holds. Replies reach the store only as posts on the
 * ManualLoop, so nothing is answered until a test pumps that loop through `run` or `pumpUntil`.
 * The tests that need a table in play get it from `opened`, then pause, stop or starve Redis, or
 * let a second instance claim the table. Direct commands on the same client check the keys.
 */
#include "server/cluster/cluster_table_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/manual_loop.h"
#include "server/cluster/testing/error_lines.h"
#include "server/cluster/testing/loop_pump.h"
#include "server/cluster/testing/redis_server.h"
#include "server/cluster/testing/sample_tables.h"

namespace tamrik::server::cluster {
namespace {

using namespace std::chrono_literals;
using testing::awaited;
using testing::ErrorLines;
using testing::playingTable;
using testing::pumpUntil;
using testing::RedisServer;
using testing::withoutDecisions;

class ClusterTableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
    redis_.emplace();
    client_ = std::make_unique<RedisClient>(loop_, redis_->address(), "test-tables");
    store_ = std::make_unique<ClusterStore>(*client_, newInstanceId());
    ASSERT_TRUE(run(store_->renewLease(60s)));
  }

  // A store made here must be destroyed before the fixture's members, since its `lost` callback
  // writes to `lost_`. The tests hold it in a local variable, which goes first.
  std::unique_ptr<ClusterTableStore> tables(int poolSize = 2) {
    return std::make_unique<ClusterTableStore>(
        loop_, *store_, [this](const std::string& code) { lost_.push_back(code); }, poolSize);
  }

  // Takes the task by value, so that it lives until the pumped loop has completed it.
  template <typename T>
  T run(Task<T> task) {
    return awaited(loop_, task);
  }
  RedisReply raw(std::vector<std::string> command) { return run(client_->command(std::move(command))); }
  // Counts the codes waiting in the pool and the ones already handed out: a pool of 3 with 3 codes
  // taken and replaced gives 6.
  std::int64_t ownedCount() { return raw({"SCARD", "tamrik:owned:" + store_->instance()}).integer; }

  // A playing table under a code of this instance, saved with the decisions of its first round.
  StoredTable opened(ClusterTableStore& tables) {
    // The pool starts empty and newCode does not wait, so value() would throw without this wait.
    EXPECT_TRUE(pumpUntil(loop_, [&] { return tables.codeReady(); }));
    StoredTable table = playingTable(tables.newCode().value());
    tables.save(table);
    bool saved = false;
    tables.afterSaved(table.code, [&] { saved = true; });
    EXPECT_TRUE(pumpUntil(loop_, [&] { return saved; }));
    for (std::size_t i = 0; i < table.match->rounds[0].size(); ++i) {
      EXPECT_TRUE(run(tables.appendDecision(table.code, static_cast<int>(i), 0, table.match->rounds[0][i])));
    }
    // Only the first round's decisions were appended, so later rounds of the sample are cut off.
    // The returned table then equals what Redis holds, and tests can compare it whole with a
    // loaded one.
    table.match->rounds.resize(1);
    return table;
  }

  // Members are destroyed in reverse order: the cluster store goes before the client it uses, and
  // the client joins its threads before the server and the loop go.
  ManualLoop loop_;
  std::optional<RedisServer> redis_;
  std::unique_ptr<RedisClient> client_;
  std::unique_ptr<ClusterStore> store_;
  std::vector<std::string> lost_;
};

TEST_F(ClusterTableStoreTest, NewCodesComeFromAPoolKeptFull) {
  const std::unique_ptr<ClusterTableStore> store = tables(3);
  int ready = 0;
  const Subscription subscription = store->onCodeReady([&] { ++ready; });
  EXPECT_FALSE(store->codeReady());
  EXPECT_EQ(store->newCode(), std::nullopt);  // Redis has not answered yet

  ASSERT_TRUE(pumpUntil(loop_, [&] { return ownedCount() == 3; }));
  // Leaves time for further notices, so that the count of 1 means one notice for the pool as a
  // whole and not one for each of its three codes.
  loop_.waitForThreadPosts(100ms);
  EXPECT_EQ(ready, 1);
  std::set<std::string> codes;
  for (int i = 0; i < 3; ++i) codes.insert(store->newCode().value());
  EXPECT_EQ(codes.size(), 3u);
  // The directory entry names this instance, so a code is reserved in Redis before it is handed
  // out.
  for (const std::string& code : codes) EXPECT_EQ(raw({"GET", "tamrik:dir:" + code}).text, store_->instance());

  // Each code taken is replaced; the pool ran dry, so its listeners hear of the next one.
  ASSERT_TRUE(pumpUntil(loop_, [&] { return ownedCount() == 6 && store->codeReady(); }));
  EXPECT_EQ(ready, 2);
  // The replacements are new codes: one already given to a table must not come out of the pool
  // again.
  EXPECT_EQ(codes.count(store->newCode().value()), 0u);
}

TEST_F(ClusterTableStoreTest, AfterSavedWaitsUntilTheSaveIsStored) {
  const std::unique_ptr<ClusterTableStore> store = tables();
  ASSERT_TRUE(pumpUntil(loop_, [&] { return store->codeReady(); }));
  const StoredTable table = playingTable(store->newCode().value());

  // Nothing under way: `then` is posted, not run inside the call.
  bool ranAtOnce = false;
  store->afterSaved(table.code, [&] { ranAtOnce = true; });
  EXPECT_FALSE(ranAtOnce);
  loop_.runPosted();
  EXPECT_TRUE(ranAtOnce);

  // A paused server takes the save but leaves it unanswered. The 300 ms wait below stays under the
  // client's 2 s command limit, so the connection is not given up meanwhile.
  redis_->pause();
  store->save(table);
  bool saved = false;
  store->afterSaved(table.code, [&] { saved = true; });
  loop_.waitForThreadPosts(300ms);
  // Runs whatever was posted, so that a callback posted too early would show in the next check.
  loop_.runPosted();
  EXPECT_FALSE(saved);
  redis_->resume();
  ASSERT_TRUE(pumpUntil(loop_, [&] { return saved; }));
  EXPECT_EQ(raw({"GET", "tamrik:table:" + table.code}).text, storedTableText(table));
}

TEST_F(ClusterTableStoreTest, ATableTakenByAnotherInstanceIsReportedLostOnce) {
  const std::unique_ptr<ClusterTableStore> store = tables();
  StoredTable table = opened(*store);
  // With its lease gone this instance counts as dead and the other one can claim the table, while
  // the store still takes the table for its own.
  raw({"DEL", "tamrik:lease:" + store_->instance()});
  ClusterStore other(*client_, newInstanceId());
  ASSERT_TRUE(run(other.renewLease(60s)));
  ASSERT_EQ(run(other.claim(table.code)).outcome, ClaimOutcome::claimed);

  // Several writes now meet the same loss: two saves, a quick-match change and an append. Together
  // they must give one entry in `lost_`.
  table.state = TableState::finished;
  store->save(table);
  bool ran = false;
  store->afterSaved(table.code, [&] { ran = true; });
  store->quickTable(table.code, table.settings.rules, false);
  EXPECT_FALSE(run(store->appendDecision(table.code, 3, 1, table.match->rounds[0][0])));
  store->save(table);
  ASSERT_TRUE(pumpUntil(loop_, [&] { return !lost_.empty(); }));
  loop_.waitForThreadPosts(100ms);
  loop_.runPosted();
  EXPECT_EQ(lost_, std::vector<std::string>{table.code});
  EXPECT_FALSE(ran);
  // The new owner still reads `playing`, so neither save of the `finished` state got through after
  // the claim.
  EXPECT_EQ(run(other.load(table.code))->state, TableState::playing);
}

TEST_F(ClusterTableStoreTest, CodesRedisRefusesAreAskedForAgainUntilItGivesThem) {
  // CONFIG itself is still accepted over the memory limit, which lets the test lift it again
  // below; a maxmemory of 0 means no limit.
  raw({"CONFIG", "SET", "maxmemory", "1"});  // every write is refused (OOM), reservations too
  const ErrorLines errors;
  const std::unique_ptr<ClusterTableStore> store = tables();
  ASSERT_TRUE(pumpUntil(loop_, [&] { return errors.lines().size() >= 4; }, 100ms));
  EXPECT_FALSE(store->codeReady());

  raw({"CONFIG", "SET", "maxmemory", "0"});
  // The test calls neither refill nor newCode after lifting the limit, so a code becomes ready
  // only if the store asks again by itself.
  ASSERT_TRUE(pumpUntil(loop_, [&] { return store->codeReady(); }, 100ms));
  EXPECT_TRUE(store->newCode().has_value());
}

TEST_F(ClusterTableStoreTest, WritesRedisRefusesAreMadeOnceItTakesThemAgain) {
  const std::unique_ptr<ClusterTableStore> store = tables();
  // Opened before the limit is set, because these first writes have to succeed.
  StoredTable table = opened(*store);
  const ErrorLines errors;
  raw({"CONFIG", "SET", "maxmemory", "1"});  // every write is refused (OOM)

  const LoggedDecision next{WidowDecision{false}, true};
  Task<bool> appended = store->appendDecision(table.code, 3, 1, next);
  table.state = TableState::finished;
  store->save(table);
  bool saved = false;
  store->afterSaved(table.code, [&] { saved = true; });
  store->quickTable(table.code, table.settings.rules, true);
  // Each is refused several times, a pause on the loop's clock apart.
  ASSERT_TRUE(pumpUntil(loop_, [&] { return errors.lines().size() >= 9; }, 100ms));
  EXPECT_FALSE(appended.isReady());
  EXPECT_FALSE(saved);

  raw({"CONFIG", "SET", "maxmemory", "0"});
  EXPECT_TRUE(awaited(loop_, appended, 100ms));
  ASSERT_TRUE(pumpUntil(loop_, [&] { return saved; }, 100ms));
  // A quick-match change has no callback, so the test polls Redis for its effect.
  ASSERT_TRUE(pumpUntil(loop_, [&] { return run(store_->oldestQuick(table.settings.rules)).has_value(); }, 100ms));
  // The appended decision belongs to round 1, which `opened` cut off, so it is expected as a new
  // round holding it alone. The `finished` state comes from the save.
  table.match->rounds.push_back({next});
  EXPECT_EQ(run(store_->load(table.code)), table);
  EXPECT_TRUE(lost_.empty());
}

TEST_F(ClusterTableStoreTest, TablesOutliveARedisRestartAndWritesMadeWhileItIsDownAreMadeAfter) {
  const std::unique_ptr<ClusterTableStore> store = tables();
  StoredTable table = opened(*store);

  // Commands given while the server is down wait in the client's queue; its thread keeps trying to
  // connect and sends them once the server is back.
  redis_->stop();
  const LoggedDecision next{WidowDecision{false}, true};
  Task<bool> appended = store->appendDecision(table.code, 3, 1, next);
  table.state = TableState::finished;
  store->save(table);
  bool saved = false;
  store->afterSaved(table.code, [&] { saved = true; });
  redis_->start();

  EXPECT_TRUE(awaited(loop_, appended, 100ms));
  ASSERT_TRUE(pumpUntil(loop_, [&] { return saved; }, 100ms));
  table.match->rounds.push_back({next});
  // Comparing the whole table also covers the first round, stored before the stop, which has to
  // survive the restart.
  EXPECT_EQ(run(store_->load(table.code)), table);
  EXPECT_TRUE(lost_.empty());
}

TEST_F(ClusterTableStoreTest, ARemovedTableLeavesNothingBehind) {
  const std::unique_ptr<ClusterTableStore> store = tables();
  const StoredTable table = opened(*store);
  // Listed for quick match first, so that the removal has an entry to withdraw as well.
  store->quickTable(table.code, table.settings.rules, true);
  store->remove(table.code);
  ASSERT_TRUE(pumpUntil(loop_, [&] { return raw({"EXISTS", "tamrik:table:" + table.code}).integer == 0; }));
  EXPECT_EQ(run(store_->oldestQuick(table.settings.rules)), std::nullopt);
  EXPECT_EQ(run(store_->claim(table.code)).outcome, ClaimOutcome::noTable);
  // A table this instance removes itself is not reported as lost.
  EXPECT_TRUE(lost_.empty());
}

}  // namespace
}  // namespace tamrik::server::cluster
