#include "tools/loadtest/latency_stats.h"

#include <algorithm>

namespace tamrik::loadtest {

LatencySummary summarize(std::vector<double> samples) {
  LatencySummary summary;
  summary.count = samples.size();
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  summary.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  // The rank ceil(0.99 n), counted from 1, in integers so that 100 samples give rank 99 exactly.
  const std::size_t rank = (99 * n + 99) / 100;
  summary.p99 = samples[rank - 1];
  summary.max = samples.back();
  return summary;
}

}  // namespace tamrik::loadtest
