// Whole clusters on this machine: a Redis of the test's own, three instances of tamrik-server with
// --redis and HAProxy in front of them, all started by the tests; scripted players connect through
// HAProxy or straight to the instances and play whole matches. Every finished table is checked
// against its stored record: the decision log has no gap and no duplicate, each player's view right
// after each resync equals the one the record gives at some point of the match (later points for
// later resyncs), and the revealed seed is the record's and deals every hand the player saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "server/cluster/testing/cluster_processes.h"
#include "server/cluster/testing/redis_server.h"
#include "server/cluster/testing/scripted_client.h"
#include "server/cluster/testing/stored_tables.h"
#include "server/cluster/testing/table_truth.h"

namespace tamrik::server::cluster::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kInstances = 3;

// What a run went through, printed at its end.
struct RunFigures {
  int kills = 0;
  int rejoins = 0;
  int rejoinsElsewhere = 0;  // through another instance than the one that dropped
  int resyncs = 0;
  int claims = 0;
  int matches = 0;
};

class ClusterSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
    haproxyProgram_ = findProgram("haproxy");
    if (!haproxyProgram_) GTEST_SKIP() << "haproxy is not installed (scripts/setup installs it)";
    char folder[] = "/tmp/tamrik-cluster-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    redis_ = std::make_unique<RedisServer>();
    std::vector<Backend> backends;
    for (int i = 0; i < kInstances; ++i) {
      instances_.emplace_back(std::string(1, static_cast<char>('a' + i)),
                              server::testing::ServerLaunch{
                                  .program = TAMRIK_SERVER_PROGRAM,
                                  .arguments = {"--redis", redis_->url(), "--max-connections-per-address", "10000"},
                                  .port = 0,
                                  .wrapper = {},
                                  .logFile = {},
                                  .startLimit = 20s},
                              folder_);
      backends.push_back({instances_.back().name(), instances_.back().start()});
    }
    haproxy_ = std::make_unique<Haproxy>(*haproxyProgram_, TAMRIK_HAPROXY_TEMPLATE, folder_, backends);
  }

  void TearDown() override {
    haproxy_.reset();
    instances_.clear();
    redis_.reset();
    std::error_code ignored;
    // A failed run keeps its logs for a look.
    if (!folder_.empty() && !HasFailure()) std::filesystem::remove_all(folder_, ignored);
    if (HasFailure()) std::printf("the cluster's logs are in %s\n", folder_.c_str());
  }

  ServerAddress front() const { return {"127.0.0.1", haproxy_->port()}; }
  // The instances' addresses from the `first`-th on, round the ring.
  std::vector<ServerAddress> ring(int first) const {
    std::vector<ServerAddress> addresses;
    for (int i = 0; i < kInstances; ++i) {
      addresses.push_back({"127.0.0.1", instances_[static_cast<std::size_t>((first + i) % kInstances)].port()});
    }
    return addresses;
  }

  // Table `n` of a run: every third one's players connect straight to the instances, each to another
  // one (so that two of them reach the table through the relay), moving round the ring after a drop;
  // the others go through HAProxy. Every other table through HAProxy quick-matches.
  std::unique_ptr<ScriptedTable> tableNumber(int n, std::uint64_t seed) {
    std::array<std::vector<ServerAddress>, 3> routes;
    Entry entry = Entry::byCode;
    if (n % 3 == 0) {
      for (int p = 0; p < 3; ++p) routes[p] = ring(n + p);
    } else {
      routes = {{{front()}, {front()}, {front()}}};
      if (n % 3 == 2) entry = Entry::quickMatch;
    }
    // Tables of one run that quick-match meet only their own: each opens with rules of its own.
    TableRules rules;
    rules.mustBeat = n % 2 == 1;
    return std::make_unique<ScriptedTable>("t" + std::to_string(n), entry, std::move(routes), rules, seed);
  }

  // Restarts instance `i` as a new process and points HAProxy at its port.
  void restart(std::size_t i) {
    const std::uint16_t before = instances_[i].port();
    const std::uint16_t port = instances_[i].start();
    if (port != before) haproxy_->setBackendPort(instances_[i].name(), port);
  }

  // The lines of every instance's logs, past processes too, that contain `text`.
  int logLinesWith(const std::string& text) const {
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder_)) {
      if (file.path().extension() != ".log" || file.path().filename().string().starts_with("haproxy")) continue;
      std::ifstream in(file.path());
      for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
  }

  // Checks a finished table against its record in Redis and adds its figures.
  void expectTrueToItsRecord(const ScriptedTable& table, RunFigures& figures) {
    const std::string& code = table.players()[0].code();
    SCOPED_TRACE("table " + code);
    const StoredLog log = readStoredTable(redis_->address(), code);
    ASSERT_TRUE(log.table && log.table->match) << "no stored match";
    EXPECT_EQ(misplacedEntries(log.entries), std::vector<int>{}) << "the log has a gap or a duplicate";
    const TableRecord record = recordOf(log);
    std::optional<std::array<std::vector<ClientView>, 3>> truth;
    for (const ScriptedClient& player : table.players()) {
      SCOPED_TRACE(player.name());
      EXPECT_EQ(player.faults(), std::vector<std::string>{});
      // Its answers are legal; one to a request asked again after a resync may come too late.
      EXPECT_EQ(std::count(player.errors().begin(), player.errors().end(), online::errors::kIllegalMove), 0);
      ASSERT_TRUE(player.finished());
      EXPECT_EQ(player.reveal()->seed, record.seed);
      EXPECT_EQ(player.reveal()->salt, record.salt);
      EXPECT_EQ(checkDeals(player), online::SeedFinding{}) << online::describe(checkDeals(player));
      figures.rejoins += player.rejoins();
      if (player.resyncs().empty()) continue;
      if (!truth) truth = resyncViews(record);
      const std::vector<ClientView>& views = (*truth)[static_cast<std::size_t>(player.seat())];
      auto from = views.begin();
      for (std::size_t i = 0; i < player.resyncs().size(); ++i) {
        const ResyncSeen& resync = player.resyncs()[i];
        const auto at = std::find(from, views.end(), resync.view);
        EXPECT_NE(at, views.end()) << "resync " << i << " shows no point of the match at or after the one before";
        if (at != views.end()) from = at;
        ++figures.resyncs;
        figures.rejoinsElsewhere += resync.elsewhere ? 1 : 0;
      }
    }
    ++figures.matches;
  }

  void print(const char* run, const RunFigures& figures) const {
    std::printf("%s: %d matches, %d kills, %d claims, %d rejoins (%d through another instance), %d resyncs checked\n",
                run, figures.matches, figures.kills, figures.claims, figures.rejoins, figures.rejoinsElsewhere,
                figures.resyncs);
  }

  std::optional<std::filesystem::path> haproxyProgram_;
  std::filesystem::path folder_;
  std::unique_ptr<RedisServer> redis_;
  std::vector<ServerInstance> instances_;
  std::unique_ptr<Haproxy> haproxy_;
};

// Plays each table to its end on a thread of its own; returns once all are done.
class Players {
 public:
  void play(ScriptedTable& table, std::chrono::milliseconds limit) {
    ++running_;
    threads_.emplace_back([&table, limit, this] {
      table.playToEnd(limit);
      --running_;
    });
  }
  int running() const { return running_; }
  void join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  ~Players() { join(); }

 private:
  std::vector<std::thread> threads_;
  std::atomic<int> running_{0};
};

TEST_F(ClusterSystemTest, PlayersOnEveryInstanceCreateJoinQuickMatchAndFinishTheirMatches) {
  constexpr int kTables = 6;
  std::vector<std::unique_ptr<ScriptedTable>> tables;
  Players players;
  for (int n = 0; n < kTables; ++n) {
    tables.push_back(tableNumber(n, 100 + static_cast<std::uint64_t>(n) * 7));
    ASSERT_TRUE(tables.back()->open(20s)) << tables.back()->why();
    players.play(*tables.back(), 180s);
  }
  players.join();
  RunFigures figures;
  for (const auto& table : tables) {
    EXPECT_TRUE(table->players()[0].finished()) << table->why();
    if (table->players()[0].finished()) expectTrueToItsRecord(*table, figures);
  }
  print("spread", figures);
  EXPECT_EQ(figures.matches, kTables);
}

TEST_F(ClusterSystemTest, MatchesSurviveRepeatedKillsOfAnyInstance) {
  constexpr int kKills = 20;
  constexpr int kTablesAtOnce = 6;
  std::mt19937_64 random(20270102);
  std::vector<std::unique_ptr<ScriptedTable>> tables;
  Players players;
  RunFigures figures;
  const auto deadline = Clock::now() + 240s;
  // Tables are opened while fewer than kTablesAtOnce play, until the kills are done; an instance is
  // killed every 1 to 3 s and started again as a new process 0 to 1 s later.
  while ((figures.kills < kKills || players.running() > 0) && Clock::now() < deadline) {
    while (figures.kills < kKills && players.running() < kTablesAtOnce) {
      const int n = static_cast<int>(tables.size());
      tables.push_back(tableNumber(n, random()));
      ASSERT_TRUE(tables.back()->open(30s)) << tables.back()->why();
      players.play(*tables.back(), 120s);
    }
    if (figures.kills >= kKills) {
      std::this_thread::sleep_for(200ms);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + random() % 2000));
    const std::size_t victim = random() % kInstances;
    instances_[victim].kill9();
    ++figures.kills;
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
    ASSERT_NO_THROW(restart(victim));
  }
  players.join();
  for (const auto& table : tables) {
    EXPECT_TRUE(table->players()[0].finished()) << table->why();
    if (table->players()[0].finished()) expectTrueToItsRecord(*table, figures);
  }
  figures.claims = logLinesWith("taken on from its record");
  print("kills", figures);
  EXPECT_EQ(figures.kills, kKills);
  EXPECT_GT(figures.claims, 0);
  EXPECT_GT(figures.rejoinsElsewhere, 0) << "no player whose instance died came back through another one";
}

TEST_F(ClusterSystemTest, TablesPlayOnThroughARestartOfRedisAndATableOpenedMeanwhileWaits) {
  std::vector<std::unique_ptr<ScriptedTable>> tables;
  Players players;
  for (int n = 0; n < 3; ++n) {
    tables.push_back(tableNumber(n, 300 + static_cast<std::uint64_t>(n)));
    ASSERT_TRUE(tables.back()->open(20s)) << tables.back()->why();
    players.play(*tables.back(), 180s);
  }
  std::this_thread::sleep_for(1500ms);
  redis_->stop();
  // A table asked for while Redis is down is opened once it is back.
  std::unique_ptr<ScriptedTable> waiting = tableNumber(3, 400);
  bool opened = false;
  std::thread opener([&] { opened = waiting->open(60s) && waiting->playToEnd(180s); });
  std::this_thread::sleep_for(3s);
  redis_->start();
  opener.join();
  players.join();
  ASSERT_TRUE(opened) << waiting->why();
  tables.push_back(std::move(waiting));
  RunFigures figures;
  for (const auto& table : tables) {
    EXPECT_TRUE(table->players()[0].finished()) << table->why();
    if (table->players()[0].finished()) expectTrueToItsRecord(*table, figures);
  }
  print("redis restart", figures);
}

}  // namespace
}  // namespace tamrik::server::cluster::testing
