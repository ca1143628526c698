#include "players/neural_worker.h"

#include <array>
#include <utility>

#include "base/errors.h"
#include "base/files.h"
#include "base/log.h"
#include "players/master_player.h"

namespace tamrik::players {
namespace {

bool isSeat(int seat) { return seat >= 0 && seat <= 2; }

// A trick the search can follow: its leader a seat, its plays by the leader and the seats after it.
bool goesRound(const Trick& trick) {
  if (!isSeat(trick.leader)) return false;
  for (std::size_t k = 0; k < trick.plays.size(); ++k) {
    if (trick.plays[k].seat != (trick.leader + static_cast<int>(k)) % 3) return false;
  }
  return true;
}

bool isSound(const PlayRequest& request) {
  if (!isSeat(request.seat) || !isSeat(request.soloist) || request.legal.empty()) return false;
  if (request.trick.plays.size() > 2 || !goesRound(request.trick)) return false;
  for (const Trick& trick : request.completed) {
    if (trick.plays.empty() || !goesRound(trick)) return false;
  }
  for (int points : request.points) {
    if (points < 0 || points > 120) return false;
  }
  return true;
}

}  // namespace

int answerWorkerRequest(MasterSearch& search, const WorkerRequest& message, StopToken stop) {
  const PlayRequest& request = message.request;
  if (!isSound(request)) return -1;
  try {
    DealRng rng(static_cast<std::uint32_t>(request.seat) * 7919u + static_cast<std::uint32_t>(request.hand.size()));
    SearchConfig config;
    config.budgetMs = message.budgetMs;
    return search.choosePlay(request, message.discards, config, rng, std::move(stop)).card.number();
  } catch (...) {
    return -1;
  }
}

WorkerAnswer masterWorker(const ModelFiles& files) {
  struct Master {
    explicit Master(const ModelFiles& files) : models(files.play, files.world, files.hand) {}
    ModelSet models;
    MasterSearch search{models};
  };
  std::shared_ptr<Master> master;
  try {
    master = std::make_shared<Master>(files);
  } catch (...) {
    return {};  // a format fault leaves the worker without models
  }
  return [master](const WorkerRequest& request, StopToken stop) {
    return answerWorkerRequest(master->search, request, std::move(stop));
  };
}

NeuralWorker::NeuralWorker(EventLoop& loop, ModelSet models)
    : loop_(loop), poster_(loop.poster()), models_(std::move(models)) {}

NeuralWorker::~NeuralWorker() { dispose(); }

Task<std::shared_ptr<NeuralWorker>> NeuralWorker::start(EventLoop& loop, ModelLoader load, WorkerFactory factory) {
  std::shared_ptr<NeuralWorker> worker;
  try {
    // 1-2. The three files, then the main side's models; any missing or malformed file: nothing.
    std::array<std::optional<ModelBytes>, 3> files;
    for (std::size_t k = 0; k < files.size(); ++k) files[k] = load(kModelAssets[k]);
    if (files[0] && files[1] && files[2]) {
      ModelFiles bytes{std::move(*files[0]), std::move(*files[1]), std::move(*files[2])};
      ModelSet models(bytes.play, bytes.world, bytes.hand);
      // 3. The worker thread makes its answer from its own copy of the bytes, then says it is up.
      worker.reset(new NeuralWorker(loop, std::move(models)));
      worker->executor_.submit([side = &worker->side_, factory = std::move(factory), bytes = std::move(bytes),
                                post = worker->poster_, self = worker.get(), stop = worker->stop_.get_token()] {
        // Without an answer every request runs into the time limit.
        log::runCatching("the neural worker could not make its search",
                         [&] { side->answer = factory(bytes); });
        post.post([self, stop] {
          if (!stop.stop_requested()) self->announced();
        });
      });
    }
  } catch (...) {
    worker.reset();
  }
  if (!worker) co_return nullptr;

  // 4. Ready once the worker has said so.
  bool ready = true;
  Future<void> up = worker->announcement_.future();
  try {
    co_await up;
  } catch (...) {
    ready = false;
  }
  if (!ready) co_return nullptr;
  co_return worker;
}

void NeuralWorker::announced() {
  ready_ = true;
  // Answered from a copy: the waiter may drop this handle.
  Promise<void> announcement = std::move(announcement_);
  announcement.complete();
}

Task<int> NeuralWorker::chooseCard(WorkerRequest request) {
  if (!isRunning()) throw StateError("the neural worker is not running");
  const std::int64_t id = nextId_++;
  Pending& entry = pending_[id];
  Future<int> answer = entry.answer.future();
  entry.limit = loop_.startTimer(kAnswerLimit, [this, id] { expire(id); });
  request.request = masterView(std::move(request.request));
  executor_.submit([side = &side_, request = std::move(request), post = poster_, self = this,
                    stop = stop_.get_token(), id] {
    // Without models the worker answers nothing; after dispose it searches nothing more, even when it
    // takes this job before dispose has dropped it.
    if (!side->answer || stop.stop_requested()) return;
    int value = -1;
    try {
      value = side->answer(request, stop);
    } catch (...) {
      // A failed search is answered -1.
    }
    post.post([self, stop, id, value] {
      if (!stop.stop_requested()) self->answered(id, value);
    });
  });
  co_return co_await answer;
}

void NeuralWorker::answered(std::int64_t id, int value) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;  // it timed out already
  Promise<int> answer = std::move(it->second.answer);
  pending_.erase(it);
  // Last: the waiter may send the next request or drop this handle.
  answer.complete(value);
}

void NeuralWorker::expire(std::int64_t id) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Promise<int> answer = std::move(it->second.answer);
  pending_.erase(it);
  answer.fail(TimeoutError("the neural worker did not answer"));
}

void NeuralWorker::dispose() {
  if (stop_.stop_requested()) return;
  // 1. The search under way ends before its next world, the requests queued behind it are dropped,
  //    and the answers still on their way find the stop and touch nothing.
  stop_.request_stop();
  executor_.stop(SerialExecutor::Queued::drop);
  // 2. Fail whatever still waits.
  std::map<std::int64_t, Pending> pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, entry] : pending) {
    entry.limit.cancel();
    entry.answer.fail(StateError("the neural worker was disposed"));
  }
}

NeuralWorker::ModelLoader modelFilesIn(std::string directory) {
  return [directory = std::move(directory)](const std::string& assetPath) -> std::optional<ModelBytes> {
    const std::string name = assetPath.substr(assetPath.find_last_of('/') + 1);
    const FileRead read = readRegularFile(directory + "/" + name, kMaxModelFileBytes);
    if (read.status != FileRead::Status::ok) return std::nullopt;
    return ModelBytes(read.bytes.begin(), read.bytes.end());
  };
}

}  // namespace tamrik::players
