#include "tools/cli/master_seats.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/asset_paths.h"
#include "base/manual_loop.h"
#include "players/neural_seat.h"
#include "players/neural_worker.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/oracle_seat.h"

namespace tamrik::cli {
namespace {

using players::ModelBytes;
using players::ModelSet;
using players::NeuralWorker;

// One thread's worker and the loop it answers on.
struct ThreadHost {
  ManualLoop loop;
  std::shared_ptr<NeuralWorker> worker;

  // Delivers the worker's next answer, or lets the answer limit pass when none comes within it.
  void deliver() {
    if (!loop.waitForThreadPosts(NeuralWorker::kAnswerLimit)) loop.advance(NeuralWorker::kAnswerLimit);
  }
};

// A NeuralSeat whose plays wait for the worker here, so that the match never waits on a loop.
class DrivenNeuralSeat final : public SeatController {
 public:
  DrivenNeuralSeat(std::shared_ptr<ThreadHost> host, std::int64_t matchSeed)
      : host_(std::move(host)), seat_(host_->worker, matchSeed) {}

  Task<bool> takeWidow(WidowRequest request) override { return seat_.takeWidow(std::move(request)); }
  Task<CardList> discard(DiscardRequest request) override { return seat_.discard(std::move(request)); }
  Task<Card> play(const PlayRequest& request) override {
    // Returned unfinished, this task would leave the match waiting and playComputerMatch would
    // throw StateError, so the answer is fetched before returning.
    Task<Card> inner = seat_.play(request);
    while (!inner.isReady()) host_->deliver();
    return Task<Card>::ready(inner.result());
  }

 private:
  // Declared before seat_ because seat_ is built from host_->worker. It is also destroyed after
  // seat_ and keeps the loop and worker alive as long as the seat.
  std::shared_ptr<ThreadHost> host_;
  players::NeuralSeat seat_;
};

class MasterModels {
 public:
  MasterModels(std::string folder, std::ostream& err) : folder_(std::move(folder)), err_(err) {}

  // The three files, read and checked once; nothing (said once) when they are missing or unsound.
  const std::array<ModelBytes, 3>* files() {
    // Threads that ask at the same time wait for a single load. files_ is not changed after it, so
    // they can read it without a lock.
    std::call_once(loaded_, [this] { load(); });
    return files_ ? &*files_ : nullptr;
  }

  // This thread's own nets, for the oracle seats. REQUIRES: files().
  ModelSet& modelsForThisThread() {
    thread_local std::map<std::uint64_t, std::unique_ptr<ModelSet>> sets;
    std::unique_ptr<ModelSet>& set = sets[id_];
    if (!set) set = std::make_unique<ModelSet>((*files_)[0], (*files_)[1], (*files_)[2]);
    return *set;
  }

  // This thread's worker, started on first use; nothing when it cannot start.
  std::shared_ptr<ThreadHost> hostForThisThread() {
    // Keyed by id_ and not by address, so that a later MasterModels at a reused address cannot
    // pick up an earlier one's worker.
    thread_local std::map<std::uint64_t, std::shared_ptr<ThreadHost>> hosts;
    // A reference into the map, so assigning host keeps it for this thread's next call. After a
    // failed start it stays null and the next call tries again.
    std::shared_ptr<ThreadHost>& host = hosts[id_];
    if (host) return host;
    auto started = std::make_shared<ThreadHost>();
    const std::array<ModelBytes, 3> bytes = *files_;
    Task<std::shared_ptr<NeuralWorker>> start =
        NeuralWorker::start(started->loop, [bytes](const std::string& path) -> std::optional<ModelBytes> {
          for (std::size_t k = 0; k < bytes.size(); ++k) {
            // Matches by position: load() filled the array in the order of kModelAssets.
            if (path == NeuralWorker::kModelAssets[k]) return bytes[k];
          }
          return std::nullopt;
        });
    // The worker says it is up as soon as it has parsed its models.
    while (!start.isReady() && started->loop.waitForThreadPosts(NeuralWorker::kAnswerLimit)) {
    }
    started->worker = start.isReady() ? start.result() : nullptr;
    if (started->worker) host = started;
    return host;
  }

 private:
  void load() {
    const NeuralWorker::ModelLoader read = players::modelFilesIn(folder_);
    std::array<ModelBytes, 3> bytes;
    // A file that is not there or not readable, a format fault, or any other failure to read the
    // files or build the nets leaves the seats without models.
    try {
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        std::optional<ModelBytes> file = read(NeuralWorker::kModelAssets[k]);
        if (!file) {
          const std::string path = NeuralWorker::kModelAssets[k];
          return sayUnavailable("cannot read " + path.substr(path.find_last_of('/') + 1));
        }
        bytes[k] = std::move(*file);
      }
      players::ModelSet check(bytes[0], bytes[1], bytes[2]);
    } catch (const std::exception& error) {
      return sayUnavailable(error.what());
    }
    files_ = std::move(bytes);
  }

  void sayUnavailable(const std::string& reason) {
    err_ << "tamrik-cli: no master models in " << folder_ << " (" << reason << "); master seats play as hard\n";
  }

  static std::uint64_t nextId() {
    static std::atomic<std::uint64_t> next{0};
    return next++;
  }

  const std::string folder_;
  // Not owned: the stream must outlive the factory and its copies.
  std::ostream& err_;
  const std::uint64_t id_ = nextId();
  std::once_flag loaded_;
  std::optional<std::array<ModelBytes, 3>> files_;
};

}  // namespace

std::string takeModelsOption(std::vector<std::string>& args) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] != "--models") continue;
    if (k + 1 >= args.size()) throw UsageError("--models needs a folder");
    std::string folder = args[k + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(k), args.begin() + static_cast<std::ptrdiff_t>(k) + 2);
    return folder;
  }
  return assetPath("assets/models").string();
}

SeatMaker masterSeatMaker(std::string defaultFolder, std::ostream& err) {
  struct Folders {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<MasterModels>> models;
  };
  auto folders = std::make_shared<Folders>();
  // The models of one folder, made (not yet read) on the first seat that names it.
  auto modelsIn = [folders, defaultFolder = std::move(defaultFolder), &err](const std::string& named) {
    const std::string& folder = named.empty() ? defaultFolder : named;
    const std::lock_guard<std::mutex> hold(folders->lock);
    std::shared_ptr<MasterModels>& models = folders->models[folder];
    if (!models) models = std::make_shared<MasterModels>(folder, err);
    return models;
  };
  return [modelsIn](const SeatKind& kind, std::int64_t matchSeed) -> std::unique_ptr<SeatController> {
    if (!kind.neural()) return makeComputerSeat(kind.difficulty, matchSeed);
    const std::shared_ptr<MasterModels> models = modelsIn(kind.models);
    if (models->files()) {
      if (kind.oracle) return std::make_unique<OracleSeat>(models->modelsForThisThread(), matchSeed);
      if (std::shared_ptr<ThreadHost> host = models->hostForThisThread()) {
        return std::make_unique<DrivenNeuralSeat>(std::move(host), matchSeed);
      }
    }
    return std::make_unique<HardBotSeat>(matchSeed);
  };
}

}  // namespace tamrik::cli
