#include "base/serial_executor.h"

#include <pthread.h>

#include <exception>
#include <string>
#include <utility>

#include "base/log.h"

namespace tamrik {

SerialExecutor::SerialExecutor(const char* name)
    : thread_([this, name = std::string(name)] {
        pthread_setname_np(pthread_self(), name.c_str());
        run();
      }) {}

SerialExecutor::~SerialExecutor() { stop(Queued::run); }

bool SerialExecutor::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
      return true;
    }
  }
  // Refused: the job is destroyed on return, outside the lock, since its destructor may submit.
  return false;
}

void SerialExecutor::stop(Queued queued) {
  std::deque<Job> dropped;  // destroyed here, outside the lock
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    if (queued == Queued::drop) dropped.swap(jobs_);
    wake_.notify_one();
  }
  thread_.join();
}

void SerialExecutor::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing is left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    log::runCatching("a background job failed", job);
  }
}

}  // namespace tamrik
