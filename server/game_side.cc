#include "server/game_side.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "base/asset_paths.h"
#include "base/log.h"
#include "base/stop.h"
#include "players/neural_seat.h"
#include "server/cluster/cluster_front.h"
#include "server/cluster/cluster_store.h"
#include "server/cluster/cluster_table_store.h"
#include "server/cluster/redis_client.h"
#include "server/lobby/lobby.h"
#include "server/lobby/match_at_table.h"

namespace tamrik::server {
namespace {

// Cluster mode: this instance's connection to the shared Redis and the tables kept there. Its
// `lost` tells the lobby of a table that another instance has taken.
struct ClusterShare {
  ClusterShare(EventLoop& loop, const cluster::RedisAddress& address, std::string id,
               std::function<void(std::string message)> relayed, std::function<void(const std::string& code)> lost)
      : redis(loop, address, "tamrik-" + id, cluster::ClusterStore::channelOf(id), std::move(relayed)),
        store(redis, std::move(id)),
        tables(loop, store, std::move(lost)) {}

  cluster::RedisClient redis;
  cluster::ClusterStore store;
  cluster::ClusterTableStore tables;
};

// The lobby behind the network, and the Master search pool its tables share. The pool is started on
// the game loop once it runs; a table dealt in the moment before the models are read plays its Master
// seats as Hard, as every table does when the models cannot be used. In cluster mode the lobby keeps
// its tables in Redis, and the cluster's front routes the connections to it or to another instance.
class GameSide final : public ConnectionHandler {
 public:
  GameSide(const ServerOptions& options, EventLoop& loop, Metrics& metrics)
      : masters_(std::make_shared<NeuralSeatFactory>()),
        cluster_(shareOf(options, loop)),
        lobby_(loop, metrics, launcher(loop, masters_, timesOf(options)), limitsOf(options),
               storageOf(loop, masters_, timesOf(options))) {
    if (cluster_) {
      front_.emplace(loop, lobby_, cluster_->store, cluster_->tables, cluster_->redis);
      handler_ = &*front_;
    }
    const std::string models =
        options.modelsDirectory.empty() ? assetPath("assets/models").string() : options.modelsDirectory;
    loop.post([this, &loop, models, threads = options.searchThreads, gone = gone_.get_token()] {
      if (!gone.stop_requested()) startPool(loop, models, threads, gone).detach();
    });
  }

  // On the game loop's thread, after it has stopped: the pool's threads are joined before the tables go.
  ~GameSide() override {
    gone_.request_stop();
    if (front_) front_->shutdown();
    if (pool_) pool_->dispose();
  }

  void opened(std::shared_ptr<ClientLink> link) override { handler_->opened(std::move(link)); }
  void received(ConnectionId id, std::string frame) override { handler_->received(id, std::move(frame)); }
  void closed(ConnectionId id) override { handler_->closed(id); }

 private:
  std::unique_ptr<ClusterShare> shareOf(const ServerOptions& options, EventLoop& loop) {
    if (options.redisUrl.empty()) return nullptr;
    const cluster::RedisAddress address = cluster::parseRedisUrl(options.redisUrl);
    std::string id = cluster::newInstanceId();
    log::info("cluster: instance " + id + ", Redis " + address.forLog());
    return std::make_unique<ClusterShare>(
        loop, address, std::move(id),
        [this](std::string message) {
          if (front_) front_->relayed(std::move(message));
        },
        [this](const std::string& code) { lobby_.tableLost(code); });
  }

  LobbyStorage storageOf(EventLoop& loop, std::shared_ptr<NeuralSeatFactory> masters, MatchTimes times) {
    if (!cluster_) return {};
    return {&cluster_->tables, rebuilder(loop, std::move(masters), times)};
  }

  static MatchTimes timesOf(const ServerOptions& options) {
    MatchTimes times;
    times.graceAfterDrop = std::chrono::seconds(options.graceSeconds);
    times.answerLimit = std::chrono::seconds(options.answerSeconds);
    // A table is stuck only when no limit of a seat can explain the wait any more.
    times.stuckLimit = std::max<Duration>(times.stuckLimit, times.answerLimit + times.graceAfterDrop +
                                                                std::chrono::minutes(1));
    return times;
  }

  static LobbyLimits limitsOf(const ServerOptions& options) {
    LobbyLimits limits;
    limits.maxTables = static_cast<std::size_t>(options.maxTables);
    return limits;
  }

  // Each match takes the Master seats that are available when it is dealt.
  static MatchLauncher launcher(EventLoop& loop, std::shared_ptr<NeuralSeatFactory> masters, MatchTimes times) {
    return [&loop, masters = std::move(masters), times](MatchSetup setup, SeatSender send,
                                                        std::function<void(MatchEnd)> ended, DecisionJournal* journal) {
      return tableMatchLauncher(loop, *masters, times)(std::move(setup), std::move(send), std::move(ended), journal);
    };
  }

  // A match taken on from another instance takes the Master seats available then, as a new one does.
  static MatchRebuilder rebuilder(EventLoop& loop, std::shared_ptr<NeuralSeatFactory> masters, MatchTimes times) {
    return [&loop, masters = std::move(masters), times](const TableRecord& record, std::string label, SeatSender send,
                                                        std::function<void(MatchEnd)> ended, DecisionJournal* journal) {
      return tableMatchRebuilder(loop, *masters, times)(record, std::move(label), std::move(send), std::move(ended),
                                                        journal);
    };
  }

  Task<void> startPool(EventLoop& loop, std::string models, int threads, StopToken gone) {
    Task<std::shared_ptr<players::NeuralWorker>> starting = players::startSearchPool(loop, models, threads);
    std::shared_ptr<players::NeuralWorker> pool = co_await std::move(starting);
    // No pool: it has said why, once. A server stopped meanwhile disposes of it here.
    if (!pool || gone.stop_requested()) co_return;
    pool_ = pool;
    *masters_ = players::poolSeatFactory(std::move(pool));
    log::info("Master seats search on " + std::to_string(threads) + " thread" + (threads == 1 ? "" : "s"));
  }

  StopSource gone_;
  std::shared_ptr<NeuralSeatFactory> masters_;
  std::shared_ptr<players::NeuralWorker> pool_;
  std::unique_ptr<ClusterShare> cluster_;  // none standalone
  Lobby lobby_;
  std::optional<cluster::ClusterFront> front_;
  ConnectionHandler* handler_ = &lobby_;  // the lobby, or the front in cluster mode
};

}  // namespace

std::unique_ptr<ConnectionHandler> makeGameSide(const ServerOptions& options, EventLoop& loop, Metrics& metrics) {
  return std::make_unique<GameSide>(options, loop, metrics);
}

}  // namespace tamrik::server
