#include "server/cluster/cluster_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/manual_loop.h"
#include "online/protocol/codec.h"
#include "server/cluster/relay_envelope.h"
#include "server/cluster/testing/redis_server.h"
#include "server/lobby/lobby.h"
#include "server/lobby/match_at_table.h"
#include "server/match/testing/client_view.h"
#include "online/protocol/testing/legal_answer.h"

namespace tamrik::server::cluster {
namespace {

using namespace std::chrono_literals;
using online::ServerMessage;
using server::testing::ClientView;
using online::testing::legalAnswer;
using server::testing::viewOf;
using testing::RedisServer;

// Short leases, so that an instance is found gone within about a second; renewed often, so that a
// test thread slowed by a busy machine does not let a live instance's lease run out.
constexpr LeaseTimes kTestLeases{.renewEvery = 100ms, .lease = 1000ms, .checkEvery = 50ms,
                                 .settleAfterReconnect = 1000ms};

class FakeLink final : public ClientLink {
 public:
  explicit FakeLink(ConnectionId id) : id_(id) {}
  ConnectionId id() const override { return id_; }
  const std::string& address() const override { return address_; }
  void send(std::string frame) override {
    if (!closedWith) frames.push_back(std::move(frame));
  }
  void close(CloseReason reason) override {
    if (!closedWith) closedWith = reason;
  }

  std::vector<std::string> frames;
  std::optional<CloseReason> closedWith;

 private:
  ConnectionId id_;
  std::string address_ = "127.0.0.1";
};

// One instance of the cluster, on a loop of its own: Redis client, store, lobby with real matches
// (computers that answer at once), and the front.
struct Instance {
  Instance(const RedisAddress& address, LeaseTimes times)
      : started(std::chrono::steady_clock::now()),
        id(newInstanceId()),
        redis(loop, address, "test-" + id, ClusterStore::channelOf(id),
              [this](std::string message) {
                if (front) front->relayed(std::move(message));
              }),
        store(redis, id),
        tables(loop, store, [this](const std::string& code) { lobby->tableLost(code); }),
        lobby(std::make_unique<Lobby>(loop, metrics, tableMatchLauncher(loop, {}), LobbyLimits{},
                                      LobbyStorage{&tables, tableMatchRebuilder(loop, {})})),
        front(std::make_unique<ClusterFront>(loop, *lobby, store, tables, redis, times)) {}

  // Runs what has arrived, with the loop's clock moved up to real time: the leases in Redis run on
  // real time, and so must the timers that renew them.
  void pump() {
    loop.waitForThreadPosts(1ms);
    loop.runPosted();
    const auto real = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - started);
    if (real > loop.now()) loop.advance(real - loop.now());
  }

  const std::chrono::steady_clock::time_point started;
  ManualLoop loop;
  Metrics metrics;
  const std::string id;
  RedisClient redis;
  ClusterStore store;
  ClusterTableStore tables;
  std::unique_ptr<Lobby> lobby;
  std::unique_ptr<ClusterFront> front;
};

// A scripted player connected to one instance; it answers what it is asked while `answering`.
struct Player {
  Instance* at = nullptr;
  std::shared_ptr<FakeLink> link;
  std::vector<ServerMessage> received;  // since it last connected
  std::string code;
  std::string token;
  int seat = -1;
  bool answering = true;
  int answers = 0;
  std::optional<online::ServerRequest> asked;  // the request it has not answered

  void say(const online::ClientMessage& message) { at->front->received(link->id(), online::encodeClientMessage(message)); }

  // Reads what arrived, and answers a request when it is answering.
  void read() {
    for (std::string& frame : std::exchange(link->frames, {})) {
      received.push_back(online::decodeServerMessage(frame));
      const ServerMessage& message = received.back();
      if (const auto* given = std::get_if<online::SessionToken>(&message)) {
        token = given->token;
        seat = given->seat;
      } else if (const auto* room = std::get_if<online::RoomState>(&message)) {
        code = room->code;
      } else if (const auto* request = std::get_if<online::RequestMessage>(&message)) {
        asked = request->request;
      } else if (std::holds_alternative<online::EventMessage>(message)) {
        asked.reset();
      }
    }
    if (answering && asked && at != nullptr && !link->closedWith) {
      say(legalAnswer(*std::exchange(asked, std::nullopt)));
      ++answers;
    }
  }

  template <typename Kind>
  const Kind* last() const {
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      if (const auto* found = std::get_if<Kind>(&*it)) return found;
    }
    return nullptr;
  }
  std::size_t events() const {
    return std::count_if(received.begin(), received.end(),
                         [](const ServerMessage& m) { return std::holds_alternative<online::EventMessage>(m); });
  }
  bool finished() const {
    for (const ServerMessage& message : received) {
      const auto* event = std::get_if<online::EventMessage>(&message);
      if (event && std::holds_alternative<online::MatchFinishedEvent>(event->event)) return true;
    }
    return false;
  }
  std::vector<online::ErrorMessage> errors() const {
    std::vector<online::ErrorMessage> found;
    for (const ServerMessage& message : received) {
      if (const auto* error = std::get_if<online::ErrorMessage>(&message)) found.push_back(*error);
    }
    return found;
  }
};

class ClusterFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
    redis_ = std::make_unique<RedisServer>();
  }

  Instance& startInstance() {
    instances_.push_back(std::make_unique<Instance>(redis_->address(), kTestLeases));
    return *instances_.back();
  }

  // Destroys the instance without a word to the others: its lease runs out by itself.
  void kill(Instance& instance) {
    for (auto& held : instances_) {
      if (held.get() == &instance) held.reset();
    }
  }

  Player& connect(Instance& at) {
    auto player = std::make_unique<Player>();
    player->at = &at;
    player->link = std::make_shared<FakeLink>(nextConnection_++);
    at.front->opened(player->link);
    players_.push_back(std::move(player));
    return *players_.back();
  }

  // The player connects again, to `at`, and rejoins its table with its token.
  void reconnect(Player& player, Instance& at) {
    player.at = &at;
    player.link = std::make_shared<FakeLink>(nextConnection_++);
    player.received.clear();
    player.asked.reset();
    at.front->opened(player.link);
    player.say(online::Rejoin{player.code, player.token});
  }

  // Runs every instance that is not stalled, and lets the players read and answer, until `done`: at
  // most `limit` of real time.
  bool runUntil(const std::function<bool()>& done, const Instance* stalled = nullptr,
                std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (auto& instance : instances_) {
        if (instance && instance.get() != stalled) instance->pump();
      }
      for (auto& player : players_) {
        if (player->at != stalled) player->read();
      }
    }
    return true;
  }

  // Runs until the player has heard a roomState of a table it is seated at.
  void awaitSeat(Player& player) {
    ASSERT_TRUE(runUntil([&] { return !player.token.empty() && player.last<online::RoomState>() != nullptr; }))
        << "the player was not seated";
  }

  // A player on `at` who opens a table there, seated once the test returns.
  Player& host(Instance& at, const std::string& name) {
    Player& player = connect(at);
    player.say(online::CreateRoom{name, 1, {}});
    awaitSeat(player);
    return player;
  }

  // A player on `at` who joins the table of `host` by its code, seated once the test returns.
  Player& guest(Instance& at, const Player& host, const std::string& name) {
    Player& player = connect(at);
    player.say(online::JoinRoom{host.code, name});
    awaitSeat(player);
    return player;
  }

  // Runs until Redis lists no dead instance (asked through `asking`): a survivor has taken on the
  // tables of the dead and forgotten them.
  bool untilNoneDead(Instance& asking, const Instance* stalled) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      Task<std::vector<std::string>> dead = asking.store.deadInstances();
      if (!runUntil([&] { return dead.isReady(); }, stalled)) return false;
      if (dead.result().empty()) return true;
    }
    return false;
  }

  // The table's record as it stands in Redis.
  std::optional<StoredTable> stored(Instance& asking, const std::string& code) {
    Task<std::optional<StoredTable>> loading = asking.store.load(code);
    EXPECT_TRUE(runUntil([&] { return loading.isReady(); }));
    return loading.result();
  }

  static int decisionsIn(const StoredTable& table) { return table.match ? table.match->decisionCount() : 0; }

  std::unique_ptr<RedisServer> redis_;
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<std::unique_ptr<Player>> players_;
  ConnectionId nextConnection_ = 1;
};

TEST_F(ClusterFrontTest, ATableOpenedOnOneInstanceIsJoinedThroughAnotherAndPlayedToItsEnd) {
  Instance& a = startInstance();
  Instance& b = startInstance();
  Player& ann = host(a, "Ann");
  Player& bob = guest(b, ann, "Bob");
  EXPECT_EQ(bob.code, ann.code);
  EXPECT_EQ(bob.seat, 1);
  ASSERT_TRUE(runUntil([&] { return ann.last<online::RoomState>()->seats.size() == 2; }))
      << "Ann did not hear that Bob sat down";

  ann.say(online::StartGame{});
  ASSERT_TRUE(runUntil([&] { return ann.finished() && bob.finished(); })) << "the match did not end";
  EXPECT_GT(bob.answers, 0) << "Bob's answers went through the relay";
  EXPECT_EQ(*ann.last<online::EventMessage>(), *bob.last<online::EventMessage>());
  EXPECT_TRUE(ann.errors().empty());
  EXPECT_TRUE(bob.errors().empty()) << bob.errors().front().code;
  ASSERT_TRUE(runUntil([&] { return bob.last<online::SeedReveal>() != nullptr; })) << "the seed was not revealed";

  // Every decision the match took is in the record in Redis, as the other instance reads it.
  const std::optional<StoredTable> table = stored(b, ann.code);
  ASSERT_TRUE(table.has_value());
  ASSERT_TRUE(table->match.has_value());
  EXPECT_EQ(table->match->seed, bob.last<online::SeedReveal>()->seed);
  EXPECT_GE(decisionsIn(*table), ann.answers + bob.answers);
}

TEST_F(ClusterFrontTest, ARelayedClientHearsOnlyTheInstanceItIsRoutedToAndRejoinsWhenThatOneForgotIt) {
  Instance& a = startInstance();
  Instance& b = startInstance();
  Player& ann = host(a, "Ann");
  Player& bob = guest(b, ann, "Bob");

  // Frames for Bob from an instance his frames do not go to (one that lost the table) are dropped.
  const std::string frame = online::encodeServerMessage(online::ErrorMessage{"from_elsewhere", {}});
  b.front->relayed(envelopeText({RelayEnvelope::Kind::send, newInstanceId(), bob.link->id(), frame}));
  b.front->relayed(envelopeText({RelayEnvelope::Kind::end, newInstanceId(), bob.link->id(), {}}));
  b.front->relayed(envelopeText({RelayEnvelope::Kind::send, a.id, bob.link->id(), frame}));
  ASSERT_TRUE(runUntil([&] { return !bob.errors().empty(); }));
  EXPECT_EQ(bob.errors().size(), 1u);
  EXPECT_FALSE(bob.link->closedWith.has_value());

  // The owner forgets Bob's connection (as after its relay channel dropped): his next frame is
  // answered by the end of his connection, and he rejoins.
  a.front->relayed(envelopeText({RelayEnvelope::Kind::close, b.id, bob.link->id(), {}}));
  ASSERT_TRUE(runUntil([&] { return ann.last<online::RoomState>()->seats[1].connected == false; }))
      << "the owner did not drop Bob's seat";
  bob.say(online::StartGame{});
  ASSERT_TRUE(runUntil([&] { return bob.link->closedWith.has_value(); }));
  EXPECT_EQ(bob.link->closedWith, CloseReason::goingAway);
  reconnect(bob, b);
  ASSERT_TRUE(runUntil([&] { return bob.last<online::RoomState>() != nullptr; }));
  EXPECT_EQ(bob.last<online::RoomState>()->yourSeat, 1);
  EXPECT_TRUE(bob.last<online::RoomState>()->seats[1].connected);
}

TEST_F(ClusterFrontTest, QuickMatchSeatsPlayersOfEveryInstanceAtOneTable) {
  std::array<Instance*, 3> at{&startInstance(), &startInstance(), &startInstance()};
  std::vector<Player*> players;
  for (int i = 0; i < 3; ++i) {
    Player& player = connect(*at[i]);
    player.say(online::QuickMatch{"P" + std::to_string(i), 1, {}});
    awaitSeat(player);
    players.push_back(&player);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(players[i]->code, players[0]->code) << i;
    EXPECT_EQ(players[i]->seat, i);
  }
  // Other rules are another table.
  TableRules other;
  other.mustBeat = !other.mustBeat;
  Player& dee = connect(*at[1]);
  dee.say(online::QuickMatch{"Dee", 1, other});
  awaitSeat(dee);
  EXPECT_NE(dee.code, players[0]->code);
}

TEST_F(ClusterFrontTest, TheTablesOfAnInstanceThatDiedAreTakenOnAndItsPlayersRejoinThroughASurvivor) {
  Instance* a = &startInstance();
  Instance& b = startInstance();
  Player& ann = host(*a, "Ann");  // at the table's owner, which dies
  Player& bob = guest(b, ann, "Bob");  // relayed to the owner
  Player& cy = guest(b, ann, "Cy");
  ann.say(online::StartGame{});
  ASSERT_TRUE(runUntil([&] { return ann.answers + bob.answers + cy.answers >= 12; }));

  // Everyone holds still while someone is asked, so that the table stands where the record ends; the
  // relayed players have heard all that the owner's own player has.
  std::array<Player*, 3> players{&ann, &bob, &cy};
  for (Player* player : players) player->answering = false;
  ASSERT_TRUE(runUntil([&] {
    return (ann.asked || bob.asked || cy.asked) && ann.events() == bob.events() && ann.events() == cy.events();
  }));
  std::array<ClientView, 3> before;
  for (int i = 0; i < 3; ++i) before[i] = viewOf(players[i]->received);

  const std::string code = ann.code;
  kill(*a);
  a = nullptr;
  ann.at = nullptr;
  ASSERT_TRUE(runUntil([&] { return bob.link->closedWith && cy.link->closedWith; }))
      << "the connections relayed to the dead owner were not closed";
  EXPECT_EQ(bob.link->closedWith, CloseReason::goingAway);
  EXPECT_EQ(cy.link->closedWith, CloseReason::goingAway);

  // Ann's instance is gone: she comes back through the survivor, as do the others.
  for (Player* player : players) reconnect(*player, b);
  ASSERT_TRUE(runUntil([&] {
    for (Player* player : players) {
      if (player->last<online::ResyncEnd>() == nullptr) return false;
    }
    return true;
  })) << "the players were not brought back to their table";
  EXPECT_TRUE(b.lobby->hasTable(code));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(viewOf(players[i]->received), before[i]) << "seat " << i << " sees another table after its resync";
    EXPECT_EQ(players[i]->seat, i);
  }

  for (Player* player : players) player->answering = true;
  ASSERT_TRUE(runUntil([&] { return ann.finished() && bob.finished() && cy.finished(); }))
      << "the match did not go on to its end";
  for (Player* player : players) EXPECT_TRUE(player->errors().empty()) << player->errors().front().code;
}

TEST_F(ClusterFrontTest, AnInstanceEndsTheRelaysOfADeadOwnerAlsoWhenAnotherHasTakenOnItsTablesFirst) {
  Instance* a = &startInstance();
  Instance& b = startInstance();
  Instance& c = startInstance();
  Player& ann = host(*a, "Ann");
  Player& cy = guest(c, ann, "Cy");  // relayed to A

  // While C stands still, B takes A's table on and forgets A.
  kill(*a);
  ann.at = nullptr;
  ASSERT_TRUE(runUntil([&] { return b.lobby->hasTable(ann.code); }, &c));
  ASSERT_TRUE(untilNoneDead(b, &c)) << "B did not forget A";

  ASSERT_TRUE(runUntil([&] { return cy.link->closedWith.has_value(); })) << "C kept relaying to a dead instance";
  reconnect(cy, c);
  ASSERT_TRUE(runUntil([&] { return cy.last<online::RoomState>() != nullptr; }));
  EXPECT_EQ(cy.last<online::RoomState>()->yourSeat, 1);
}

TEST_F(ClusterFrontTest, AStalledOwnerLosesItsTableAndWhatItStillWritesIsRefused) {
  Instance& a = startInstance();
  Instance& b = startInstance();
  Player& ann = host(a, "Ann");
  ann.say(online::StartGame{});  // two computers with her
  ASSERT_TRUE(runUntil([&] { return ann.answers >= 3; }));
  ann.answering = false;
  ASSERT_TRUE(runUntil([&] { return ann.asked.has_value(); }));
  const int decided = decisionsIn(stored(b, ann.code).value());

  // A stops (no renewals) for longer than its lease: B takes the table on.
  ASSERT_TRUE(runUntil([&] { return b.lobby->hasTable(ann.code); }, &a)) << "the survivor did not claim the table";

  // A comes back and Ann's answer reaches it: its decision is refused, so A lets the table and her go.
  ann.answering = true;
  ASSERT_TRUE(runUntil([&] { return ann.link->closedWith.has_value(); })) << "the old owner kept the table";
  EXPECT_EQ(ann.link->closedWith, CloseReason::goingAway);
  EXPECT_FALSE(a.lobby->hasTable(ann.code));
  EXPECT_EQ(decisionsIn(stored(b, ann.code).value()), decided) << "the old owner's decision was written";

  // Through either instance, she rejoins the table where it is now and plays on.
  ann.answering = true;
  reconnect(ann, a);
  ASSERT_TRUE(runUntil([&] { return ann.finished(); })) << "the match did not go on at its new owner";
  EXPECT_TRUE(ann.errors().empty()) << ann.errors().front().code;
}

TEST_F(ClusterFrontTest, AfterARedisRestartTablesStayWithTheirOwnersAndRelayedPlayersRejoinThem) {
  Instance& a = startInstance();
  Instance& b = startInstance();
  Player& ann = host(a, "Ann");
  Player& bob = guest(b, ann, "Bob");
  ann.say(online::StartGame{});
  ASSERT_TRUE(runUntil([&] { return ann.answers + bob.answers >= 6; }));

  // Down for longer than a lease: when it is back, every lease has run out.
  redis_->stop();
  runUntil([] { return false; }, nullptr, kTestLeases.lease + 500ms);
  redis_->start();
  ASSERT_TRUE(runUntil([&] { return bob.link->closedWith.has_value(); }))
      << "the relayed connection was kept though frames of it may have been lost";
  reconnect(bob, b);
  ASSERT_TRUE(runUntil([&] { return bob.last<online::ResyncEnd>() != nullptr; })) << "Bob was not brought back";
  EXPECT_TRUE(a.lobby->hasTable(ann.code)) << "the table left its live owner";
  EXPECT_FALSE(b.lobby->hasTable(ann.code));
  ASSERT_TRUE(runUntil([&] { return ann.finished() && bob.finished(); })) << "the match did not go on to its end";
  EXPECT_FALSE(ann.link->closedWith.has_value());
  EXPECT_TRUE(ann.errors().empty()) << ann.errors().front().code;
  EXPECT_TRUE(bob.errors().empty()) << bob.errors().front().code;
}

TEST_F(ClusterFrontTest, TablesAskedForWhileRedisIsDownOpenOnceItIsBack) {
  Instance& a = startInstance();
  ASSERT_TRUE(runUntil([&] { return a.tables.codeReady(); }));
  redis_->stop();
  // More tables than the codes reserved before: the last ones wait for a code.
  constexpr int kTables = 10;
  std::vector<Player*> players;
  for (int i = 0; i < kTables; ++i) {
    players.push_back(&connect(a));
    players.back()->say(online::CreateRoom{"P" + std::to_string(i), 1, {}});
  }
  EXPECT_FALSE(runUntil([&] { return !players.back()->received.empty(); }, nullptr, 300ms))
      << "a table was answered while Redis was down";
  redis_->start();
  ASSERT_TRUE(runUntil([&] {
    return std::all_of(players.begin(), players.end(), [](const Player* p) { return !p->token.empty(); });
  })) << "not every table opened once Redis was back";
  std::set<std::string> codes;
  for (const Player* player : players) {
    EXPECT_TRUE(player->errors().empty()) << player->errors().front().code;
    codes.insert(player->code);
  }
  EXPECT_EQ(codes.size(), players.size());
}

}  // namespace
}  // namespace tamrik::server::cluster
