// The latency figures of a run: median, 99th percentile and maximum of the measured times.
#pragma once

#include <cstddef>
#include <vector>

namespace tamrik::loadtest {

struct LatencySummary {
  std::size_t count = 0;
  double median = 0;  // the middle sample, or the mean of the two middle ones for an even count
  double p99 = 0;     // nearest rank: the smallest sample with at least 99% of the samples at or below it
  double max = 0;
  friend bool operator==(const LatencySummary&, const LatencySummary&) = default;
};

// The summary of `samples` in their own unit; all zero for no samples.
LatencySummary summarize(std::vector<double> samples);

}  // namespace tamrik::loadtest
