#include "base/frame_pool.h"

#include <array>
#include <new>
#include <utility>

namespace tamrik::detail {
namespace {

// Frames are grouped by size in 64-byte classes up to 2 KiB; larger ones go to the allocator.
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClassCount = 32;
constexpr std::size_t kKeptPerClass = 256;

struct FreeFrame {
  FreeFrame* next;
};

struct Pool {
  std::array<FreeFrame*, kClassCount> heads{};
  std::array<std::size_t, kClassCount> counts{};
  ~Pool() {
    for (FreeFrame* head : heads) {
      while (head) ::operator delete(std::exchange(head, head->next));
    }
  }
};

thread_local Pool pool;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every frame goes to the allocator, so a use after free is still caught.
void* allocateFrame(std::size_t size) { return ::operator new(size); }
void freeFrame(void* frame, std::size_t) noexcept { ::operator delete(frame); }
#else
static std::size_t classOf(std::size_t size) { return (size + kClassBytes - 1) / kClassBytes - 1; }

void* allocateFrame(std::size_t size) {
  const std::size_t index = classOf(size);
  if (index >= kClassCount) return ::operator new(size);
  if (FreeFrame* frame = pool.heads[index]) {
    pool.heads[index] = frame->next;
    --pool.counts[index];
    return frame;
  }
  return ::operator new((index + 1) * kClassBytes);
}

void freeFrame(void* frame, std::size_t size) noexcept {
  const std::size_t index = classOf(size);
  if (index >= kClassCount || pool.counts[index] >= kKeptPerClass) {
    ::operator delete(frame);
    return;
  }
  auto* node = static_cast<FreeFrame*>(frame);
  node->next = pool.heads[index];
  pool.heads[index] = node;
  ++pool.counts[index];
}
#endif

}  // namespace tamrik::detail
