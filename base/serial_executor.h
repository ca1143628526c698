// SerialExecutor: a thread of its own that runs submitted jobs one after another, in the order they
// were submitted. The work that must not hold up the loop's thread runs on one: the neural worker's
// searches, the audio output, the preferences writer. What a job may touch is its owner's business;
// each owner keeps its thread-side state reachable from its jobs only.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tamrik {

class SerialExecutor {
 public:
  using Job = std::function<void()>;
  // What stop() does with the jobs still queued behind the one running.
  enum class Queued { run, drop };

  // Starts the thread; `name` (at most 15 characters) names it for debuggers and the process list.
  explicit SerialExecutor(const char* name);
  // stop(Queued::run).
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Queues `job` behind every job submitted before it; any thread. Returns false once stop() has
  // begun: the job is then destroyed on the calling thread, unrun. A job that throws ends only itself;
  // the exception is logged and dropped. A job is destroyed on the executor's thread after it ran.
  bool submit(Job job);

  // Refuses later jobs, runs (Queued::run) or destroys on this thread unrun (Queued::drop) the jobs
  // still queued, waits for the running job to end and joins the thread. Later calls do nothing.
  // REQUIRES: called by the executor's owner, never from one of its jobs.
  void stop(Queued queued);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace tamrik
