#include "server/cluster/cluster_front.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "online/protocol/codec.h"
#include "server/cluster/relay_envelope.h"
#include "server/lobby/secrets.h"

namespace tamrik::server::cluster {
namespace {

// The listener counts its connections up from 1; the connections relayed here from other instances
// count with this bit set, so that the lobby never sees one id twice.
constexpr ConnectionId kRelayedBit = ConnectionId{1} << 63;

// How long a connection's routing waits before it asks Redis again after an error reply.
constexpr Duration kFirstRetryPause{100};
constexpr Duration kLastRetryPause{1000};

// Where a connection's frames go: this instance's lobby, or the lobby of instance `owner`.
struct Route {
  std::string owner;  // empty: this instance
  bool local() const { return owner.empty(); }
  friend bool operator==(const Route&, const Route&) = default;
};

// What a client frame needs decided before it can go anywhere.
struct RoutingNeed {
  enum class Kind : std::uint8_t {
    follow,    // nothing: it follows the connection's route (also a frame the lobby will refuse)
    table,     // it names a table: it goes where that table is
    quick,     // quick match: to the owner of the oldest open table with these rules
    newTable,  // it opens a table here, once a code is ready for it
  };
  Kind kind = Kind::follow;
  std::string code;
  TableRules rules;
};

RoutingNeed routingNeedOf(std::string_view frame) {
  online::ClientMessage message;
  try {
    message = online::decodeClientMessage(frame);
  } catch (const std::exception&) {
    return {};  // the lobby on the route reads it again and counts it as a bad frame
  }
  using Kind = RoutingNeed::Kind;
  if (const auto* join = std::get_if<online::JoinRoom>(&message)) return {Kind::table, normaliseCode(join->code), {}};
  if (const auto* rejoin = std::get_if<online::Rejoin>(&message)) return {Kind::table, normaliseCode(rejoin->code), {}};
  if (const auto* quick = std::get_if<online::QuickMatch>(&message)) return {Kind::quick, {}, quick->rules};
  if (std::holds_alternative<online::CreateRoom>(message)) return {Kind::newTable, {}, {}};
  return {};
}

// How a relayed connection reaches back to the instance it came from.
class RelayOrigins {
 public:
  virtual ~RelayOrigins() = default;
  virtual void sendToOrigin(const std::string& origin, ConnectionId connection, std::string frame) = 0;
  // The origin closes the connection; the lobby hears that it is closed, as it does of its own.
  virtual void endAtOrigin(const std::string& origin, ConnectionId connection, CloseReason reason) = 0;
};

// A connection of another instance, as this instance's lobby holds it: what the lobby sends goes back
// to the origin over the relay.
class RelayedLink final : public ClientLink {
 public:
  RelayedLink(ConnectionId id, std::string origin, ConnectionId originId, std::string address,
              std::weak_ptr<RelayOrigins> origins)
      : id_(id), origin_(std::move(origin)), originId_(originId), address_(std::move(address)),
        origins_(std::move(origins)) {}

  ConnectionId id() const override { return id_; }
  const std::string& address() const override { return address_; }
  void send(std::string frame) override {
    if (closed_) return;
    if (auto origins = origins_.lock()) origins->sendToOrigin(origin_, originId_, std::move(frame));
  }
  void close(CloseReason reason) override {
    if (closed_.exchange(true)) return;
    if (auto origins = origins_.lock()) origins->endAtOrigin(origin_, originId_, reason);
  }
  // The origin closed it, or this instance let it go.
  void markClosed() { closed_ = true; }

 private:
  const ConnectionId id_;
  const std::string origin_;
  const ConnectionId originId_;
  const std::string address_;
  const std::weak_ptr<RelayOrigins> origins_;
  std::atomic<bool> closed_ = false;
};

}  // namespace

class ClusterFront::Core final : public RelayOrigins, public std::enable_shared_from_this<Core> {
 public:
  Core(EventLoop& loop, Lobby& lobby, ClusterStore& store, ClusterTableStore& tables, RedisClient& redis,
       LeaseTimes times)
      : loop_(loop), poster_(loop.poster()), lobby_(lobby), store_(store), tables_(tables), redis_(redis),
        times_(times), random_(std::random_device{}()) {}

  void start() {
    renewLease();
    scheduleRenewal();
    scheduleCheck();
    codeReady_ = tables_.onCodeReady([this] { releaseHeldForCode(); });
    commandStatus_ = redis_.onStatus([this](RedisStatus status) { commandStatusChanged(status); });
    subscriptionStatus_ =
        redis_.onSubscriptionStatus([this](RedisStatus status) { subscriptionStatusChanged(status); });
    subscribed_ = redis_.subscriptionStatus() == RedisStatus::connected;
  }

  void shutdown() {
    stopped_ = true;
    renewTimer_.cancel();
    checkTimer_.cancel();
  }

  // ---- Connections of this instance's listener

  void opened(std::shared_ptr<ClientLink> link) {
    const ConnectionId id = link->id();
    connections_[id].link = std::move(link);
  }

  void received(ConnectionId id, std::string frame) {
    const auto found = connections_.find(id);
    if (found == connections_.end() || found->second.closing) return;
    found->second.waiting.push_back(std::move(frame));
    pump(id);
  }

  void closed(ConnectionId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    leaveRoute(id, found->second);
    connections_.erase(found);
  }

  // ---- The relay channel

  void relayed(const std::string& message) {
    const std::optional<RelayEnvelope> envelope = envelopeFromText(message);
    if (!envelope) {
      log::warning("cluster: an unreadable relay message was dropped");
      return;
    }
    switch (envelope->kind) {
      case RelayEnvelope::Kind::open: relayOpened(*envelope); break;
      case RelayEnvelope::Kind::frame: relayFrame(*envelope); break;
      case RelayEnvelope::Kind::close: relayClosed(envelope->sender, envelope->connection); break;
      case RelayEnvelope::Kind::send:
      case RelayEnvelope::Kind::end: ownerSpoke(*envelope); break;
    }
  }

  void sendToOrigin(const std::string& origin, ConnectionId connection, std::string frame) override {
    publish(origin, {RelayEnvelope::Kind::send, store_.instance(), connection, std::move(frame)});
  }
  void endAtOrigin(const std::string& origin, ConnectionId connection, CloseReason reason) override {
    publish(origin, {RelayEnvelope::Kind::end, store_.instance(), connection, {}, reason});
    forgetRelayed(origin, connection);
  }

 private:
  using RelayedKey = std::pair<std::string, ConnectionId>;  // origin instance, connection id there

  struct Connection {
    std::shared_ptr<ClientLink> link;
    Route route;
    bool inLobby = false;  // this instance's lobby has it (it is opened there on its first frame)
    bool closing = false;  // closed by this front: what it still sends is dropped
    bool busy = false;     // its first waiting frame is being routed
    std::deque<std::string> waiting;
  };

  // ---- Routing each connection's frames, in order

  // Sends the connection's waiting frames on, until one needs a routing decision that takes a while.
  void pump(ConnectionId id) {
    for (;;) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) return;
      Connection& connection = found->second;
      if (connection.closing || connection.busy || connection.waiting.empty()) return;
      std::string frame = std::move(connection.waiting.front());
      connection.waiting.pop_front();
      RoutingNeed need = routingNeedOf(frame);
      switch (need.kind) {
        case RoutingNeed::Kind::follow: deliver(id, connection, std::move(frame)); break;
        case RoutingNeed::Kind::table:
          if (lobby_.hasTable(need.code)) {
            moveTo(id, connection, Route{}, std::move(frame));
          } else {
            connection.busy = true;
            routeToTable(weak_from_this(), id, std::move(need.code), std::move(frame)).detach();
          }
          break;
        case RoutingNeed::Kind::quick:
          connection.busy = true;
          routeToQuickTable(weak_from_this(), store_, id, std::move(need.rules), std::move(frame)).detach();
          break;
        case RoutingNeed::Kind::newTable: routed(id, Route{}, true, std::move(frame)); break;
      }
    }
  }

  // The coroutines here hold the front weakly and take the store by reference: the store outlives the
  // front, and they touch it only while the front lives.
  static Task<void> routeToTable(std::weak_ptr<Core> weak, ConnectionId id, std::string code, std::string frame) {
    Route route;
    try {
      Task<Route> finding = routeOf(weak, id, std::move(code));
      route = co_await std::move(finding);
    } catch (const std::exception& error) {
      // The frame goes to this lobby, which answers it as well as it can.
      if (!weak.expired()) log::warning(std::string("cluster: a table could not be looked up: ") + error.what());
    }
    if (auto core = weak.lock()) {
      core->routed(id, std::move(route), false, std::move(frame));
      core->pump(id);
    }
  }

  static Task<void> routeToQuickTable(std::weak_ptr<Core> weak, ClusterStore& store, ConnectionId id,
                                      TableRules rules, std::string frame) {
    std::optional<std::string> code;
    Route route;
    try {
      Task<std::optional<std::string>> finding = store.oldestQuick(std::move(rules));
      code = co_await std::move(finding);
      if (code) {
        Task<Route> taking = routeOf(weak, id, *code);
        route = co_await std::move(taking);
      }
    } catch (const std::exception& error) {
      if (!weak.expired()) log::warning(std::string("cluster: no quick-match table could be looked up: ") + error.what());
    }
    if (auto core = weak.lock()) {
      // No open table to seat at, here or elsewhere: this lobby opens one, which needs a code.
      const bool opensTable = route.local() && !(code && core->lobby_.hasTable(*code));
      core->routed(id, std::move(route), opensTable, std::move(frame));
      core->pump(id);
    }
  }

  // Where connection `id`'s frames for table `code` go. It claims nothing while Redis is down or just
  // back (see claimWait); while Redis answers with errors, it asks again after a pause. Meanwhile the
  // connection's frames wait.
  static Task<Route> routeOf(std::weak_ptr<Core> weak, ConnectionId id, std::string code) {
    Duration pause = kFirstRetryPause;
    for (;;) {
      for (auto core = weak.lock(); core && core->claimWait() > Duration{0}; core = weak.lock()) {
        Task<void> waiting = sleepFor(core->loop_, core->claimWait());
        core.reset();
        co_await std::move(waiting);
      }
      if (auto core = weak.lock(); !core || !core->connections_.contains(id)) co_return Route{};  // it went
      Task<std::optional<Route>> taking = takeOn(weak, code);
      std::optional<Route> route = co_await std::move(taking);
      if (route) co_return std::move(*route);
      auto core = weak.lock();
      if (!core) co_return Route{};
      Task<void> pausing = sleepFor(core->loop_, pause);
      core.reset();
      co_await std::move(pausing);
      pause = std::min(pause * 2, kLastRetryPause);
    }
  }

  // Where the table `code` is played: here (also when no table has this code: this lobby answers
  // that), or at its live owner; none when Redis could not tell. A table whose owner is gone is
  // claimed and taken on here.
  static Task<std::optional<Route>> takeOn(std::weak_ptr<Core> weak, std::string code) {
    ClusterStore* store = nullptr;
    if (auto core = weak.lock()) {
      if (core->lobby_.hasTable(code)) co_return Route{};
      store = &core->store_;
    } else {
      co_return Route{};
    }
    Task<Claim> claiming = store->claim(code);
    const Claim claim = co_await std::move(claiming);
    switch (claim.outcome) {
      case ClaimOutcome::ownedElsewhere: co_return Route{claim.owner};
      case ClaimOutcome::noTable: co_return Route{};
      case ClaimOutcome::unavailable: co_return std::nullopt;
      case ClaimOutcome::mine:
      case ClaimOutcome::claimed: break;
    }
    if (weak.expired()) co_return Route{};
    // Not in the lobby yet (another connection's claim may be loading it too).
    Task<std::optional<StoredTable>> loading = store->load(code);
    std::optional<StoredTable> table = co_await std::move(loading);
    auto core = weak.lock();
    if (core && table && !core->lobby_.hasTable(code)) {
      log::info("cluster: table " + code + " taken on from its record");
      core->lobby_.adopt(std::move(*table));
    }
    co_return Route{};
  }

  // The routing decision for the frame at the head of the connection's queue has been made.
  void routed(ConnectionId id, Route route, bool opensTable, std::string frame) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    connection.busy = false;
    if (connection.closing) return;
    if (!route.local() || !opensTable) {
      moveTo(id, connection, std::move(route), std::move(frame));
      return;
    }
    // It waits while no code is ready (Redis cannot be asked for one now), and behind a table still
    // opening: the lobby takes its code only when it handles the frame.
    connection.busy = true;
    connection.waiting.push_front(std::move(frame));
    heldForCode_.push_back(id);
    releaseHeldForCode();
  }

  // Lets the oldest frame held for a code go to the lobby, when a code is ready and no other table is
  // opening; the next one goes once the lobby has handled it.
  void releaseHeldForCode() {
    while (!heldForCode_.empty() && !opening_ && tables_.codeReady()) {
      const ConnectionId id = heldForCode_.front();
      heldForCode_.pop_front();
      const auto found = connections_.find(id);
      if (found == connections_.end() || found->second.closing) continue;
      Connection& connection = found->second;
      connection.busy = false;
      std::string frame = std::move(connection.waiting.front());
      connection.waiting.pop_front();
      moveTo(id, connection, Route{}, std::move(frame));
      opening_ = true;
      // Behind the lobby's handling of the frame: a poster's callbacks keep their order.
      poster_.post([weak = weak_from_this()] {
        if (auto core = weak.lock()) {
          core->opening_ = false;
          core->releaseHeldForCode();
        }
      });
      pump(id);
    }
  }

  void moveTo(ConnectionId id, Connection& connection, Route route, std::string frame) {
    if (route != connection.route) {
      leaveRoute(id, connection);
      connection.route = std::move(route);
      if (!connection.route.local()) {
        publish(connection.route.owner,
                {RelayEnvelope::Kind::open, store_.instance(), id, connection.link->address()});
      }
    }
    deliver(id, connection, std::move(frame));
  }

  // The connection stops going where it went: this lobby drops it (its seat is kept), or its owner does.
  void leaveRoute(ConnectionId id, Connection& connection) {
    if (!connection.route.local()) {
      publish(connection.route.owner, {RelayEnvelope::Kind::close, store_.instance(), id, {}});
    } else if (connection.inLobby) {
      lobby_.closed(id);
      connection.inLobby = false;
    }
  }

  void deliver(ConnectionId id, Connection& connection, std::string frame) {
    if (!connection.route.local()) {
      publish(connection.route.owner, {RelayEnvelope::Kind::frame, store_.instance(), id, std::move(frame)});
      return;
    }
    if (!connection.inLobby) {
      lobby_.opened(connection.link);
      connection.inLobby = true;
    }
    lobby_.received(id, std::move(frame));
  }

  void closeConnection(Connection& connection, CloseReason reason) {
    connection.closing = true;
    connection.waiting.clear();
    connection.link->close(reason);
  }

  // ---- The relayed connections this instance's lobby serves for other instances

  void relayOpened(const RelayEnvelope& envelope) {
    RelayedKey key{envelope.sender, envelope.connection};
    if (relayed_.contains(key)) return;
    auto link = std::make_shared<RelayedLink>(kRelayedBit | nextRelayed_++, envelope.sender, envelope.connection,
                                              envelope.body, weak_from_this());
    relayed_.emplace(std::move(key), link);
    lobby_.opened(std::move(link));
  }

  void relayFrame(const RelayEnvelope& envelope) {
    const auto found = relayed_.find(RelayedKey{envelope.sender, envelope.connection});
    if (found == relayed_.end()) {
      // This instance does not know the connection (it dropped its relayed links, or its opening was
      // lost): its client reconnects, and its rejoin is routed afresh.
      publish(envelope.sender,
              {RelayEnvelope::Kind::end, store_.instance(), envelope.connection, {}, CloseReason::goingAway});
      return;
    }
    lobby_.received(found->second->id(), envelope.body);
  }

  void relayClosed(const std::string& origin, ConnectionId connection) {
    const auto found = relayed_.find(RelayedKey{origin, connection});
    if (found == relayed_.end()) return;
    found->second->markClosed();
    forgetRelayed(origin, connection);
  }

  void forgetRelayed(const std::string& origin, ConnectionId connection) {
    const auto found = relayed_.find(RelayedKey{origin, connection});
    if (found == relayed_.end()) return;
    lobby_.closed(found->second->id());
    relayed_.erase(found);
  }

  // At the origin: a frame for the client, or its end, from the instance the client's frames go to.
  // Anything from another instance (an old owner that stalled, and lost the table) is dropped.
  void ownerSpoke(const RelayEnvelope& envelope) {
    const auto found = connections_.find(envelope.connection);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    if (connection.closing || connection.route.owner != envelope.sender) return;
    if (envelope.kind == RelayEnvelope::Kind::send) {
      connection.link->send(envelope.body);
    } else {
      closeConnection(connection, envelope.reason);
    }
  }

  // Every connection relayed to or from `instance` (all, when it is empty) is ended: frames of theirs
  // may be lost, so their clients reconnect and rejoin where the table is now.
  void cutRelaysOf(const std::string& instance) {
    for (auto& [id, connection] : connections_) {
      if (!connection.closing && !connection.route.local() && (instance.empty() || connection.route.owner == instance)) {
        closeConnection(connection, CloseReason::goingAway);
      }
    }
    std::vector<RelayedKey> gone;
    for (const auto& [key, link] : relayed_) {
      if (instance.empty() || key.first == instance) gone.push_back(key);
    }
    for (const RelayedKey& key : gone) relayClosed(key.first, key.second);
  }

  void publish(const std::string& instance, const RelayEnvelope& envelope) {
    store_.publish(instance, envelopeText(envelope));
  }

  // ---- Leases and claims

  void scheduleRenewal() {
    renewTimer_ = loop_.startTimer(times_.renewEvery, [this] {
      renewLease();
      scheduleRenewal();
    });
  }

  void renewLease() {
    if (renewing_) return;  // the last renewal is still waiting for Redis
    renewing_ = true;
    renew(weak_from_this(), store_, times_.lease).detach();
  }

  static Task<void> renew(std::weak_ptr<Core> weak, ClusterStore& store, Duration lease) {
    try {
      Task<bool> renewing = store.renewLease(lease);
      co_await std::move(renewing);
    } catch (const std::exception& error) {
      if (!weak.expired()) log::warning(std::string("cluster: the lease was not renewed: ") + error.what());
    }
    if (auto core = weak.lock()) core->renewing_ = false;
  }

  void scheduleCheck() {
    checkTimer_ = loop_.startTimer(times_.checkEvery, [this] {
      if (!checking_ && claimWait() == Duration{0}) {
        checking_ = true;
        checkLeases(weak_from_this(), store_).detach();
      }
      scheduleCheck();
    });
  }

  // How long claims must wait: while Redis is down (a claim sent now would run the moment it is back),
  // and after it came back until the other instances have renewed their leases: after a restart of
  // Redis every lease looks expired, yet their tables go on playing where they are.
  Duration claimWait() const {
    if (redisDown_) return kFirstRetryPause;
    return std::max(claimsFrom_ - loop_.now(), Duration{0});
  }
  // Whether claims may go on that began before outage number `outages`.
  bool mayClaim(std::uint64_t outages) const {
    return !stopped_ && outages == outages_ && claimWait() == Duration{0};
  }

  static Task<void> checkLeases(std::weak_ptr<Core> weak, ClusterStore& store) {
    try {
      Task<void> cutting = cutRelaysOfTheDead(weak, store);
      co_await std::move(cutting);
      Task<void> checking = takeOnTablesOfTheDead(weak, store);
      co_await std::move(checking);
    } catch (const std::exception& error) {
      if (weak.expired()) co_return;  // the instance is stopping
      log::warning(std::string("cluster: the leases were not checked: ") + error.what());
    }
    if (auto core = weak.lock()) core->checking_ = false;
  }

  // The instances this one relays connections to or from, each once.
  std::set<std::string> relayPeers() const {
    std::set<std::string> peers;
    for (const auto& [id, connection] : connections_) {
      if (!connection.route.local() && !connection.closing) peers.insert(connection.route.owner);
    }
    for (const auto& [key, link] : relayed_) peers.insert(key.first);
    return peers;
  }

  // Ends the relayed connections of every peer whose lease has run out. Each instance asks for its own
  // peers: the list of the dead forgets an instance as soon as one survivor has taken on its tables.
  static Task<void> cutRelaysOfTheDead(std::weak_ptr<Core> weak, ClusterStore& store) {
    const std::uint64_t outages = weak.lock()->outages_;
    const std::set<std::string> peers = weak.lock()->relayPeers();
    for (const std::string& peer : peers) {
      Task<bool> asking = store.alive(peer);
      const bool alive = co_await std::move(asking);
      const auto core = weak.lock();
      if (!core || !core->mayClaim(outages)) co_return;
      if (!alive) core->cutRelaysOf(peer);
    }
  }

  // Takes on the tables of every instance whose lease has run out, in a random order, so that the
  // instances that remain share them. It gives up when Redis went down meanwhile: what it read may
  // tell of leases that the others have not renewed yet.
  static Task<void> takeOnTablesOfTheDead(std::weak_ptr<Core> weak, ClusterStore& store) {
    const std::uint64_t outages = weak.lock()->outages_;
    const auto mayGoOn = [&] {
      const auto core = weak.lock();
      return core && core->mayClaim(outages);
    };
    Task<std::vector<std::string>> asking = store.deadInstances();
    const std::vector<std::string> dead = co_await std::move(asking);
    for (const std::string& instance : dead) {
      if (!mayGoOn()) co_return;
      Task<std::vector<std::string>> listing = store.tablesOf(instance);
      std::vector<std::string> codes = co_await std::move(listing);
      if (!mayGoOn()) co_return;
      std::shuffle(codes.begin(), codes.end(), weak.lock()->random_);
      for (std::string& code : codes) {
        if (!mayGoOn()) co_return;
        Task<std::optional<Route>> taking = takeOn(weak, std::move(code));
        co_await std::move(taking);  // a table Redis could not tell about is tried at the next check
      }
      if (!mayGoOn()) co_return;
      Task<void> forgetting = store.forgetIfEmpty(instance);
      co_await std::move(forgetting);
    }
  }

  void commandStatusChanged(RedisStatus status) {
    if (status != RedisStatus::connected) {
      if (!redisDown_) ++outages_;
      redisDown_ = true;
      return;
    }
    tables_.refill();
    if (redisDown_) {
      claimsFrom_ = loop_.now() + times_.settleAfterReconnect;
      redisDown_ = false;
    }
  }

  void subscriptionStatusChanged(RedisStatus status) {
    const bool subscribed = status == RedisStatus::connected;
    if (subscribed_ && !subscribed) {
      log::warning("cluster: the relay channel dropped; relayed connections are closed");
      cutRelaysOf({});
    }
    subscribed_ = subscribed;
  }

  EventLoop& loop_;
  const LoopPoster poster_;  // the lobby's calls go through the loop's posters too
  Lobby& lobby_;
  ClusterStore& store_;
  ClusterTableStore& tables_;
  RedisClient& redis_;
  const LeaseTimes times_;
  std::mt19937_64 random_;

  std::unordered_map<ConnectionId, Connection> connections_;
  std::deque<ConnectionId> heldForCode_;  // connections whose first waiting frame opens a table
  bool opening_ = false;  // a frame that opens a table went to the lobby, which has not handled it yet
  std::map<RelayedKey, std::shared_ptr<RelayedLink>> relayed_;
  ConnectionId nextRelayed_ = 1;

  Timer renewTimer_;
  Timer checkTimer_;
  bool renewing_ = false;
  bool checking_ = false;
  bool stopped_ = false;
  bool redisDown_ = false;
  std::uint64_t outages_ = 0;  // times Redis was lost
  bool subscribed_ = false;
  Duration claimsFrom_{0};
  Subscription codeReady_;
  Subscription commandStatus_;
  Subscription subscriptionStatus_;
};

ClusterFront::ClusterFront(EventLoop& loop, Lobby& lobby, ClusterStore& store, ClusterTableStore& tables,
                           RedisClient& redis, LeaseTimes times)
    : core_(std::make_shared<Core>(loop, lobby, store, tables, redis, times)), poster_(loop.poster()) {
  core_->start();
}

ClusterFront::~ClusterFront() = default;

void ClusterFront::opened(std::shared_ptr<ClientLink> link) {
  poster_.post([weak = std::weak_ptr<Core>(core_), link = std::move(link)]() mutable {
    if (auto core = weak.lock())
      log::runCatching("a connection could not be opened", [&] { core->opened(std::move(link)); });
  });
}

void ClusterFront::received(ConnectionId id, std::string frame) {
  poster_.post([weak = std::weak_ptr<Core>(core_), id, frame = std::move(frame)]() mutable {
    if (auto core = weak.lock())
      log::runCatching("a frame could not be routed", [&] { core->received(id, std::move(frame)); });
  });
}

void ClusterFront::closed(ConnectionId id) {
  poster_.post([weak = std::weak_ptr<Core>(core_), id] {
    if (auto core = weak.lock())
      log::runCatching("a closed connection could not be handled", [&] { core->closed(id); });
  });
}

void ClusterFront::relayed(std::string message) {
  log::runCatching("a relay message could not be handled", [&] { core_->relayed(message); });
}

void ClusterFront::shutdown() { core_->shutdown(); }

}  // namespace tamrik::server::cluster
