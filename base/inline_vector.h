// InlineVector<T, N>: a vector of at most N trivially copyable values stored in place.
// Hands, tricks and card lists are small and copied into every request; keeping them inline makes
// those copies plain memory copies with no allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace tamrik {

template <typename T, std::size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(N <= 255);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  constexpr InlineVector() = default;
  constexpr InlineVector(std::initializer_list<T> values) {
    for (const T& value : values) push_back(value);
  }
  template <typename Range>
  static constexpr InlineVector from(const Range& values) {
    InlineVector result;
    for (const auto& value : values) result.push_back(value);
    return result;
  }

  constexpr std::size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  static constexpr std::size_t capacity() noexcept { return N; }

  constexpr T* begin() noexcept { return items_.data(); }
  constexpr T* end() noexcept { return items_.data() + size_; }
  constexpr const T* begin() const noexcept { return items_.data(); }
  constexpr const T* end() const noexcept { return items_.data() + size_; }
  constexpr T* data() noexcept { return items_.data(); }
  constexpr const T* data() const noexcept { return items_.data(); }

  constexpr T& operator[](std::size_t i) noexcept { return items_[i]; }
  constexpr const T& operator[](std::size_t i) const noexcept { return items_[i]; }
  constexpr T& front() noexcept { return items_[0]; }
  constexpr const T& front() const noexcept { return items_[0]; }
  constexpr T& back() noexcept { return items_[size_ - 1]; }
  constexpr const T& back() const noexcept { return items_[size_ - 1]; }

  // REQUIRES: size() < N.
  constexpr void push_back(const T& value) noexcept {
    assert(size_ < N);
    items_[size_++] = value;
  }
  constexpr void pop_back() noexcept { --size_; }
  constexpr void clear() noexcept { size_ = 0; }

  // Removes the element at `position`, keeping the order of the rest.
  constexpr void erase(const T* position) noexcept {
    T* at = begin() + (position - begin());
    std::copy(at + 1, end(), at);
    --size_;
  }
  // Removes the first element equal to `value`; returns whether one was found.
  constexpr bool eraseValue(const T& value) noexcept {
    const T* found = std::find(begin(), end(), value);
    if (found == end()) return false;
    erase(found);
    return true;
  }
  constexpr bool contains(const T& value) const noexcept {
    return std::find(begin(), end(), value) != end();
  }

  friend constexpr bool operator==(const InlineVector& a, const InlineVector& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<T, N> items_{};
  std::uint8_t size_ = 0;
};

}  // namespace tamrik
