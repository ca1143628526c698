// What every fuzz target uses to report a broken property: an abort, which libFuzzer records as a
// finding with the input that caused it.
#pragma once

#include <cstdlib>

namespace tamrik::fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace tamrik::fuzzing
