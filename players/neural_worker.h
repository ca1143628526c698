// NeuralWorker: the Master's card-play search on a thread of its own ("tamrik-neural"), so that the
// 200-600 ms search never blocks drawing.
//
// The handle sends each request by value to the worker thread (a SerialExecutor), which answers one at
// a time, in order, with a card number, or -1 when its search fails; the answer comes back by a post
// to the loop. The worker parses its own ModelSet from the same bytes as the main side, because nets
// hold scratch buffers; the two sides share nothing else.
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
#include "base/serial_executor.h"
#include "base/stop.h"
#include "core/match_events.h"
#include "players/master_search.h"
#include "players/nn/model_set.h"

namespace tamrik::players {

// What a neural seat asks the worker: the play request with the seat's remembered state.
struct WorkerRequest {
  PlayRequest request;  // the worker reads seat, hand, legal, trick, completed, soloist, points and marks
  bool widowTaken = false;  // carried, not used by the search
  CardList discards;        // the seat's put-back cards this round, empty unless it is the soloist
  int budgetMs = 400;
};

// The worker's answer to one request: the card the play search chooses, or -1 when the request is
// unsound or the search fails. The search runs under the request's rules (the handle sends the
// defaults), with at most 32 worlds in the request's budget and a generator seeded with
// seat × 7919 + cards in hand, so the same position from the same seat always draws the same numbers.
// A stop requested through `stop` ends the search before its next world. Unsound: a seat, leader or
// soloist outside 0-2, no legal card, a current trick of more than two cards, a completed trick
// without cards, a trick whose plays do not go round from its leader, points outside 0-120.
int answerWorkerRequest(MasterSearch& search, const WorkerRequest& request, StopToken stop);

// The bytes of the three model files.
struct ModelFiles {
  ModelBytes play;
  ModelBytes world;
  ModelBytes hand;
};

// The worker thread's answer to one request (see answerWorkerRequest), called on that thread only,
// one request at a time. `stop` is requested when the handle is disposed.
using WorkerAnswer = std::function<int(const WorkerRequest& request, StopToken stop)>;
// Makes the worker's answer from its own copy of the model files, on the worker thread. Empty when the
// worker cannot answer (its models do not parse): every request then runs into the time limit.
using WorkerFactory = std::function<WorkerAnswer(const ModelFiles& files)>;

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

  // Loads the three assets in the order play, world, hand, builds the main side's ModelSet, starts the
  // worker thread, has it make its answer with `factory`, and yields the handle once the worker has
  // said so by a post to `loop` (also when it could not make one). Yields nothing, without a message,
  // when an asset is missing, a model is malformed or anything else fails. Never fails.
  // REQUIRES: `loop` outlives the handle.
  static Task<std::shared_ptr<NeuralWorker>> start(EventLoop& loop, ModelLoader load,
                                                   WorkerFactory factory = masterWorker);

  NeuralWorker(const NeuralWorker&) = delete;
  NeuralWorker& operator=(const NeuralWorker&) = delete;
  // Disposes.
  ~NeuralWorker();

  // The main side's parsed models, for the seats' own evaluations on this thread.
  ModelSet& models() noexcept { return models_; }
  bool isRunning() const noexcept { return ready_ && !stop_.stop_requested(); }

  // Sends a copy of `request` and yields the worker's answer: a card number, or -1 when the worker
  // failed on it. The copy carries the default rules, under which the Master always simulates (its
  // legal cards are the real table's), and not the other hands, which a seat does not know. Fails with TimeoutError "the
  // neural worker did not answer" after 5 seconds on the loop's clock (a later answer is ignored), with
  // StateError "the neural worker is not running" at once when the handle is not ready or disposed,
  // and with StateError "the neural worker was disposed" when disposed while waiting.
  Task<int> chooseCard(WorkerRequest request);

  // Stops the search under way (it ends before its next world), drops the requests still queued, joins
  // the worker thread and fails every pending request. Idempotent.
  void dispose();

 private:
  struct Pending {
    Promise<int> answer;
    Timer limit;
  };
  // The worker thread's own state: reached from its jobs only, and gone after the thread is joined.
  struct WorkerSide {
    WorkerAnswer answer;
  };

  NeuralWorker(EventLoop& loop, ModelSet models);

  // On the loop's thread, from the worker's posts.
  void announced();
  void answered(std::int64_t id, int value);
  void expire(std::int64_t id);

  EventLoop& loop_;
  const LoopPoster poster_;  // how the worker's jobs answer
  ModelSet models_;
  // Requested by dispose, on the loop's thread: the worker's search ends, and the worker's posts that
  // are still on their way find it and touch nothing.
  StopSource stop_;
  bool ready_ = false;
  Promise<void> announcement_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t nextId_ = 0;
  WorkerSide side_;
  SerialExecutor executor_{"tamrik-neural"};  // last: joined before the rest goes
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
