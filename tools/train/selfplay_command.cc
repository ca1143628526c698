/*
 * Plays the requested matches on worker threads and writes their training rows to three files in
 * match order. run() parses the options, reads and checks the models, opens the files and calls
 * playInOrder(). There the workers claim match numbers and leave finished batches in a shared map,
 * while the calling thread takes the batches out in turn and writes them. The counts are printed
 * after the files have closed without an error.
 */
#include "tools/train/selfplay_command.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "players/neural_worker.h"
#include "tools/cli/cli_args.h"
#include "tools/train/selfplay_match.h"

namespace tamrik::train {
namespace {

using ModelFiles = std::array<players::ModelBytes, 3>;

// The three files of the models folder, checked by building a model set once.
ModelFiles readModels(const std::string& folder) {
  const players::NeuralWorker::ModelLoader read = players::modelFilesIn(folder);
  ModelFiles files;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string asset = players::NeuralWorker::kModelAssets[k];
    // An asset without a slash is kept whole: find_last_of gives npos, and npos + 1 wraps to 0.
    const std::string name = asset.substr(asset.find_last_of('/') + 1);
    std::optional<players::ModelBytes> bytes = read(asset);
    if (!bytes) throw std::runtime_error("cannot read " + folder + "/" + name);
    files[k] = std::move(*bytes);
  }
  try {
    // The set is dropped at once, and each SelfPlayer parses the bytes again for its own thread.
    // Building it here reports a bad file with its folder before a thread starts.
    players::ModelSet check(files[0], files[1], files[2]);
  } catch (const std::exception& error) {
    throw std::runtime_error("unusable models in " + folder + ": " + error.what());
  }
  return files;
}

class RowFiles {
 public:
  explicit RowFiles(const std::string& folder)
      : folder_(folder),
        world_(folder + "/world.rows", std::ios::binary),
        hand_(folder + "/hand.rows", std::ios::binary),
        play_(folder + "/play.rows", std::ios::binary) {
    if (!world_ || !hand_ || !play_) throw std::runtime_error("cannot write to " + folder);
  }

  void write(const RowBatch& batch) {
    world_ << batch.world;
    hand_ << batch.hand;
    play_ << batch.play;
    counts_ += batch.counts;
  }

  // Fails when any write did not reach the files.
  void close() {
    // Closing flushes what is still buffered and may itself fail, so the streams are tested after
    // it. A write that failed earlier also shows here, because a stream stays in its failed state.
    world_.close();
    hand_.close();
    play_.close();
    if (!world_ || !hand_ || !play_) throw std::runtime_error("could not write every row to " + folder_);
  }

  const RowCounts& counts() const { return counts_; }

 private:
  std::string folder_;
  std::ofstream world_;
  std::ofstream hand_;
  std::ofstream play_;
  RowCounts counts_;
};

// Plays matches 0 to count - 1 on `threads` threads and hands each match's rows to `files` in match
// order. At most a few matches per thread wait to be written, so memory stays small.
void playInOrder(std::int64_t count, std::int64_t firstSeed, int threads, const std::optional<ModelFiles>& models,
                 RowFiles& files) {
  // A match may start while its number is below written + window. With 2 threads the window is 8,
  // so after 5 written matches the numbers up to 12 may start.
  const std::int64_t window = std::int64_t{threads} * 4;
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::int64_t, RowBatch> done;
  std::int64_t next = 0;
  std::int64_t written = 0;
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      // Built inside the try, because an exception leaving a thread's function would end the
      // process.
      SelfPlayer player(models);
      for (;;) {
        std::int64_t match = 0;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return failure || next >= count || next < written + window; });
          if (failure || next >= count) return;
          match = next++;
        }
        // Played without the lock so that matches run side by side. The seed comes from the match
        // number, so it does not matter which thread claims it.
        RowBatch batch = player.play(firstSeed + match);
        {
          const std::lock_guard lock(mutex);
          done.emplace(match, std::move(batch));
        }
        // Workers and the writing thread wait on the same condition, so a single wake-up could go
        // to one that cannot use it.
        changed.notify_all();
      }
    } catch (...) {
      {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      changed.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  while (written < count) {
    RowBatch batch;
    {
      std::unique_lock lock(mutex);
      // Waits for the one match that is due; later ones that finish first stay in the map.
      changed.wait(lock, [&] { return failure || done.count(written) > 0; });
      if (failure) break;
      auto found = done.find(written);
      batch = std::move(found->second);
      done.erase(found);
    }
    files.write(batch);
    {
      const std::lock_guard lock(mutex);
      ++written;
    }
    changed.notify_all();
  }
  // Joins the workers, which leave once no match is left or a failure is set. After that `failure`
  // can be read without the lock.
  workers.clear();
  if (failure) std::rethrow_exception(failure);
}

int run(const std::vector<std::string>& args, std::ostream& out) {
  const cli::Options options(args, {"matches", "seed", "out", "models", "threads"}, {});
  const std::int64_t matches = options.required("matches", 1, 10'000'000);
  const std::int64_t firstSeed = options.value("seed") ? options.integer("seed", 0, 1'000'000'000) : 1;
  const int threads = options.value("threads") ? static_cast<int>(options.integer("threads", 1, 256)) : 1;
  if (!options.value("out")) throw cli::UsageError("--out is required");
  // Read before RowFiles opens the files, because opening them empties what an earlier run left
  // there.
  const std::optional<ModelFiles> models =
      options.value("models") ? std::optional(readModels(*options.value("models"))) : std::nullopt;

  const auto start = std::chrono::steady_clock::now();
  RowFiles files(*options.value("out"));
  playInOrder(matches, firstSeed, threads, models, files);
  files.close();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const RowCounts& counts = files.counts();
  out << "world " << counts.world << " rows (" << counts.worldExact << " searched out exactly), hand "
            << counts.hand << " rows, play " << counts.play << " rows\n"
            << matches << " matches in " << seconds << " s on " << threads << " threads ("
            << static_cast<double>(matches) / seconds << " matches/s)\n";
  return 0;
}

}  // namespace

int runSelfPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return run(args, out);
  } catch (const cli::UsageError& error) {
    err << "tamrik-selfplay: " << error.what()
        << " (usage: tamrik-selfplay --matches N [--seed S] --out DIR [--models DIR] [--threads T])\n";
    return 2;
  } catch (const std::exception& error) {
    err << "tamrik-selfplay: " << error.what() << '\n';
    return 1;
  }
}

}  // namespace tamrik::train

