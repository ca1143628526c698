// The trainer's random numbers: splitmix64, self-contained so that a seed gives the same nets with
// any standard library.
#pragma once

#include <cstdint>

namespace tamrik::train {

class TrainingRng {
 public:
  // `stream` separates the draws of different uses of one seed (each net, its initial weights, its
  // shuffles).
  TrainingRng(std::uint64_t seed, std::uint64_t stream) : state_(seed ^ (stream * 0xd1b54a32d192ed03ull)) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1), a multiple of 2^-23.
  float symmetric() { return static_cast<float>(next() >> 40) / static_cast<float>(1u << 23) - 1.0f; }
  // 0 to n - 1. REQUIRES: 1 <= n < 2^32.
  std::uint64_t below(std::uint64_t n) { return ((next() >> 32) * n) >> 32; }

 private:
  std::uint64_t state_;
};

}  // namespace tamrik::train
