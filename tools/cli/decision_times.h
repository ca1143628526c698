// The wall times of many decisions in a histogram of fixed size: a mean, and quantiles to about 3%,
// whatever the number of decisions.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tamrik::cli {

class DecisionTimes {
 public:
  // Exact buckets of one nanosecond below kExactBelow, then 32 buckets per power of two up to 2^41 ns
  // (about 37 minutes); longer times share the last bucket.
  static constexpr std::int64_t kExactBelow = 64;
  static constexpr int kStepsPerOctave = 32;
  static constexpr std::size_t kBuckets = kExactBelow + 35 * kStepsPerOctave;

  void add(std::chrono::nanoseconds time);
  void add(const DecisionTimes& other);

  std::int64_t count() const noexcept { return count_; }
  // The mean in milliseconds; nothing without a decision.
  std::optional<double> meanMs() const;
  // The upper end of the bucket holding the q-quantile (the smallest time that at least q of the
  // decisions do not exceed), in milliseconds; nothing without a decision. REQUIRES: 0 < q <= 1.
  std::optional<double> quantileMs(double q) const;

  // The bucket of a time in nanoseconds, and the first time past a bucket.
  static std::size_t bucketOf(std::int64_t ns) noexcept;
  static std::int64_t bucketEnd(std::size_t bucket) noexcept;

  friend bool operator==(const DecisionTimes&, const DecisionTimes&) = default;

 private:
  std::int64_t count_ = 0;
  std::int64_t totalNs_ = 0;
  std::array<std::int64_t, kBuckets> buckets_{};
};

}  // namespace tamrik::cli
