/*
 * Counts decision times per bucket, so that histograms can be merged without the single times.
 * bucketOf and bucketEnd describe the same layout and must change together, because quantileMs
 * finds a bucket by rank and turns it back into a time. The mean bypasses the buckets and comes
 * from the exact sum.
 */
#include "tools/cli/decision_times.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tamrik::cli {

std::size_t DecisionTimes::bucketOf(std::int64_t ns) noexcept {
  if (ns < kExactBelow) return static_cast<std::size_t>(std::max<std::int64_t>(ns, 0));
  // ns = (32 + step) << (octave - 5): the octave's leading bit and the five bits below it.
  const auto bits = static_cast<std::uint64_t>(ns);
  const int octave = std::bit_width(bits) - 1;
  // The shift leaves a number from 32 to 63. For 2,000,000 ns the octave is 20, the shifted value
  // 61 and the step 29, giving bucket 64 + 14 * 32 + 29 = 541.
  const auto step = static_cast<std::size_t>((bits >> (octave - 5)) - kStepsPerOctave);
  const std::size_t bucket = kExactBelow + static_cast<std::size_t>(octave - 6) * kStepsPerOctave + step;
  // 2^41 ns would land on index kBuckets, one past the end of the array.
  return std::min(bucket, kBuckets - 1);
}

std::int64_t DecisionTimes::bucketEnd(std::size_t bucket) noexcept {
  if (bucket < kExactBelow) return static_cast<std::int64_t>(bucket) + 1;
  const std::size_t octave = 6 + (bucket - kExactBelow) / kStepsPerOctave;
  const std::size_t step = (bucket - kExactBelow) % kStepsPerOctave;
  return static_cast<std::int64_t>(kStepsPerOctave + step + 1) << (octave - 5);
}

void DecisionTimes::add(std::chrono::nanoseconds time) {
  ++count_;
  totalNs_ += time.count();
  ++buckets_[bucketOf(time.count())];
}

void DecisionTimes::add(const DecisionTimes& other) {
  count_ += other.count_;
  totalNs_ += other.totalNs_;
  for (std::size_t k = 0; k < kBuckets; ++k) buckets_[k] += other.buckets_[k];
}

std::optional<double> DecisionTimes::meanMs() const {
  if (count_ == 0) return std::nullopt;
  return static_cast<double>(totalNs_) / static_cast<double>(count_) / 1e6;
}

std::optional<double> DecisionTimes::quantileMs(double q) const {
  if (count_ == 0) return std::nullopt;
  // Ranks count from 1: among 100 decisions, q = 0.99 asks for the 99th shortest.
  const auto rank = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(q * static_cast<double>(count_))));
  std::int64_t seen = 0;
  for (std::size_t k = 0; k < kBuckets; ++k) {
    seen += buckets_[k];
    if (seen >= rank) return static_cast<double>(bucketEnd(k)) / 1e6;
  }
  return static_cast<double>(bucketEnd(kBuckets - 1)) / 1e6;
}

}  // namespace tamrik::cli
