// The process harness of the cluster's system tests, over instances of the standalone server: HAProxy
// sends connections round-robin to the instances that are up, leaves out one that died within its
// health checks, takes a restarted one back, and follows a backend to a new port; scripted players
// play a whole match through it.
#include "server/cluster/testing/cluster_processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "server/cluster/testing/scripted_client.h"

namespace tamrik::server::cluster::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until `done` holds, at most `limit`.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 10s) {
  // The limit is measured on the steady clock, so a change of the system time neither shortens nor
  // stretches the wait.
  const auto deadline = Clock::now() + limit;
  // The condition is tested before the deadline, so it runs at least once, and a condition that
  // already holds gives true even with a limit of zero.
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Each test gets its own folder, instances and HAProxy. SetUp only finds the program and makes the
// folder; a test calls startCluster() itself, and front() may be used only after that, since it
// dereferences haproxy_.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    haproxyProgram_ = findProgram("haproxy");
    // The skip leaves SetUp at once with folder_ still empty, and TearDown runs even so, which is
    // why it tests folder_ before removing anything.
    if (!haproxyProgram_) GTEST_SKIP() << "haproxy is not installed (scripts/setup installs it)";
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/tamrik-harness-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    // The processes go before the folder, because the HAProxy configuration and the instances'
    // logs are kept in it.
    haproxy_.reset();
    instances_.clear();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // `count` standalone instances behind a new HAProxy.
  void startCluster(int count) {
    std::vector<Backend> backends;
    // Names run from "a" upwards, so a count of 2 gives "a" and "b", the names that the tests pass
    // to backendUp().
    for (int i = 0; i < count; ++i) {
      instances_.emplace_back(std::string(1, static_cast<char>('a' + i)),
                              server::testing::ServerLaunch{.program = TAMRIK_SERVER_PROGRAM,
                                                            .arguments = {"--max-connections-per-address", "1000"},
                                                            .port = 0,
                                                            .wrapper = {},
                                                            .logFile = {},
                                                            .startLimit = 10s},
                              folder_);
      // The instance starts before HAProxy exists: with port 0 the kernel picks the port, and only
      // start() can tell which one goes into the configuration.
      backends.push_back({instances_.back().name(), instances_.back().start()});
    }
    haproxy_.emplace(*haproxyProgram_, TAMRIK_HAPROXY_TEMPLATE, folder_, backends);
  }
  ServerAddress front() const { return {"127.0.0.1", haproxy_->port()}; }

  std::optional<std::filesystem::path> haproxyProgram_;
  std::filesystem::path folder_;
  std::vector<ServerInstance> instances_;
  std::optional<Haproxy> haproxy_;
};

TEST_F(HarnessTest, HaproxyLeavesOutADeadInstanceAndTakesItBackOnceRestarted) {
  startCluster(2);
  // Both must be seen up first. Otherwise the later wait for "a" to be down could succeed merely
  // because it had not come up yet.
  ASSERT_TRUE(eventually([&] { return haproxy_->backendUp("a") && haproxy_->backendUp("b"); }));
  EXPECT_EQ(server::testing::httpGet(front(), "/healthz").status, 200u);

  const std::uint16_t port = instances_[0].port();
  instances_[0].kill9();
  EXPECT_FALSE(instances_[0].running());
  // HAProxy learns of the death by its health checks, some time after the kill, hence a wait and
  // not a single look.
  ASSERT_TRUE(eventually([&] { return !haproxy_->backendUp("a"); })) << haproxy_->log();
  // Every new connection reaches the instance that lives.
  for (int i = 0; i < 4; ++i) {
    // Four connections over two backends: with round-robin, a dead instance still in the rotation
    // would be given about two of them, and a failed connection throws from the constructor.
    EXPECT_NO_THROW(server::testing::WsClient(front(), std::nullopt, 3s)) << i;
  }

  EXPECT_EQ(instances_[0].start(), port) << "a restart keeps the port";
  EXPECT_EQ(instances_[0].starts(), 2);
  EXPECT_TRUE(eventually([&] { return haproxy_->backendUp("a"); }));
}

TEST_F(HarnessTest, ABackendFollowsItsInstanceToANewPort) {
  startCluster(1);
  // This instance stands outside instances_, so HAProxy knows nothing of it until setBackendPort()
  // names its port.
  ServerInstance moved("moved",
                       server::testing::ServerLaunch{.program = TAMRIK_SERVER_PROGRAM,
                                                     .arguments = {},
                                                     .port = 0,
                                                     .wrapper = {},
                                                     .logFile = {},
                                                     .startLimit = 10s},
                       folder_);
  moved.start();
  instances_[0].kill9();
  // Waiting for "a" to go down first means that its later return can only come from the new port.
  ASSERT_TRUE(eventually([&] { return !haproxy_->backendUp("a"); }));
  haproxy_->setBackendPort("a", moved.port());
  EXPECT_TRUE(eventually([&] { return haproxy_->backendUp("a"); }));
  EXPECT_EQ(server::testing::httpGet(front(), "/healthz").status, 200u);
}

TEST_F(HarnessTest, ScriptedPlayersPlayWholeMatchesThroughHaproxy) {
  startCluster(1);
  for (const Entry entry : {Entry::byCode, Entry::quickMatch}) {
    SCOPED_TRACE(entry == Entry::byCode ? "by code" : "quick match");
    // Every player has the front as its one address, so a reconnect goes through HAProxy again.
    // The seed 11 gives the three players 11, 12 and 13.
    ScriptedTable table("p", entry, {{{front()}, {front()}, {front()}}}, TableRules{}, 11);
    ASSERT_TRUE(table.open(20s)) << table.why();
    ASSERT_TRUE(table.playToEnd(120s)) << table.why();
    for (const ScriptedClient& player : table.players()) {
      EXPECT_TRUE(player.faults().empty()) << player.faults().front();
      EXPECT_EQ(player.code(), table.players()[0].code());
      // checkDeals() needs the revealed seed; playToEnd() returned true only after each player had
      // it.
      EXPECT_EQ(checkDeals(player), online::SeedFinding{}) << online::describe(checkDeals(player));
    }
    table.close();
  }
}

}  // namespace
}  // namespace tamrik::server::cluster::testing
