#include "server/game_side.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/asset_paths.h"
#include "base/log.h"
#include "base/stop.h"
#include "players/neural_seat.h"
#include "server/lobby/lobby.h"
#include "server/lobby/match_at_table.h"

namespace tamrik::server {
namespace {

// The lobby behind the network, and the Master search pool its tables share. The pool is started on
// the game loop once it runs; a table dealt in the moment before the models are read plays its Master
// seats as Hard, as every table does when the models cannot be used.
class GameSide final : public ConnectionHandler {
 public:
  GameSide(const ServerOptions& options, EventLoop& loop, Metrics& metrics)
      : masters_(std::make_shared<NeuralSeatFactory>()),
        lobby_(loop, metrics, launcher(loop, masters_, timesOf(options)), limitsOf(options)) {
    const std::string models =
        options.modelsDirectory.empty() ? assetPath("assets/models").string() : options.modelsDirectory;
    loop.post([this, &loop, models, threads = options.searchThreads, gone = gone_.get_token()] {
      if (!gone.stop_requested()) startPool(loop, models, threads, gone).detach();
    });
  }

  // On the game loop's thread, after it has stopped: the pool's threads are joined before the tables go.
  ~GameSide() override {
    gone_.request_stop();
    if (pool_) pool_->dispose();
  }

  void opened(std::shared_ptr<ClientLink> link) override { lobby_.opened(std::move(link)); }
  void received(ConnectionId id, std::string frame) override { lobby_.received(id, std::move(frame)); }
  void closed(ConnectionId id) override { lobby_.closed(id); }

 private:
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
  Lobby lobby_;
};

}  // namespace

std::unique_ptr<ConnectionHandler> makeGameSide(const ServerOptions& options, EventLoop& loop, Metrics& metrics) {
  return std::make_unique<GameSide>(options, loop, metrics);
}

}  // namespace tamrik::server
