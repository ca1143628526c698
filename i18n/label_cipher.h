// The key stream that keeps the label set scrambled in the program (see catalog.h, "Labels kept
// scrambled in the program"). Used by the decoder at start-up and by the i18n_labels tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/catalog.h"

namespace tamrik::i18n::detail {

inline constexpr std::uint32_t kLabelKey = 0x7a3c91e5u;

// The start of the key stream for one text of the set.
constexpr std::uint32_t labelStreamSeed(std::size_t index, Language language) {
  std::uint32_t seed = kLabelKey ^ (static_cast<std::uint32_t>(index) * 0x9e3779b9u) ^
                       (language == Language::russian ? 0x5bd1e995u : 0u);
  // xorshift never leaves the state 0, so that one seed is moved elsewhere.
  return seed == 0 ? kLabelKey : seed;
}

// XORs every byte of `bytes` with the key stream that starts at `seed`; applying it twice gives the
// input back, so the same function scrambles and unscrambles.
inline std::string scrambleBytes(std::string_view bytes, std::uint32_t seed) {
  std::string out(bytes);
  std::uint32_t state = seed;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(static_cast<unsigned char>(c) ^ (state & 0xffu));
  }
  return out;
}

}  // namespace tamrik::i18n::detail
