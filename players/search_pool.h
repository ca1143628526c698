// SearchPool: the threads that run the Master's card-play searches, so that a search never holds up
// the loop's thread. One queue for every asker, bounded, so that a busy pool refuses at once instead of
// answering late; each search runs on whichever thread is free. Each thread makes its own answer from
// the model files, because nets hold scratch buffers; the threads share nothing else.
//
// The app runs one thread for its two Master seats; the server one pool for all its tables.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/event_loop.h"
#include "base/stop.h"
#include "core/match_events.h"
#include "players/nn/model_set.h"

namespace tamrik::players {

// What a neural seat asks the worker: the play request with the seat's remembered state.
struct WorkerRequest {
  PlayRequest request;  // the worker reads seat, hand, legal, trick, completed, soloist, points and marks
  bool widowTaken = false;  // carried, not used by the search
  CardList discards;        // the seat's put-back cards this round, empty unless it is the soloist
  int budgetMs = 400;
};

// The bytes of the three model files.
struct ModelFiles {
  ModelBytes play;
  ModelBytes world;
  ModelBytes hand;
};

// A search thread's answer to one request: a card number, or -1 when it fails. Called on that thread
// only, one request at a time. `stop` is requested when the request is withdrawn or the pool stops.
using WorkerAnswer = std::function<int(const WorkerRequest& request, StopToken stop)>;
// Makes a search thread's answer from its own copy of the model files, on that thread (on every thread
// of a pool at once). Empty when the thread cannot answer (its models do not parse).
using WorkerFactory = std::function<WorkerAnswer(const ModelFiles& files)>;

// The number of search threads for a machine with `cores` cores: one core is left to the loop's
// thread, and there is always one.
int searchThreadsFor(unsigned cores) noexcept;

class SearchPool {
 public:
  struct Shape {
    int threads = 1;              // at least 1
    std::size_t queueLimit = 4;   // searches that may wait for a free thread; at least 1
    const char* name = "tamrik-search";  // the threads' name, at most 15 characters

    // `threads` threads, with four waiting searches for each.
    static Shape of(int threads) noexcept;
  };

  // One search, answered on the loop of `poster`.
  struct Job {
    WorkerRequest request;
    // Requested when the asker no longer wants the answer: a queued job is skipped, a running search
    // ends before its next world, and no answer is posted (one on its way is dropped on arrival).
    StopToken withdrawn;
    LoopPoster poster;
    // Called on the poster's loop with the answer. Destroyed on either thread.
    std::function<void(int)> answered;
  };

  // Starts `shape.threads` threads. Each makes its own answer with factory(files); once every thread
  // has tried, the last to finish calls `ready` on its own thread with the number that made one. A
  // thread without an answer takes no job.
  SearchPool(Shape shape, ModelFiles files, WorkerFactory factory, std::function<void(int)> ready);
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;
  // stop().
  ~SearchPool();

  // Queues `job` behind those submitted before it, for the first thread free. False, with the job
  // destroyed unrun on this thread, when `queueLimit` jobs wait already or stop() has begun. Any thread.
  bool submit(Job job);

  // Refuses later jobs, destroys the queued ones on this thread unrun, stops the searches under way
  // (each ends before its next world; the answers they still give are posted) and joins the threads.
  // Later calls do nothing. REQUIRES: called by the pool's owner, never from a pool thread.
  void stop();

  const Shape& shape() const noexcept { return shape_; }

 private:
  void run();
  // The job to run next; false when the pool stops.
  bool take(Job& job);

  const Shape shape_;
  const ModelFiles files_;
  const WorkerFactory factory_;
  const std::function<void(int)> ready_;
  // Requested by stop(): the running searches end, and the threads take no more jobs.
  StopSource stopping_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  int tried_ = 0;        // threads that have tried to make their answer
  int answering_ = 0;    // of which those that made one
  bool closed_ = false;  // stop() has begun
  std::vector<std::thread> threads_;  // last: they start once everything above is ready
};

}  // namespace tamrik::players
