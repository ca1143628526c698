// The server's secrets and random choices: table codes, session tokens, and each match's seed and salt,
// all drawn from OpenSSL's cryptographic generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tamrik::server {

// Table codes are six characters of an alphabet without look-alikes (no 0/O, no 1/I/L).
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kCodeLength = 6;

// A code drawn from `nextByte`: each character takes the next byte below the largest multiple of the
// alphabet's size (248) and skips the others, so that every character is equally likely.
std::string codeFromBytes(const std::function<std::uint8_t()>& nextByte);

// A fresh random code for which `taken` is false (drawn again while it is true).
std::string newTableCode(const std::function<bool(std::string_view)>& taken);

// A code as a player typed it, in the case the server keeps: ASCII letters upper-cased.
std::string normaliseCode(std::string_view typed);

// A session token: 128 random bits as 32 lower-case hex characters.
std::string newSessionToken();

// The hash under which a session token is stored and compared: 64 lower-case hex digits of its
// SHA-256. Tokens themselves are never stored.
std::string tokenHash(std::string_view token);

// Whether two tokens are equal, in time that depends on their lengths only.
bool tokensEqual(std::string_view a, std::string_view b);

// A match seed: 53 random bits, so never negative, and held exactly by every JSON reader (a reader
// that keeps numbers as doubles, as JavaScript does, rounds larger integers and could not check the
// revealed seed against its commitment).
inline constexpr std::int64_t kMatchSeedLimit = std::int64_t{1} << 53;
std::int64_t newMatchSeed();
// A match salt: 16 random bytes as 32 lower-case hex characters.
std::string newMatchSalt();

}  // namespace tamrik::server
