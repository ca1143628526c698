// The display name a player chose, made safe to show to other players and to write in the log.
#pragma once

#include <string>
#include <string_view>

namespace tamrik::server {

inline constexpr std::size_t kMaxNameCodePoints = 24;
inline constexpr std::string_view kDefaultPlayerName = "Player";

// The name as the table shows it: malformed UTF-8 replaced by U+FFFD, control and format characters
// (Unicode Cc and Cf: line breaks, bidirectional overrides, zero-width marks) removed, white space
// trimmed at both ends, cut to kMaxNameCodePoints code points; kDefaultPlayerName when nothing is left.
std::string cleanDisplayName(std::string_view raw);

}  // namespace tamrik::server
