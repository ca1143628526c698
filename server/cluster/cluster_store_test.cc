/*
 * Tests the store against a running Redis server, with two instances that have a connection each
 * and share one manually driven loop. A third, raw connection reads and alters keys directly, so
 * that what the store wrote is not judged by the store itself. The usual path is to open a table
 * under a reserved code, let an owner die by deleting its lease, and then look at the outcomes of
 * claims and writes as well as at the keys left behind. Without a Redis server the tests are
 * skipped.
 */
#include "server/cluster/cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
#include "server/lobby/secrets.h"

namespace tamrik::server::cluster {
namespace {

using testing::awaited;
using testing::ErrorLines;
using testing::playingTable;
using testing::RedisServer;
using testing::waitingTable;
using testing::withoutDecisions;

// One instance of the cluster: its id, and a store on a Redis connection of its own.
struct Instance {
  Instance(EventLoop& loop, const RedisAddress& address, std::string id)
      : redis(loop, address, "test-" + id), store(redis, std::move(id)) {}
  const std::string& id() const { return store.instance(); }

  // Declared before the store because members are built in this order: the id is read for the
  // client's name before it is moved into the store. At the end the store goes first, and then the
  // client it refers to.
  RedisClient redis;
  ClusterStore store;
};

class ClusterStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp() at once and the test body does not run, so the empty members
    // below are never used.
    if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
    redis_.emplace();
    raw_ = std::make_unique<RedisClient>(loop_, redis_->address(), "test-raw");
    a_ = instance();
    b_ = instance();
  }

  std::unique_ptr<Instance> instance() {
    auto made = std::make_unique<Instance>(loop_, redis_->address(), newInstanceId());
    // The lease is long for a test, so an instance dies when expire() says so and not because time
    // passed.
    EXPECT_TRUE(run(made->store.renewLease(std::chrono::seconds(60))));
    return made;
  }

  // The task is a parameter, and so stays alive while the loop is driven until its result is
  // there.
  template <typename T>
  T run(Task<T> task) {
    return awaited(loop_, task);
  }
  // Goes past the store. Key names are spelled out in the tests, so renaming a key in the store
  // makes them fail.
  RedisReply raw(std::vector<std::string> command) { return run(raw_->command(std::move(command))); }

  // An instance's lease runs out (as it does by itself once the instance stops renewing it).
  void expire(const Instance& instance) { raw({"DEL", "tamrik:lease:" + instance.id()}); }

  // A table opened by `owner` under a code it reserved.
  std::string open(Instance& owner, StoredTable table) {
    // The code is set on this function's own copy. A caller that goes on using its table has to
    // store the returned code in it, as in table.code = open(*a_, table).
    table.code = run(owner.store.reserveCode()).value();
    EXPECT_EQ(run(owner.store.save(table)), WriteOutcome::stored);
    return table.code;
  }

  std::string ownerOf(const std::string& code) { return raw({"GET", "tamrik:dir:" + code}).text; }
  bool owns(const Instance& instance, const std::string& code) {
    return raw({"SISMEMBER", "tamrik:owned:" + instance.id(), code}).integer == 1;
  }

  // The order of these members matters on destruction, which runs from the last to the first:
  // instances and raw client go before the loop they run on, and the server goes last.
  std::optional<RedisServer> redis_;
  ManualLoop loop_;
  std::unique_ptr<RedisClient> raw_;
  std::unique_ptr<Instance> a_;
  std::unique_ptr<Instance> b_;
};

TEST_F(ClusterStoreTest, LeasesTellTheLiveInstancesFromTheDead) {
  // PTTL answers -2 for a missing key and -1 for one that does not expire, so a value above 0
  // shows both that the lease exists and that it will run out. The upper bound checks the unit: 60
  // seconds are 60000 ms.
  const std::int64_t left = raw({"PTTL", "tamrik:lease:" + a_->id()}).integer;
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 60000);
  EXPECT_TRUE(run(a_->store.alive(b_->id())));
  EXPECT_TRUE(run(a_->store.deadInstances()).empty());

  expire(*b_);
  EXPECT_FALSE(run(a_->store.alive(b_->id())));
  EXPECT_EQ(run(a_->store.deadInstances()), std::vector<std::string>{b_->id()});
  // An instance never counts itself among the dead, even while its own lease is out.
  EXPECT_TRUE(run(b_->store.deadInstances()).empty());

  // A dead instance is forgotten only once it owns nothing.
  const std::string code = open(*b_, waitingTable());
  // The table above could be opened although b's lease is out: the fence looks at the directory
  // entry, not at the lease. Owning that code is what keeps b recorded here.
  run(a_->store.forgetIfEmpty(b_->id()));
  EXPECT_EQ(raw({"SISMEMBER", "tamrik:instances", b_->id()}).integer, 1);
  // The claim moves the code from b's set to a's, which leaves b with nothing, so the next
  // forgetIfEmpty() takes it off the list.
  EXPECT_EQ(run(a_->store.claim(code)).outcome, ClaimOutcome::claimed);
  EXPECT_TRUE(run(a_->store.tablesOf(b_->id())).empty());
  EXPECT_EQ(run(a_->store.tablesOf(a_->id())), std::vector<std::string>{code});
  run(a_->store.forgetIfEmpty(b_->id()));
  EXPECT_EQ(raw({"SISMEMBER", "tamrik:instances", b_->id()}).integer, 0);
  // A live instance that owns nothing is not forgotten.
  run(b_->store.forgetIfEmpty(a_->id()));
  // Until now a was kept by its table as well. With the table removed, its lease alone has to keep
  // it recorded.
  run(a_->store.remove(code));
  run(b_->store.forgetIfEmpty(a_->id()));
  EXPECT_EQ(raw({"SISMEMBER", "tamrik:instances", a_->id()}).integer, 1);
}

TEST_F(ClusterStoreTest, ReservedCodesAreFreshCodesOwnedByTheirInstance) {
  // A set, so a code handed out twice would leave fewer than 20 at the end.
  std::set<std::string> codes;
  for (int i = 0; i < 20; ++i) {
    const std::string code = run(a_->store.reserveCode()).value();
    EXPECT_EQ(code.size(), kCodeLength);
    EXPECT_TRUE(
        std::all_of(code.begin(), code.end(), [](char c) { return kCodeAlphabet.find(c) != std::string_view::npos; }));
    EXPECT_EQ(ownerOf(code), a_->id());
    EXPECT_TRUE(owns(*a_, code));
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 20u);
}

TEST_F(ClusterStoreTest, AClaimFindsWhoOwnsTheTableAndTakesItOnlyFromTheDead) {
  // Each case arranges one state of the directory and the lease, and states what the claim by a
  // must answer and whether a owns the code afterwards.
  struct Case {
    const char* name;
    // Sets the case up and gives the code that `a` claims.
    std::function<std::string()> arrange;
    ClaimOutcome outcome;
    bool ownedByA;  // afterwards
  };
  const std::vector<Case> cases{
      {"a's own table", [this] { return open(*a_, waitingTable()); }, ClaimOutcome::mine, true},
      {"a table of a live instance", [this] { return open(*b_, waitingTable()); }, ClaimOutcome::ownedElsewhere, false},
      {"a table whose owner's lease ran out",
       [this] {
         const std::string code = open(*b_, playingTable());
         expire(*b_);
         return code;
       },
       ClaimOutcome::claimed, true},
      {"a code a dead instance reserved and never opened",
       [this] {
         const std::string code = run(b_->store.reserveCode()).value();
         expire(*b_);
         return code;
       },
       ClaimOutcome::noTable, false},
      {"a code nobody reserved", [] { return std::string("QQQQQQ"); }, ClaimOutcome::noTable, false},
  };
  for (const Case& c : cases) {
    // A new b for each case, because some cases let its lease run out. The lambdas capture the
    // fixture and read b_ when they are called, so they use this new one.
    b_ = instance();
    const std::string code = c.arrange();
    const Claim claim = run(a_->store.claim(code));
    EXPECT_EQ(claim.outcome, c.outcome) << c.name;
    // The owner's id is given only when a live instance has the table; for the other outcomes it
    // must be empty.
    EXPECT_EQ(claim.owner, c.outcome == ClaimOutcome::ownedElsewhere ? b_->id() : "") << c.name;
    EXPECT_EQ(ownerOf(code) == a_->id(), c.ownedByA) << c.name;
    EXPECT_EQ(owns(*a_, code), c.ownedByA) << c.name;
    // Ownership is kept in two places, the directory entry and the owner's set, and a claim has to
    // change both: after taking the table from a dead b, the code must be gone from b's set.
    EXPECT_EQ(owns(*b_, code), c.outcome == ClaimOutcome::ownedElsewhere) << c.name;
    // For a code that was reserved and never opened this shows that the claim deleted the leftover
    // entry; for the code nobody reserved, that the claim created none.
    if (c.outcome == ClaimOutcome::noTable) {
      EXPECT_TRUE(raw({"GET", "tamrik:dir:" + code}).isNil()) << c.name;
    }
  }
}

TEST_F(ClusterStoreTest, OfTwoInstancesClaimingAnOrphanAtOnceExactlyOneWins) {
  // Which claim reaches Redis first is not fixed, so the race is repeated with a new orphan each
  // time.
  for (int round = 0; round < 50; ++round) {
    std::unique_ptr<Instance> dead = instance();
    const std::string code = open(*dead, waitingTable());
    expire(*dead);
    // Both claims are created before either is awaited. Redis runs the scripts one after the
    // other, so the later one already finds the winner and its lease.
    Task<Claim> byA = a_->store.claim(code);
    Task<Claim> byB = b_->store.claim(code);
    const Claim claimA = awaited(loop_, byA);
    const Claim claimB = awaited(loop_, byB);
    const bool aWon = claimA.outcome == ClaimOutcome::claimed;
    // If a did not win, b is taken to be the winner; the sum below confirms it. Each comparison
    // counts as 0 or 1, so two winners would give 2 and none would give 0.
    const Instance& winner = aWon ? *a_ : *b_;
    const Claim& loser = aWon ? claimB : claimA;
    EXPECT_EQ((claimA.outcome == ClaimOutcome::claimed) + (claimB.outcome == ClaimOutcome::claimed), 1) << round;
    EXPECT_EQ(loser.outcome, ClaimOutcome::ownedElsewhere) << round;
    EXPECT_EQ(loser.owner, winner.id()) << round;
    EXPECT_EQ(ownerOf(code), winner.id()) << round;
  }
}

TEST_F(ClusterStoreTest, WritesOfAnInstanceThatLostItsTableAreRefused) {
  StoredTable table = playingTable();
  table.code = open(*a_, table);
  // While a still owns the table it leaves one decision in the log and an entry in the queue,
  // which the refused writes must not touch.
  ASSERT_EQ(run(a_->store.append(table.code, 0, 0, table.match->rounds[0][0])), WriteOutcome::stored);
  ASSERT_EQ(run(a_->store.setQuick(table.code, table.settings.rules, true)), WriteOutcome::stored);
  expire(*a_);
  ASSERT_EQ(run(b_->store.claim(table.code)).outcome, ClaimOutcome::claimed);

  StoredTable changed = table;
  changed.state = TableState::finished;
  EXPECT_EQ(run(a_->store.save(changed)), WriteOutcome::lost);
  // Index 1 is the right next index for a log of one decision, so the length of the log is no
  // reason to refuse it; the change of owner is.
  EXPECT_EQ(run(a_->store.append(table.code, 1, 0, table.match->rounds[0][1])), WriteOutcome::lost);
  EXPECT_EQ(run(a_->store.setQuick(table.code, table.settings.rules, false)), WriteOutcome::lost);
  EXPECT_EQ(run(a_->store.remove(table.code)), WriteOutcome::lost);

  std::optional<StoredTable> stored = run(b_->store.load(table.code));
  ASSERT_TRUE(stored.has_value());
  // Each check answers one refused write: the state is not the one a tried to save, the log still
  // has one decision, and the queue still holds the table despite the attempts to close and remove
  // it.
  EXPECT_EQ(stored->state, TableState::playing);
  EXPECT_EQ(stored->match->decisionCount(), 1);
  EXPECT_EQ(run(b_->store.oldestQuick(table.settings.rules)), table.code);
}

TEST_F(ClusterStoreTest, AppendsKeepTheLogWithoutGapOrDuplicate) {
  const ErrorLines errors;
  const std::string code = open(*a_, playingTable());
  const LoggedDecision widow{WidowDecision{true}, false};
  const LoggedDecision play{PlayDecision{cardOf(9)}, true};
  struct Step {
    const char* name;
    int index;
    LoggedDecision decision;
    WriteOutcome outcome;
    bool logsAnError;
  };
  // The steps build on each other. After the first two the log holds 2 decisions, the repeats
  // match what is stored at 1 and 0 and add nothing, and index 3 would leave a gap. The widow at
  // index 1 differs from the play stored there, so it is refused, and index 2 then fits.
  const std::vector<Step> steps{
      {"the first", 0, widow, WriteOutcome::stored, false},
      {"the second", 1, play, WriteOutcome::stored, false},
      {"the second again, as a repeated command sends it", 1, play, WriteOutcome::stored, false},
      {"the first again", 0, widow, WriteOutcome::stored, false},
      {"one past the end: a gap", 3, play, WriteOutcome::lost, true},
      {"another decision at an index taken: a duplicate", 1, widow, WriteOutcome::lost, true},
      {"the third", 2, widow, WriteOutcome::stored, false},
  };
  std::size_t errorCount = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(run(a_->store.append(code, step.index, 0, step.decision)), step.outcome) << step.name;
    const std::vector<std::string> lines = errors.lines();
    // The captured lines add up over the steps, so each step is compared with the count left by
    // the one before.
    EXPECT_EQ(lines.size(), errorCount + (step.logsAnError ? 1 : 0)) << step.name;
    errorCount = lines.size();
  }
  // The first error comes from the step with index 3, when the log held 2 decisions.
  EXPECT_NE(errors.lines().at(0).find("the log holds 2 decisions"), std::string::npos) << errors.lines().at(0);
  const RedisReply log = raw({"LRANGE", "tamrik:log:" + code, "0", "-1"});
  // Seven appends leave three entries: two were repeats and two were refused.
  ASSERT_EQ(log.elements.size(), 3u);
  EXPECT_EQ(decisionEntryFromText(log.elements[1].text), (DecisionEntry{1, 0, play}));
}

TEST_F(ClusterStoreTest, LoadRebuildsWhatWasSavedAndAppended) {
  StoredTable table = playingTable();
  table.code = open(*a_, table);
  // The index runs on through the whole match and does not restart with a round: if round 0 has
  // two decisions, the first of round 1 has index 2.
  int index = 0;
  for (std::size_t round = 0; round < table.match->rounds.size(); ++round) {
    for (const LoggedDecision& decision : table.match->rounds[round]) {
      ASSERT_EQ(run(a_->store.append(table.code, index++, static_cast<int>(round), decision)), WriteOutcome::stored);
    }
  }
  // Loaded by b, which does not own the table: reading is not fenced. The comparison covers the
  // rounds, which save() left out and load() rebuilt from the log.
  EXPECT_EQ(run(b_->store.load(table.code)), table);

  StoredTable waiting = waitingTable();
  waiting.code = open(*a_, waiting);
  EXPECT_EQ(run(b_->store.load(waiting.code)), waiting);
  EXPECT_EQ(run(b_->store.load("QQQQQQ")), std::nullopt);
}

TEST_F(ClusterStoreTest, ARecordThatCannotBeReadLoadsAsNoneAndIsLogged) {
  // Gives a well-formed entry with a chosen index and round, so a case fails through its numbers
  // and not through its text.
  const auto entry = [](int index, int round) { return decisionEntryText(index, round, {WidowDecision{true}, false}); };
  struct Case {
    const char* name;
    StoredTable table;
    std::vector<std::string> log;
    std::string logged;
  };
  // Each expected text names the first entry that breaks the rule. For indices 0, 2, 1 that is
  // entry 1, which holds index 2; reading stops there.
  const std::vector<Case> cases{
      {"entries out of order",
       playingTable(),
       {entry(0, 0), entry(2, 0), entry(1, 0)},
       "decision 1 of the log holds index 2"},
      {"a log not from 0", playingTable(), {entry(1, 0)}, "decision 0 of the log holds index 1"},
      {"a round skipped",
       playingTable(),
       {entry(0, 0), entry(1, 2)},
       "decision 1 of the log is of round 2 after round 0"},
      {"a round going back",
       playingTable(),
       {entry(0, 0), entry(1, 1), entry(2, 0)},
       "decision 2 of the log is of round 0 after round 1"},
      {"a first round other than 0", playingTable(), {entry(0, 1)}, "decision 0 of the log is of round 1"},
      {"an unreadable entry", playingTable(), {entry(0, 0), "{\"i\":1}"}, "r is missing"},
      {"decisions of a table never dealt", waitingTable(), {entry(0, 0)}, "a table that was never dealt has decisions"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the single line expected below belongs to this case alone.
    const ErrorLines errors;
    StoredTable table = c.table;
    table.code = open(*a_, table);
    // Pushed directly, because append() would refuse indices that do not fit the length of the
    // log.
    for (const std::string& text : c.log) raw({"RPUSH", "tamrik:log:" + table.code, text});
    EXPECT_EQ(run(a_->store.load(table.code)), std::nullopt) << c.name;
    ASSERT_EQ(errors.lines().size(), 1u) << c.name;
    EXPECT_NE(errors.lines()[0].find("the record of table " + table.code + " is unreadable: " + c.logged),
              std::string::npos)
        << errors.lines()[0];
  }
  const ErrorLines errors;
  // A readable record under the wrong key: it says RRRRRR while the key says QQQQQQ. It needs no
  // directory entry, since load() asks for no owner.
  raw({"SET", "tamrik:table:QQQQQQ", storedTableText(waitingTable("RRRRRR"))});
  EXPECT_EQ(run(a_->store.load("QQQQQQ")), std::nullopt);
  EXPECT_EQ(errors.lines().size(), 1u);
}

TEST_F(ClusterStoreTest, QuickMatchTablesAreFoundInTheOrderTheyOpenedOnAnyInstance) {
  const TableRules rules = kDefaultRules;
  // Other rules give another key and so a queue of its own, which must not mix with the first.
  const TableRules otherRules = kDefaultRules.withAgreements(true, std::nullopt);
  const std::string first = open(*a_, waitingTable());
  const std::string second = open(*b_, waitingTable());
  const std::string third = open(*a_, waitingTable());
  const std::string other = open(*b_, waitingTable());
  // Saving a table does not put it in the queue; setQuick() does.
  EXPECT_EQ(run(a_->store.oldestQuick(rules)), std::nullopt);
  // The owner goes with each code because the write is fenced. The owners alternate, so the order
  // has to come from Redis and not from one instance.
  const std::vector<std::pair<Instance*, std::string>> opened{{a_.get(), first}, {b_.get(), second}, {a_.get(), third}};
  for (const auto& [owner, code] : opened) {
    ASSERT_EQ(run(owner->store.setQuick(code, rules, true)), WriteOutcome::stored);
  }
  ASSERT_EQ(run(b_->store.setQuick(other, otherRules, true)), WriteOutcome::stored);
  EXPECT_EQ(run(b_->store.oldestQuick(rules)), first);
  EXPECT_EQ(run(a_->store.oldestQuick(otherRules)), other);

  // Opened again, a table keeps its place; closed, it leaves the queue; removed, too.
  ASSERT_EQ(run(a_->store.setQuick(first, rules, true)), WriteOutcome::stored);
  EXPECT_EQ(run(b_->store.oldestQuick(rules)), first);
  ASSERT_EQ(run(a_->store.setQuick(first, rules, false)), WriteOutcome::stored);
  EXPECT_EQ(run(b_->store.oldestQuick(rules)), second);
  // No rules are passed here: remove() takes them from the saved record, so the table leaves this
  // queue only because waitingTable() was saved with the same rules.
  ASSERT_EQ(run(b_->store.remove(second)), WriteOutcome::stored);
  EXPECT_EQ(run(b_->store.oldestQuick(rules)), third);
  // Opened again after it was closed, a table goes to the back.
  ASSERT_EQ(run(a_->store.setQuick(first, rules, true)), WriteOutcome::stored);
  ASSERT_EQ(run(a_->store.setQuick(third, rules, false)), WriteOutcome::stored);
  EXPECT_EQ(run(b_->store.oldestQuick(rules)), first);
}

TEST_F(ClusterStoreTest, RemovingATableDeletesAllThatWasKeptOfIt) {
  StoredTable table = playingTable();
  // The saved rules have to be those given to setQuick() below, or remove() would look in another
  // queue.
  table.settings.rules = kDefaultRules;
  table.code = open(*a_, table);
  ASSERT_EQ(run(a_->store.append(table.code, 0, 0, table.match->rounds[0][0])), WriteOutcome::stored);
  ASSERT_EQ(run(a_->store.setQuick(table.code, kDefaultRules, true)), WriteOutcome::stored);
  ASSERT_EQ(run(a_->store.remove(table.code)), WriteOutcome::stored);
  for (const char* key : {"tamrik:dir:", "tamrik:table:", "tamrik:log:"}) {
    EXPECT_EQ(raw({"EXISTS", key + table.code}).integer, 0) << key;
  }
  EXPECT_FALSE(owns(*a_, table.code));
  EXPECT_EQ(run(a_->store.oldestQuick(kDefaultRules)), std::nullopt);
  // A claim must not bring the table back: with the directory entry and the record gone, the code
  // counts as unknown.
  EXPECT_EQ(run(a_->store.claim(table.code)).outcome, ClaimOutcome::noTable);
}

TEST_F(ClusterStoreTest, AnErrorReplyIsLoggedAndReportedAsUnavailable) {
  const std::string code = open(*a_, playingTable());
  // Made after the table was opened, so it counts the lines of the refused calls below.
  const ErrorLines errors;
  raw({"CONFIG", "SET", "maxmemory", "1"});  // every write is refused (OOM)
  EXPECT_EQ(run(a_->store.save(playingTable(code))), WriteOutcome::unavailable);
  EXPECT_EQ(run(a_->store.append(code, 0, 0, {WidowDecision{true}, false})), WriteOutcome::unavailable);
  EXPECT_EQ(run(a_->store.setQuick(code, kDefaultRules, true)), WriteOutcome::unavailable);
  // Shows too that reserveCode() gives up on an error instead of drawing another code.
  EXPECT_EQ(run(a_->store.reserveCode()), std::nullopt);
  EXPECT_FALSE(run(a_->store.renewLease(std::chrono::seconds(60))));
  // One line for each refused call: save, append, setQuick, reserveCode and renewLease.
  EXPECT_EQ(errors.lines().size(), 5u);
  // 0 means no limit, so the same append is now accepted.
  raw({"CONFIG", "SET", "maxmemory", "0"});
  EXPECT_EQ(run(a_->store.append(code, 0, 0, {WidowDecision{true}, false})), WriteOutcome::stored);
}

TEST_F(ClusterStoreTest, KeysTellInstancesAndRulesApart) {
  // Instances find each other through this name, so its exact text is fixed here.
  EXPECT_EQ(ClusterStore::channelOf("0123456789abcdef"), "tamrik:to:0123456789abcdef");
  EXPECT_NE(ClusterStore::channelOf(a_->id()), ClusterStore::channelOf(b_->id()));
  EXPECT_EQ(a_->id().size(), 16u);
  EXPECT_NE(rulesKey(kDefaultRules), rulesKey(kDefaultRules.withAgreements(true, std::nullopt)));
  // SHA-256 has 256 bits, and at four bits per hex digit that makes 64 characters.
  EXPECT_EQ(rulesKey(kDefaultRules).size(), 64u);
}

}  // namespace
}  // namespace tamrik::server::cluster
