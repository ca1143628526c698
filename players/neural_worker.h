// NeuralWorker: the Master's card-play searches on threads of their own (a SearchPool), so that the
// 200-600 ms search never blocks drawing or another table's frames.
//
// The handle sends each request by value to its pool, whose first free thread answers it with a card
// number, or -1 when its search fails; the answer comes back by a post to the loop. The pool's threads
// parse their own ModelSets from the same bytes as the main side, because nets hold scratch buffers;
// the sides share nothing else. The app's handle has one thread ("tamrik-neural"), which answers its
// requests one at a time, in order; the server's has one pool for all its tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/event_loop.h"
#include "base/promise.h"
#include "base/stop.h"
#include "core/match_events.h"
#include "players/master_search.h"
#include "players/nn/model_set.h"
#include "players/search_pool.h"

namespace tamrik::players {

// The worker's answer to one request: the card the play search chooses, or -1 when the request is
// unsound or the search fails. The search runs under the request's rules (the handle sends the
// defaults), with at most 32 worlds in the request's budget and a generator seeded with
// seat × 7919 + cards in hand, so the same position from the same seat always draws the same numbers.
// A stop requested through `stop` ends the search before its next world. Unsound: a seat, leader or
// soloist outside 0-2, no legal card, a current trick of more than two cards, a completed trick
// without cards, a trick whose plays do not go round from its leader, points outside 0-120.
int answerWorkerRequest(MasterSearch& search, const WorkerRequest& request, StopToken stop);

// The Master's worker: its own ModelSet and MasterSearch, and answerWorkerRequest.
WorkerAnswer masterWorker(const ModelFiles& files);

// The main side's handle. Used on the event loop's thread only.
class NeuralWorker {
 public:
  // Reads one model asset: its bytes, or nothing when the asset store cannot find or read it. Any
  // other failure may be thrown.
  using ModelLoader = std::function<std::optional<ModelBytes>(const std::string& assetPath)>;

  static constexpr std::array<const char*, 3> kModelAssets{
      "assets/models/play.bin", "assets/models/world.bin", "assets/models/hand.bin"};
  static constexpr Duration kAnswerLimit{5000};

  // The app's pool: one thread, as the app's two Master seats never ask at once.
  static SearchPool::Shape appPool() noexcept;

  // A started handle, or nothing and why.
  struct Launch {
    std::shared_ptr<NeuralWorker> worker;
    std::string failure;  // empty when there is a worker
  };

  // Loads the three assets in the order play, world, hand, builds the main side's ModelSet, starts a
  // pool of `shape`, has each of its threads make its answer with `factory`, and yields the handle once
  // the pool has said so by a post to `loop` (also when no thread could make one; see searchThreads).
  // Yields no handle, and the reason, when an asset is missing, a model is malformed or anything else
  // fails. Never fails. REQUIRES: `loop` outlives the handle.
  static Task<Launch> launch(EventLoop& loop, ModelLoader load, SearchPool::Shape shape,
                             WorkerFactory factory = masterWorker);
  // launch() with the app's pool, without the reason.
  static Task<std::shared_ptr<NeuralWorker>> start(EventLoop& loop, ModelLoader load,
                                                   WorkerFactory factory = masterWorker);

  NeuralWorker(const NeuralWorker&) = delete;
  NeuralWorker& operator=(const NeuralWorker&) = delete;
  // Disposes.
  ~NeuralWorker();

  // The main side's parsed models, for the seats' own evaluations on this thread.
  ModelSet& models() noexcept { return models_; }
  bool isRunning() const noexcept { return ready_ && !stop_.stop_requested(); }
  // The pool's threads that made their answer; 0 leaves every request to its time limit.
  int searchThreads() const noexcept { return searchThreads_; }

  // How a request waits.
  struct Wait {
    Duration limit = kAnswerLimit;
    // Requested (on any thread) when the asker no longer wants the answer: the pool drops the request
    // or stops its search, and a request still waiting fails with StopSignal by a post to the loop.
    StopToken withdrawn;
  };

  // Sends a copy of `request` and yields the pool's answer: a card number, or -1 when the search
  // failed on it. The copy carries the default rules, under which the Master always simulates (its
  // legal cards are the real table's), and not the other hands, which a seat does not know. Fails with
  // TimeoutError "the neural worker did not answer" after `wait.limit` on the loop's clock (a later
  // answer is ignored), with StateError "the neural worker is not running" at once when the handle is
  // not ready or disposed, with StateError "the neural worker is busy" at once when the pool's queue is
  // full, with StopSignal when withdrawn, and with StateError "the neural worker was disposed" when
  // disposed while waiting.
  Task<int> chooseCard(WorkerRequest request, Wait wait);
  // With the default wait: the 5-second limit, never withdrawn.
  Task<int> chooseCard(WorkerRequest request);

  // Stops the searches under way (each ends before its next world), drops the requests still queued,
  // joins the pool's threads and fails every pending request. Idempotent.
  void dispose();

 private:
  struct Pending {
    Promise<int> answer;
    Timer limit;
    std::optional<std::stop_callback<std::function<void()>>> onWithdrawn;
  };

  NeuralWorker(EventLoop& loop, ModelSet models);

  // On the loop's thread, from the pool's posts.
  void announced(int searchThreads);
  void answered(std::int64_t id, int value);
  // Ends a pending request with `error`, unless it has ended already.
  void fail(std::int64_t id, std::exception_ptr error);

  EventLoop& loop_;
  const LoopPoster poster_;  // how the pool's threads answer
  ModelSet models_;
  // Requested by dispose, on the loop's thread: the posts that are still on their way find it and
  // touch nothing.
  StopSource stop_;
  bool ready_ = false;
  int searchThreads_ = 0;
  Promise<void> announcement_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t nextId_ = 0;
  std::unique_ptr<SearchPool> pool_;  // last: joined before the rest goes
};

// The largest model file that modelFilesIn reads: about a thousand times the shipped ones, and small
// enough that a link to /dev/zero or a runaway file cannot fill memory.
inline constexpr std::size_t kMaxModelFileBytes = std::size_t{64} << 20;

// A loader of model assets from a folder on disk: "assets/models/play.bin" is read as DIR/play.bin.
// Yields nothing for a file that cannot be opened or read, that is not a regular file (a folder, a
// FIFO, a device; a link counts as what it points to) or that holds more than kMaxModelFileBytes.
// Never waits for a FIFO's writer.
NeuralWorker::ModelLoader modelFilesIn(std::string directory);

}  // namespace tamrik::players
