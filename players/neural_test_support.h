// Helpers for the tests of the neural worker and seat: model bytes of the right shapes, a loader from
// memory, and a stand-in worker whose answers the test gives.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/manual_loop.h"
#include "players/neural_worker.h"
#include "players/nn/random_net.h"

namespace tamrik::players::testing {

// How long a test waits for the worker thread's post. Only a hung worker ever takes this long; no test
// depends on it.
inline constexpr std::chrono::milliseconds kThreadWait{60'000};

inline ModelFiles randomModelFiles() {
  return {serializeNet(randomNet({241, 16, 27}, 1, true)), serializeNet(randomNet({197, 16, 3}, 2, true)),
          serializeNet(randomNet({120, 16, 7}, 3, true))};
}

// A 36-byte model file whose one layer has 2^32 - 1 inputs and no outputs: no weights to hold, but a
// net of that width would want 16 GiB of scratch.
inline ModelBytes layerWithoutOutputs() {
  ModelBytes bytes;
  for (std::uint32_t word : {0x544E4E31u, 1u, 1u, 0u, 1u, 0xFFFFFFFFu, 0u, 0u, 0u}) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  return bytes;
}

// What a damaged or tampered install may hold in the place of a model file.
enum class NotAModelFile { folder, fifo, linkToDevZero, danglingLink, beyondSizeLimit };

// A folder on disk with play.bin, world.bin and hand.bin of randomModelFiles(), for the loaders that
// read from disk; removed at the end. Any of the files can be replaced.
class ModelFolder {
 public:
  ModelFolder() : path_(std::filesystem::temp_directory_path() / uniqueName()) {
    std::filesystem::create_directories(path_);
    write("play.bin", files_.play);
    write("world.bin", files_.world);
    write("hand.bin", files_.hand);
  }
  ModelFolder(const ModelFolder&) = delete;
  ModelFolder& operator=(const ModelFolder&) = delete;
  ~ModelFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }

  std::string path() const { return path_.string(); }
  // The bytes the three files were made with.
  const ModelFiles& files() const { return files_; }

  void write(const std::string& name, const ModelBytes& bytes) {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  void replace(const std::string& name, NotAModelFile kind) {
    const std::filesystem::path file = path_ / name;
    std::filesystem::remove(file);
    switch (kind) {
      case NotAModelFile::folder:
        std::filesystem::create_directory(file);
        break;
      case NotAModelFile::fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
      case NotAModelFile::linkToDevZero:
        std::filesystem::create_symlink("/dev/zero", file);
        break;
      case NotAModelFile::danglingLink:
        std::filesystem::create_symlink(path_ / "nowhere", file);
        break;
      case NotAModelFile::beyondSizeLimit:  // sparse: it takes no room on the disk
        std::ofstream(file, std::ios::binary).put('\0');
        std::filesystem::resize_file(file, kMaxModelFileBytes + 1);
        break;
    }
  }

 private:
  static std::string uniqueName() {
    static std::atomic<int> next{0};
    return "tamrik-models-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
  }

  std::filesystem::path path_;
  ModelFiles files_ = randomModelFiles();
};

// Serves the files by asset path; a path not in the map cannot be found.
inline NeuralWorker::ModelLoader loaderOf(std::map<std::string, ModelBytes> files) {
  return [files = std::move(files)](const std::string& path) -> std::optional<ModelBytes> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

inline NeuralWorker::ModelLoader loaderOf(const ModelFiles& files) {
  return loaderOf({{"assets/models/play.bin", files.play},
                   {"assets/models/world.bin", files.world},
                   {"assets/models/hand.bin", files.hand}});
}

// A worker that decides nothing by itself: it hands every request to the test and answers what the
// test says, or -1 as soon as the handle is disposed.
class ScriptedWorker {
 public:
  WorkerFactory factory() const {
    return [shared = shared_](const ModelFiles&) -> WorkerAnswer {
      return [shared](const WorkerRequest& request, StopToken stop) {
        std::unique_lock lock(shared->mutex);
        shared->received.push_back(request);
        ++shared->receivedCount;
        shared->changed.notify_all();
        if (!shared->changed.wait(lock, stop, [&] { return !shared->answers.empty(); })) return -1;
        const int value = shared->answers.front();
        shared->answers.pop_front();
        return value;
      };
    };
  }

  // The next request the worker received (waits for the worker thread to take it).
  WorkerRequest nextRequest() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return !shared_->received.empty(); });
    WorkerRequest request = std::move(shared_->received.front());
    shared_->received.pop_front();
    return request;
  }

  // How many requests the worker has received in all.
  int receivedCount() {
    std::lock_guard lock(shared_->mutex);
    return shared_->receivedCount;
  }

  // The answer to the request the worker is on, or else to the next one it takes.
  void answer(int value) {
    std::lock_guard lock(shared_->mutex);
    shared_->answers.push_back(value);
    shared_->changed.notify_all();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<WorkerRequest> received;
    std::deque<int> answers;
    int receivedCount = 0;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The worker's search with all 32 worlds, here on this thread: the generator seeded from the seat and
// the hand size.
inline Card searchedHere(const ModelFiles& files, const WorkerRequest& message) {
  ModelSet models(files.play, files.world, files.hand);
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  DealRng rng(static_cast<std::uint32_t>(message.request.seat * 7919 + message.request.hand.size()));
  return search.choosePlay(message.request, message.discards, SearchConfig{}, rng).card;
}

// Runs what the worker thread posts to `loop` until `task` is ready (or the worker stops posting).
template <typename T>
void runUntilReady(ManualLoop& loop, Task<T>& task) {
  while (!task.isReady() && loop.waitForThreadPosts(kThreadWait)) {
  }
}

inline std::shared_ptr<NeuralWorker> startWorker(ManualLoop& loop, NeuralWorker::ModelLoader load,
                                                 WorkerFactory factory) {
  Task<std::shared_ptr<NeuralWorker>> started = NeuralWorker::start(loop, std::move(load), std::move(factory));
  runUntilReady(loop, started);
  return started.isReady() ? started.result() : nullptr;
}

// What a finished request failed with, or "(answered)".
inline std::string failureOf(Task<int>& task) {
  try {
    task.result();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(answered)";
}

}  // namespace tamrik::players::testing
