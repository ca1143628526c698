#include "players/neural_worker.h"

#include <array>
#include <utility>

#include "base/errors.h"
#include "base/files.h"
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

SearchPool::Shape NeuralWorker::appPool() noexcept {
  SearchPool::Shape shape = SearchPool::Shape::of(1);
  shape.name = "tamrik-neural";
  return shape;
}

Task<NeuralWorker::Launch> NeuralWorker::launch(EventLoop& loop, ModelLoader load, SearchPool::Shape shape,
                                                WorkerFactory factory) {
  std::shared_ptr<NeuralWorker> worker;
  std::string failure;
  try {
    // 1. The three files; the first one missing is named.
    std::array<std::optional<ModelBytes>, 3> files;
    for (std::size_t k = 0; k < files.size(); ++k) {
      files[k] = load(kModelAssets[k]);
      if (!files[k] && failure.empty()) failure = std::string("cannot read ") + kModelAssets[k];
    }
    if (failure.empty()) {
      // 2. The main side's models: a malformed file ends the start here.
      ModelFiles bytes{std::move(*files[0]), std::move(*files[1]), std::move(*files[2])};
      ModelSet models(bytes.play, bytes.world, bytes.hand);
      // 3. The pool's threads make their answers from their own copy of the bytes, then say they are up.
      worker.reset(new NeuralWorker(loop, std::move(models)));
      worker->pool_ = std::make_unique<SearchPool>(
          shape, std::move(bytes), std::move(factory),
          [post = worker->poster_, self = worker.get(), stop = worker->stop_.get_token()](int searchThreads) {
            post.post([self, stop, searchThreads] {
              if (!stop.stop_requested()) self->announced(searchThreads);
            });
          });
    }
  } catch (const ModelFormatException& error) {
    worker.reset();
    failure = std::string("malformed models: ") + error.what();
  } catch (const std::exception& error) {
    worker.reset();
    failure = error.what();
  } catch (...) {
    worker.reset();
    failure = "the models could not be loaded";
  }
  if (!worker) co_return Launch{nullptr, failure};

  // 4. Ready once the pool has said so.
  bool ready = true;
  Future<void> up = worker->announcement_.future();
  try {
    co_await up;
  } catch (...) {
    ready = false;
  }
  if (!ready) co_return Launch{nullptr, "the search threads did not start"};
  co_return Launch{worker, {}};
}

Task<std::shared_ptr<NeuralWorker>> NeuralWorker::start(EventLoop& loop, ModelLoader load, WorkerFactory factory) {
  Task<Launch> launching = launch(loop, std::move(load), appPool(), std::move(factory));
  Launch launched = co_await std::move(launching);
  co_return std::move(launched.worker);
}

void NeuralWorker::announced(int searchThreads) {
  ready_ = true;
  searchThreads_ = searchThreads;
  // Answered from a copy: the waiter may drop this handle.
  Promise<void> announcement = std::move(announcement_);
  announcement.complete();
}

Task<int> NeuralWorker::chooseCard(WorkerRequest request) { return chooseCard(std::move(request), Wait{}); }

Task<int> NeuralWorker::chooseCard(WorkerRequest request, Wait wait) {
  if (!isRunning()) throw StateError("the neural worker is not running");
  const std::int64_t id = nextId_++;
  request.request = masterView(std::move(request.request));
  // After dispose the answers still on their way find the stop and touch nothing.
  SearchPool::Job job{std::move(request), wait.withdrawn, poster_,
                      [self = this, alive = stop_.get_token(), id](int value) {
                        if (!alive.stop_requested()) self->answered(id, value);
                      }};
  if (!pool_->submit(std::move(job))) throw StateError("the neural worker is busy");

  Pending& entry = pending_[id];
  Future<int> answer = entry.answer.future();
  entry.limit = loop_.startTimer(wait.limit, [this, id] {
    fail(id, std::make_exception_ptr(TimeoutError("the neural worker did not answer")));
  });
  // A withdrawal ends the wait by a post, never inside the withdrawing call (often a seat's destructor).
  entry.onWithdrawn.emplace(wait.withdrawn, [post = poster_, self = this, alive = stop_.get_token(), id] {
    post.post([self, alive, id] {
      if (!alive.stop_requested()) self->fail(id, std::make_exception_ptr(StopSignal()));
    });
  });
  co_return co_await answer;
}

void NeuralWorker::answered(std::int64_t id, int value) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;  // it timed out or was withdrawn already
  Promise<int> answer = std::move(it->second.answer);
  pending_.erase(it);
  // Last: the waiter may send the next request or drop this handle.
  answer.complete(value);
}

void NeuralWorker::fail(std::int64_t id, std::exception_ptr error) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Promise<int> answer = std::move(it->second.answer);
  pending_.erase(it);
  answer.fail(std::move(error));
}

void NeuralWorker::dispose() {
  if (stop_.stop_requested()) return;
  // 1. The searches under way end before their next world, the requests queued are dropped, and the
  //    answers still on their way find the stop and touch nothing.
  stop_.request_stop();
  if (pool_) pool_->stop();
  // 2. Fail whatever still waits.
  std::map<std::int64_t, Pending> pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, entry] : pending) {
    entry.limit.cancel();
    entry.onWithdrawn.reset();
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
