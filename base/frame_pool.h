// Recycles coroutine frames: a match allocates and frees thousands of small frames of a few sizes,
// and reusing them per thread keeps the allocator out of the hot path of bot matches and searches.
#pragma once

#include <cstddef>

namespace tamrik::detail {

void* allocateFrame(std::size_t size);
void freeFrame(void* frame, std::size_t size) noexcept;

// Base of coroutine promise types whose frames come from the pool.
struct FramePooled {
  static void* operator new(std::size_t size) { return allocateFrame(size); }
  static void operator delete(void* frame, std::size_t size) noexcept { freeFrame(frame, size); }
};

}  // namespace tamrik::detail
