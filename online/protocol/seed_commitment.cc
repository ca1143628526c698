/*
 * Converts a salt between bytes and hex text, and hashes salt and seed into the hex commitment.
 * Parsing takes either case but writing gives lower case only, so two commitments can be compared
 * as plain strings.
 */
#include "online/protocol/seed_commitment.h"

#include <openssl/evp.h>

#include <memory>

#include "base/errors.h"

namespace tamrik::online {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

std::optional<int> hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return std::nullopt;
}

template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes) {
  std::string text;
  text.reserve(2 * N);
  for (std::uint8_t byte : bytes) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0f]);
  }
  return text;
}

}  // namespace

std::optional<SaltBytes> saltFromHex(std::string_view hex) {
  SaltBytes salt{};
  // Checked before the loop, which reads up to hex[2 * i + 1] and relies on this length.
  if (hex.size() != 2 * salt.size()) return std::nullopt;
  for (std::size_t i = 0; i < salt.size(); ++i) {
    const std::optional<int> high = hexValue(hex[2 * i]);
    const std::optional<int> low = hexValue(hex[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    // "a7" gives 10 << 4 | 7 = 167; the shift binds tighter than the or.
    salt[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return salt;
}

std::string saltToHex(const SaltBytes& salt) { return toHex(salt); }

std::string seedCommitment(const SaltBytes& salt, std::int64_t seed) {
  std::array<std::uint8_t, 24> input{};
  std::copy(salt.begin(), salt.end(), input.begin());
  const auto bits = static_cast<std::uint64_t>(seed);
  // The shifts run 56, 48 down to 0, independent of the machine's byte order: seed -2 fills bytes
  // 16 to 22 with 0xff and byte 23 with 0xfe.
  for (int i = 0; i < 8; ++i) input[16 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));

  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw StateError("SHA-256 failed");
  }
  return toHex(digest);
}

}  // namespace tamrik::online
