#include "players/search_pool.h"

#include <pthread.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/log.h"

namespace tamrik::players {

int searchThreadsFor(unsigned cores) noexcept { return cores > 2 ? static_cast<int>(cores) - 1 : 1; }

SearchPool::Shape SearchPool::Shape::of(int threads) noexcept {
  Shape shape;
  shape.threads = std::max(threads, 1);
  shape.queueLimit = 4 * static_cast<std::size_t>(shape.threads);
  return shape;
}

namespace {

SearchPool::Shape normalized(SearchPool::Shape shape) {
  shape.threads = std::max(shape.threads, 1);
  shape.queueLimit = std::max<std::size_t>(shape.queueLimit, 1);
  return shape;
}

}  // namespace

SearchPool::SearchPool(Shape shape, ModelFiles files, WorkerFactory factory, std::function<void(int)> ready)
    : shape_(normalized(shape)), files_(std::move(files)), factory_(std::move(factory)), ready_(std::move(ready)) {
  threads_.reserve(static_cast<std::size_t>(shape_.threads));
  try {
    for (int k = 0; k < shape_.threads; ++k) {
      threads_.emplace_back([this, name = std::string(shape_.name)] {
        pthread_setname_np(pthread_self(), name.c_str());
        run();
      });
    }
  } catch (...) {
    stop();  // the threads that did start end before the pool's members go
    throw;
  }
}

SearchPool::~SearchPool() { stop(); }

bool SearchPool::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_ && queue_.size() < shape_.queueLimit) {
      queue_.push_back(std::move(job));
      wake_.notify_one();
      return true;
    }
  }
  // Refused: the job is destroyed on return, outside the lock, since its destructor may submit.
  return false;
}

void SearchPool::stop() {
  std::deque<Job> dropped;  // destroyed here, outside the lock
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    dropped.swap(queue_);
    wake_.notify_all();
  }
  // Outside the lock: the searches' stop callbacks take locks of their own.
  stopping_.request_stop();
  for (std::thread& thread : threads_) thread.join();
}

bool SearchPool::take(Job& job) {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
  if (closed_) return false;
  job = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void SearchPool::run() {
  // 1. This thread's own answer; the last thread to try says how many made one.
  WorkerAnswer answer;
  log::runCatching("a search thread could not make its search", [&] { answer = factory_(files_); });
  int tried = 0, answering = 0;
  {
    std::lock_guard lock(mutex_);
    tried = ++tried_;
    answering = answer ? ++answering_ : answering_;
  }
  if (tried == shape_.threads && ready_) {
    log::runCatching("the search pool could not say it is up", [&] { ready_(answering); });
  }
  if (!answer) return;

  // 2. One job after another, while the pool runs.
  Job job;
  while (take(job)) {
    if (!job.withdrawn.stop_requested()) {
      // The search stops when its asker withdraws it or the pool stops, whichever comes first.
      StopSource either;
      const auto forward = [&either] { either.request_stop(); };
      const std::stop_callback onStopping(stopping_.get_token(), forward);
      const std::stop_callback onWithdrawn(job.withdrawn, forward);
      int value = -1;
      try {
        value = answer(job.request, either.get_token());
      } catch (...) {
        // A failed search is answered -1.
      }
      if (!job.withdrawn.stop_requested()) {
        job.poster.post([withdrawn = job.withdrawn, answered = std::move(job.answered), value] {
          if (!withdrawn.stop_requested() && answered) answered(value);
        });
      }
    }
    job = Job{};  // what the job holds goes here, on this thread, before the next wait
  }
}

}  // namespace tamrik::players
