/*
 * Checks the bucket layout at its edges and over a growing series of times, then the mean and
 * quantiles of two merged histograms. The expected quantiles are computed with bucketOf and
 * bucketEnd, so the second test relies on the layout that the first one pins down.
 */
#include "tools/cli/decision_times.h"

#include <gtest/gtest.h>

namespace tamrik::cli {
namespace {

using std::chrono::nanoseconds;

TEST(DecisionTimesTest, BucketsAreExactThenAThirtySecondOfAnOctaveWide) {
  struct Case {
    std::int64_t ns;
    std::size_t bucket;
    std::int64_t end;
  };
  // The cases sit on the seams: a negative time counts as 0, 64 starts the two-nanosecond buckets,
  // 128 the four-nanosecond ones, and 2^41 falls into the last bucket, whose end it equals rather
  // than precedes.
  const Case cases[] = {
      {-5, 0, 1},   {0, 0, 1},     {63, 63, 64},  {64, 64, 66},  {65, 64, 66},  {66, 65, 68},
      {127, 95, 128}, {128, 96, 132}, {2'000'000, 64 + 14 * 32 + 29, 2'031'616},
      {std::int64_t{1} << 41, DecisionTimes::kBuckets - 1, (std::int64_t{64} << 35)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecisionTimes::bucketOf(c.ns), c.bucket) << c.ns;
    EXPECT_EQ(DecisionTimes::bucketEnd(DecisionTimes::bucketOf(c.ns)), c.end) << c.ns;
  }
  // Every time below 2^41 ns lies in its bucket, which is at most 1/32 of the time wide.
  for (std::int64_t ns = 1; ns < (std::int64_t{1} << 41); ns = ns * 3 / 2 + 1) {
    const std::size_t bucket = DecisionTimes::bucketOf(ns);
    const std::int64_t start = bucket == 0 ? 0 : DecisionTimes::bucketEnd(bucket - 1);
    EXPECT_LE(start, ns);
    EXPECT_LT(ns, DecisionTimes::bucketEnd(bucket));
    // The floor of 1 is for the exact buckets, where ns / 32 can be 0 though the bucket is one
    // nanosecond wide.
    EXPECT_LE(DecisionTimes::bucketEnd(bucket) - start, std::max<std::int64_t>(1, ns / 32)) << ns;
  }
}

TEST(DecisionTimesTest, MeanAndQuantilesOfMergedTimes) {
  DecisionTimes times;
  EXPECT_FALSE(times.meanMs());
  EXPECT_FALSE(times.quantileMs(0.99));
  // 98 decisions of 1 ms and two of 50 ms, in two halves added up.
  DecisionTimes other;
  for (int k = 0; k < 49; ++k) times.add(nanoseconds(1'000'000));
  for (int k = 0; k < 49; ++k) other.add(nanoseconds(1'000'000));
  times.add(nanoseconds(50'000'000));
  other.add(nanoseconds(50'000'000));
  times.add(other);
  EXPECT_EQ(times.count(), 100);
  EXPECT_DOUBLE_EQ(*times.meanMs(), 1.98);
  const double bucketOfOneMs = DecisionTimes::bucketEnd(DecisionTimes::bucketOf(1'000'000)) / 1e6;
  const double bucketOfFiftyMs = DecisionTimes::bucketEnd(DecisionTimes::bucketOf(50'000'000)) / 1e6;
  EXPECT_DOUBLE_EQ(*times.quantileMs(0.5), bucketOfOneMs);
  // The short decisions hold ranks 1 to 98, so 0.98 still gives their bucket, while 0.99 asks for
  // rank 99, the first long one.
  EXPECT_DOUBLE_EQ(*times.quantileMs(0.98), bucketOfOneMs);
  EXPECT_DOUBLE_EQ(*times.quantileMs(0.99), bucketOfFiftyMs);
  EXPECT_DOUBLE_EQ(*times.quantileMs(1.0), bucketOfFiftyMs);
  EXPECT_GT(bucketOfFiftyMs, 50.0);
  // The bucket of 50 ms ends at 48 << 20 = 50,331,648 ns, below the bound of 51.5625 ms.
  EXPECT_LT(bucketOfFiftyMs, 50.0 * 33 / 32);
}

}  // namespace
}  // namespace tamrik::cli
