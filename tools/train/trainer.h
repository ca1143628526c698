// Training one net on its rows: Adam on minibatches, 5% of the rows held out to report progress.
// The result depends only on the rows and the options other than `threads`.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "tools/train/mlp.h"
#include "tools/train/training_rows.h"

namespace tamrik::train {

inline constexpr std::size_t kBatchRows = 256;
// A minibatch's gradient is the sum of the gradients of chunks of this many rows, each computed on
// any thread and added in chunk order, so that the thread count cannot change a single bit.
inline constexpr std::size_t kChunkRows = 16;

struct TrainingOptions {
  std::vector<std::uint32_t> hidden{64};
  int epochs = 6;
  float learningRate = 1e-3f;
  std::uint64_t seed = 1;
  std::uint64_t stream = 0;  // separates the nets trained from one seed
  unsigned threads = 1;
};

struct TrainedNet {
  MlpShape shape;
  std::vector<float> parameters;
};

// Trains a net of format.inputs → options.hidden → format.outputs on `rows` with format.loss, averaged
// over each minibatch of kBatchRows rows (the last one of an epoch may be smaller). Starts from
// initialParameters; holds out a seeded 5% of the rows (at least one), shuffles the others before
// every epoch, and after every epoch writes a line "<name> epoch E: held-out loss L" to `log`, with
// the mean absolute error for a regression and the accuracy for a choice among classes.
// Adam: β1 0.9, β2 0.999, ε 1e-8, with PyTorch's bias corrections.
// REQUIRES: rows.size() >= 2, every hidden width 1 to players::kMaxLayerWidth, threads >= 1.
TrainedNet trainNet(const RowFormat& format, const RowSet& rows, const TrainingOptions& options,
                    std::string_view name, std::ostream& log);

}  // namespace tamrik::train
