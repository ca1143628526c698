#include "server/lobby/display_name.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace tamrik::server {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

bool isControlOrFormat(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

}  // namespace

std::string cleanDisplayName(std::string_view raw) {
  // 1. Decode, replacing each ill-formed sequence, and drop the invisible characters.
  std::vector<UChar32> kept;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw.data());
  const auto length = static_cast<std::int32_t>(raw.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = kReplacement;
    if (!isControlOrFormat(c)) kept.push_back(c);
  }

  // 2. Trim, cut to the limit, and trim what the cut left at the end.
  auto begin = kept.begin();
  auto end = kept.end();
  while (begin != end && u_isUWhiteSpace(*begin)) ++begin;
  if (end - begin > static_cast<std::ptrdiff_t>(kMaxNameCodePoints)) end = begin + kMaxNameCodePoints;
  while (end != begin && u_isUWhiteSpace(*(end - 1))) --end;
  if (begin == end) return std::string(kDefaultPlayerName);

  // 3. Encode again.
  std::string name;
  for (auto it = begin; it != end; ++it) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t size = 0;
    U8_APPEND_UNSAFE(buffer, size, *it);  // every code point here is a valid scalar value
    name.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  }
  return name;
}

}  // namespace tamrik::server
