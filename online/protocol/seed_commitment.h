// The seed commitment a table publishes in "gameStarted" before its first deal, and reveals the inputs
// of in "seedReveal" after "matchFinished", so that anyone can check every deal of the match.
//
// The commitment is SHA-256 over exactly 24 bytes: the salt's 16 bytes, followed by the seed as 8 bytes
// of big-endian two's complement (the int64 value's bits, most significant byte first). It is written
// as 64 lower-case hex digits. On the wire the salt is the 32 lower-case hex digits of its 16 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamrik::online {

using SaltBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of a salt's wire text; absent unless it is exactly 32 hex digits (either case).
std::optional<SaltBytes> saltFromHex(std::string_view hex);

// The 32 lower-case hex digits of the salt.
std::string saltToHex(const SaltBytes& salt);

// The commitment to `seed` under `salt`: 64 lower-case hex digits.
std::string seedCommitment(const SaltBytes& salt, std::int64_t seed);

}  // namespace tamrik::online
