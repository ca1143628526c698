// NeuralWorker: the Master's card-play search on a thread of its own ("tamrik-neural"), so that the
// 200-600 ms search never blocks drawing.
//
// The two sides share nothing but two message queues of copied values. The main side sends
// [id, request map] to the worker's queue; the worker answers [id, card number], or [id, -1] when it
// cannot decode or search the request. The worker parses its own ModelSet from the same bytes as the
// main side, because nets hold scratch buffers.
//
// Request map, keys in this order: seat, hand, legal, trick, leader, completed (one list per finished
// trick: the leader, then the cards in play order), soloist, points, marks, widowTaken, discarded,
// budgetMs. Cards are card numbers 1-24.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/promise.h"
#include "core/match_events.h"
#include "players/master_search.h"
#include "players/message_queue.h"
#include "players/nn/model_set.h"

namespace tamrik::players {

// What a neural seat asks the worker: the play request with the seat's remembered state.
struct WorkerRequest {
  PlayRequest request;  // the worker reads seat, hand, legal, trick, completed, soloist, points and marks
  bool widowTaken = false;  // carried, not used by the search
  CardList discards;        // the seat's put-back cards this round, empty unless it is the soloist
  int budgetMs = 400;
};

// The request map, and back. Decoding fails with FormatError for a missing key, a value of the wrong
// type, a card number outside 1-24, a seat, leader or soloist outside 0-2, points or marks not three
// integers, points outside 0-120, an empty completed trick, more than two cards in the current
// trick, more than seven completed tricks, or an empty `legal`. The decoded rules are the defaults.
Json encodeWorkerRequest(const WorkerRequest& request);
WorkerRequest decodeWorkerRequest(const Json& map);

// The worker's answer to one request map: the card the play search chooses (its generator seeded
// with seat × 7919 + cards in hand, its budget the request's), or -1 when decoding or searching fails.
int answerWorkerRequest(MasterSearch& search, const Json& map);
// The reply to one message: [id, answer] for [integer id, map]; nothing for any other message.
std::optional<Json> workerReply(MasterSearch& search, const Json& message);

using RequestPort = MessageQueue<Json>;
// To the main side: the worker's request endpoint (the announcement, first) or an answer record.
using WorkerMessage = std::variant<std::shared_ptr<RequestPort>, Json>;
using ReplyPort = MessageQueue<WorkerMessage>;

// The start message: the main side's reply endpoint and the bytes of play.bin, world.bin, hand.bin.
struct WorkerStart {
  std::shared_ptr<ReplyPort> replies;
  ModelBytes play;
  ModelBytes world;
  ModelBytes hand;
};

// The worker thread's work: parse the models, announce the request endpoint (even without models),
// then answer requests one at a time in arrival order until the endpoint is closed. Without models
// it answers nothing.
void runNeuralWorker(WorkerStart start);

// The main side's handle. Used on the event loop's thread only.
class NeuralWorker {
 public:
  // Reads one model asset: its bytes, or nothing when the asset store cannot find or read it. Any
  // other failure may be thrown.
  using ModelLoader = std::function<std::optional<ModelBytes>(const std::string& assetPath)>;
  using WorkerBody = std::function<void(WorkerStart)>;

  static constexpr std::array<const char*, 3> kModelAssets{
      "assets/models/play.bin", "assets/models/world.bin", "assets/models/hand.bin"};
  static constexpr Duration kAnswerLimit{5000};
  // How often the handle looks for the worker's messages while it waits for one.
  static constexpr Duration kPollInterval{4};

  // Loads the three assets in the order play, world, hand, builds the main side's ModelSet, starts
  // the worker thread with `body` and waits for its announcement. Yields nothing, without a message,
  // when an asset is missing, a model is malformed or anything else fails. Never fails.
  // REQUIRES: `loop` outlives the handle.
  static Task<std::shared_ptr<NeuralWorker>> start(EventLoop& loop, ModelLoader load,
                                                   WorkerBody body = runNeuralWorker);

  NeuralWorker(const NeuralWorker&) = delete;
  NeuralWorker& operator=(const NeuralWorker&) = delete;
  // Disposes.
  ~NeuralWorker();

  // The main side's parsed models, for the seats' own evaluations on this thread.
  ModelSet& models() noexcept { return models_; }
  bool isRunning() const noexcept { return !disposed_ && requests_ != nullptr; }

  // Sends one request (ids 0, 1, 2, ...) and yields the worker's answer: a card number, or -1 when the
  // worker failed on it. Fails with TimeoutError "the neural worker did not answer" after 5 seconds
  // on the loop's clock (a later answer is ignored), with StateError "the neural worker is not
  // running" at once when the handle is not ready or disposed, and with StateError "the neural
  // worker was disposed" when disposed while waiting.
  Task<std::int64_t> chooseCard(WorkerRequest request);

  // Closes the endpoints, lets the worker thread end after its current request, and fails every
  // pending request. Idempotent.
  void dispose();

  // Blocks until the worker has sent a message that the handle has not taken yet, or `limit` of real
  // time has passed (false). For callers that drive a ManualLoop, which then move its clock by
  // kPollInterval to deliver the message: tests, and the command-line tools.
  bool waitForWorkerMessage(Duration limit) { return replies_->waitForMessage(limit); }

 private:
  struct Pending {
    Promise<std::int64_t> answer;
    Timer limit;
  };

  NeuralWorker(EventLoop& loop, ModelSet models, std::shared_ptr<ReplyPort> replies, std::thread thread);

  void keepPolling();
  void poll();
  void expire(std::int64_t id);

  EventLoop& loop_;
  ModelSet models_;
  std::thread thread_;
  std::shared_ptr<ReplyPort> replies_;
  std::shared_ptr<RequestPort> requests_;  // known once the worker has announced it
  Promise<void> announced_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t nextId_ = 0;
  bool disposed_ = false;
  Timer pollTimer_;
};

// A loader of model assets from a folder on disk: "assets/models/play.bin" is read as DIR/play.bin.
// A file that cannot be opened or read yields nothing.
NeuralWorker::ModelLoader modelFilesIn(std::string directory);

}  // namespace tamrik::players
