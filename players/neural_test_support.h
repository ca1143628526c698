// Helpers for the tests of the neural worker and seat: model bytes of the right shapes, a loader from
// memory, and a stand-in worker whose answers the test gives on the main thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "base/manual_loop.h"
#include "players/neural_worker.h"
#include "players/nn/random_net.h"

namespace tamrik::players::testing {

struct ModelFiles {
  ModelBytes play = serializeNet(randomNet({241, 16, 27}, 1, true));
  ModelBytes world = serializeNet(randomNet({197, 16, 3}, 2, true));
  ModelBytes hand = serializeNet(randomNet({120, 16, 7}, 3, true));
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

// A worker that answers nothing by itself: it hands every request it receives to the test and gives
// the test its reply endpoint, through which the test answers (or does not).
struct ScriptedWorker {
  std::shared_ptr<MessageQueue<Json>> received = std::make_shared<MessageQueue<Json>>();
  std::shared_ptr<MessageQueue<std::shared_ptr<ReplyPort>>> replyPort =
      std::make_shared<MessageQueue<std::shared_ptr<ReplyPort>>>();

  NeuralWorker::WorkerBody body() const {
    return [received = received, replyPort = replyPort](WorkerStart start) {
      auto requests = std::make_shared<RequestPort>();
      replyPort->push(start.replies);
      if (!start.replies->push(requests)) return;
      while (std::optional<Json> message = requests->pop()) received->push(std::move(*message));
    };
  }
  // The next request the worker received (waits for the worker thread to pass it on).
  Json nextRequest() { return *received->pop(); }
  void answer(Json record) { (*replies())->push(std::move(record)); }

 private:
  std::optional<std::shared_ptr<ReplyPort>> replies() {
    if (!replies_) replies_ = replyPort->pop();
    return replies_;
  }
  std::optional<std::shared_ptr<ReplyPort>> replies_;
};

// Runs the loop until `task` is ready, moving the clock by the handle's poll interval at a time.
template <typename T>
void runUntilReady(ManualLoop& loop, Task<T>& task) {
  while (!task.isReady()) {
    std::this_thread::yield();
    loop.advance(NeuralWorker::kPollInterval);
  }
}

inline std::shared_ptr<NeuralWorker> startWorker(ManualLoop& loop, NeuralWorker::ModelLoader load,
                                                 NeuralWorker::WorkerBody body) {
  Task<std::shared_ptr<NeuralWorker>> started = NeuralWorker::start(loop, std::move(load), std::move(body));
  runUntilReady(loop, started);
  return started.result();
}

}  // namespace tamrik::players::testing
