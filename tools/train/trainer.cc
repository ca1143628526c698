/*
 * Trains one multilayer net by minibatch Adam, sharing the work among threads without letting the
 * split affect the result. trainNet builds a NetTrainer, whose train sets rows aside, then
 * alternates step on each minibatch and report on the rows set aside. Both hand numbered jobs to
 * the one JobPool; a job writes only to the buffers or the parameter range of its own number, and
 * the pool's run returns before anything else reads them. Partial sums are added in order of job
 * number, since float addition in another order can give other bits.
 */
#include "tools/train/trainer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>

#include "tools/train/training_random.h"

namespace tamrik::train {
namespace {

constexpr double kBeta1 = 0.9;
constexpr double kBeta2 = 0.999;
constexpr double kEpsilon = 1e-8;
// Parameters updated by one job of the optimiser step.
constexpr std::size_t kParametersPerJob = 4096;
// Held-out rows scored by one job.
constexpr std::size_t kRowsPerScoreJob = 256;

// Runs jobs 0 to count - 1 on the calling thread and threads - 1 workers, returning when all are
// done. Jobs are handed out one at a time, so a worker that the system does not schedule in time
// holds nothing up: the others, and the caller, take its share. Jobs must not throw.
class JobPool {
 public:
  // The caller does a share of the work, so threads = 1 starts no worker and run does every job
  // itself. Workers start in the constructor's body, once the mutex, condition variables and
  // counters they read are initialised.
  explicit JobPool(unsigned threads) {
    for (unsigned k = 1; k < threads; ++k) workers_.emplace_back([this] { work(); });
  }
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;
  ~JobPool() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, or a worker that has just tested the predicate but not yet gone to
      // sleep could miss the wake-up, and the join below would wait forever.
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // Keeps only a pointer to `job`, which works because no job outlives this call. One run at a
  // time: a second one, or one from inside a job, would overwrite the counters of the first. A
  // count of 0 returns at once.
  void run(std::size_t count, const std::function<void(std::size_t)>& job) {
    std::unique_lock lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    completed_ = 0;
    wake_.notify_all();
    while (next_ < count_) runOne(lock);
    // Having no job left to hand out is not enough: workers may still be inside their last ones.
    finished_.wait(lock, [this] { return completed_ == count_; });
  }

 private:
  // Takes the next job and runs it with the lock released. REQUIRES: next_ < count_, lock held.
  void runOne(std::unique_lock<std::mutex>& lock) {
    const std::size_t k = next_++;
    const std::function<void(std::size_t)>& job = *job_;
    lock.unlock();
    job(k);
    lock.lock();
    if (++completed_ == count_) finished_.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || next_ < count_; });
      if (stopping_) return;
      runOne(lock);
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;      // jobs of the current run
  std::size_t next_ = 0;       // the next job to hand out
  std::size_t completed_ = 0;  // jobs of the current run that have finished
  bool stopping_ = false;
};

// Adam's running moments, one pair per parameter.
struct AdamState {
  explicit AdamState(std::size_t count) : first(count, 0.0f), second(count, 0.0f) {}
  std::vector<float> first;
  std::vector<float> second;
  std::uint64_t steps = 0;
};

// Fisher-Yates, drawing from `rng`.
void shuffle(std::vector<std::size_t>& order, TrainingRng& rng) {
  for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[rng.below(k)]);
}

// Sums over the held-out rows.
struct HeldOutTotals {
  double loss = 0.0;
  double absoluteError = 0.0;
  std::size_t correct = 0;
};

// Owns the parameters, the optimiser's moments and the per-chunk buffers of one net; the format,
// rows and options are references that must outlive it. Members are initialised in declaration
// order, which puts shape_ before everything sized from it.
class NetTrainer {
 public:
  NetTrainer(const RowFormat& format, const RowSet& rows, const TrainingOptions& options)
      : format_(format),
        rows_(rows),
        options_(options),
        shape_(widths(format, options.hidden)),
        parameters_(initialParameters(shape_, options.seed, 2 * options.stream)),
        adam_(shape_.parameterCount()),
        chunkGradients_(kBatchRows / kChunkRows, std::vector<float>(shape_.parameterCount())),
        scratch_(kBatchRows / kChunkRows, MlpScratch(shape_)),
        pool_(options.threads) {}

  // Holds rows out, then every epoch shuffles the others, steps through their minibatches and reports.
  TrainedNet train(std::string_view name, std::ostream& log) {
    // Stream 2s goes to the initial parameters and 2s + 1 to the row order, so nets 0, 1 and 2 use
    // streams 0-1, 2-3 and 4-5 and share none.
    TrainingRng rng(options_.seed, 2 * options_.stream + 1);
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    shuffle(order, rng);
    // 700 rows hold out 35; 10 rows hold out 1, as 10 / 20 rounds down to 0. Two rows are the
    // least that leave one to train on.
    const std::size_t heldOut = std::max<std::size_t>(1, rows_.size() / 20);
    const std::vector<std::size_t> test(order.begin(), order.begin() + heldOut);
    std::vector<std::size_t> fit(order.begin() + heldOut, order.end());
    for (int epoch = 1; epoch <= options_.epochs; ++epoch) {
      shuffle(fit, rng);
      for (std::size_t first = 0; first < fit.size(); first += kBatchRows) {
        step(std::span(fit).subspan(first, std::min(kBatchRows, fit.size() - first)));
      }
      report(name, epoch, test, log);
    }
    return {shape_, parameters_};
  }

 private:
  static std::vector<std::uint32_t> widths(const RowFormat& format, const std::vector<std::uint32_t>& hidden) {
    std::vector<std::uint32_t> all{format.inputs};
    all.insert(all.end(), hidden.begin(), hidden.end());
    all.push_back(format.outputs);
    return all;
  }

  // One minibatch: the chunks' gradients of the mean loss, then their sum in chunk order and Adam.
  void step(std::span<const std::size_t> batch) {
    // Rounded up: a last minibatch of 153 rows makes 10 chunks, the tenth with 9 rows.
    const std::size_t chunks = (batch.size() + kChunkRows - 1) / kChunkRows;
    const float scale = 1.0f / static_cast<float>(batch.size());
    pool_.run(chunks, [&](std::size_t chunk) {
      std::vector<float>& gradient = chunkGradients_[chunk];
      // The buffer still holds an earlier minibatch's gradient, and backward adds each row's share
      // to it.
      std::fill(gradient.begin(), gradient.end(), 0.0f);
      MlpScratch& scratch = scratch_[chunk];
      std::vector<float> outputGradient(format_.outputs);
      for (std::size_t k = chunk * kChunkRows; k < std::min(batch.size(), (chunk + 1) * kChunkRows); ++k) {
        const SparseInputs row = rows_.inputs(batch[k]);
        const std::span<const float> outputs = forward(shape_, parameters_, row, scratch);
        scoreRow(format_.loss, outputs, rows_.target(batch[k]), outputGradient);
        for (float& value : outputGradient) value *= scale;
        backward(shape_, parameters_, row, outputGradient, scratch, gradient);
      }
    });
    // Counted before use: at 0 steps both corrections below would be 0 and end up as divisors. On
    // step 1 with rate 0.001 and gradient 0.5, first is 0.05, the step size 0.01 and the
    // denominator about 0.5, so the parameter moves by 0.001.
    ++adam_.steps;
    const double stepSize = options_.learningRate / (1.0 - std::pow(kBeta1, static_cast<double>(adam_.steps)));
    const double secondCorrection = std::sqrt(1.0 - std::pow(kBeta2, static_cast<double>(adam_.steps)));
    const std::size_t count = shape_.parameterCount();
    pool_.run((count + kParametersPerJob - 1) / kParametersPerJob, [&](std::size_t job) {
      for (std::size_t p = job * kParametersPerJob; p < std::min(count, (job + 1) * kParametersPerJob); ++p) {
        float gradient = chunkGradients_[0][p];
        // Stops at `chunks`, as a short minibatch leaves older gradients in the buffers beyond it.
        for (std::size_t chunk = 1; chunk < chunks; ++chunk) gradient += chunkGradients_[chunk][p];
        float& first = adam_.first[p];
        float& second = adam_.second[p];
        first = static_cast<float>(kBeta1 * first + (1.0 - kBeta1) * gradient);
        second = static_cast<float>(kBeta2 * second + (1.0 - kBeta2) * gradient * gradient);
        // kEpsilon gives a parameter that has had only zero gradients a move of 0 / 1e-8 = 0
        // instead of 0 / 0.
        const double denominator = std::sqrt(static_cast<double>(second)) / secondCorrection + kEpsilon;
        parameters_[p] = static_cast<float>(parameters_[p] - stepSize * first / denominator);
      }
    });
  }

  void report(std::string_view name, int epoch, const std::vector<std::size_t>& test, std::ostream& log) {
    const std::size_t jobs = (test.size() + kRowsPerScoreJob - 1) / kRowsPerScoreJob;
    std::vector<HeldOutTotals> totals(jobs);
    pool_.run(jobs, [&](std::size_t job) {
      // A scratch per job, because scratch_ has only the 16 of a full minibatch's chunks, while
      // 10000 held-out rows make 40 jobs. The output gradient comes with the score and is dropped.
      MlpScratch pass(shape_);
      std::vector<float> outputGradient(format_.outputs);
      for (std::size_t k = job * kRowsPerScoreJob; k < std::min(test.size(), (job + 1) * kRowsPerScoreJob); ++k) {
        const std::span<const float> outputs = forward(shape_, parameters_, rows_.inputs(test[k]), pass);
        const RowScore score = scoreRow(format_.loss, outputs, rows_.target(test[k]), outputGradient);
        totals[job].loss += score.loss;
        totals[job].absoluteError += score.absoluteError;
        totals[job].correct += score.correct ? 1 : 0;
      }
    });
    HeldOutTotals sum;
    for (const HeldOutTotals& part : totals) {
      sum.loss += part.loss;
      sum.absoluteError += part.absoluteError;
      sum.correct += part.correct;
    }
    const double count = static_cast<double>(test.size());
    char line[160];
    if (format_.loss == Loss::meanSquared) {
      std::snprintf(line, sizeof line, "%.*s epoch %d: held-out loss %.5f, mean absolute error %.5f",
                    static_cast<int>(name.size()), name.data(), epoch, sum.loss / count, sum.absoluteError / count);
    } else {
      std::snprintf(line, sizeof line, "%.*s epoch %d: held-out loss %.5f, accuracy %.4f",
                    static_cast<int>(name.size()), name.data(), epoch, sum.loss / count,
                    static_cast<double>(sum.correct) / count);
    }
    log << line << std::endl;
  }

  const RowFormat& format_;
  const RowSet& rows_;
  const TrainingOptions& options_;
  MlpShape shape_;
  std::vector<float> parameters_;
  AdamState adam_;
  std::vector<std::vector<float>> chunkGradients_;
  std::vector<MlpScratch> scratch_;
  // Declared last and so destroyed first: its workers are joined while the buffers they use still
  // exist.
  JobPool pool_;
};

}  // namespace

TrainedNet trainNet(const RowFormat& format, const RowSet& rows, const TrainingOptions& options,
                    std::string_view name, std::ostream& log) {
  return NetTrainer(format, rows, options).train(name, log);
}

}  // namespace tamrik::train
