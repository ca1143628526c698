// Random draws through RAND_bytes and hashes through EVP; a generator or digest that fails is a fault
// of the host, not of the input.
#include "server/lobby/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <span>

#include "base/errors.h"

namespace tamrik::server {
namespace {

void fillRandom(std::span<std::uint8_t> bytes) {
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw StateError("the cryptographic random generator failed");
  }
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

template <std::size_t N>
std::array<std::uint8_t, N> randomArray() {
  std::array<std::uint8_t, N> bytes{};
  fillRandom(bytes);
  return bytes;
}

}  // namespace

std::string codeFromBytes(const std::function<std::uint8_t()>& nextByte) {
  constexpr unsigned kSize = kCodeAlphabet.size();
  constexpr unsigned kLimit = 256 / kSize * kSize;
  std::string code;
  while (code.size() < kCodeLength) {
    unsigned byte = nextByte();
    if (byte < kLimit) code += kCodeAlphabet[byte % kSize];
  }
  return code;
}

std::string newTableCode(const std::function<bool(std::string_view)>& taken) {
  // A batch of bytes per draw; about one byte in thirty is skipped, so a batch rarely runs out.
  std::array<std::uint8_t, 32> batch{};
  std::size_t used = batch.size();
  auto nextByte = [&] {
    if (used == batch.size()) {
      fillRandom(batch);
      used = 0;
    }
    return batch[used++];
  };
  std::string code = codeFromBytes(nextByte);
  while (taken(code)) code = codeFromBytes(nextByte);
  return code;
}

std::string normaliseCode(std::string_view typed) {
  std::string code(typed);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return code;
}

std::string newSessionToken() { return hexOf(randomArray<16>()); }

std::string tokenHash(std::string_view token) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw StateError("SHA-256 could not be computed");
  }
  return hexOf(digest);
}

bool tokensEqual(std::string_view a, std::string_view b) {
  // Tokens all have the same length, so the length reveals nothing; the bytes are compared in full.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::int64_t newMatchSeed() {
  std::uint64_t bits = 0;
  for (std::uint8_t byte : randomArray<8>()) bits = bits << 8 | byte;
  return static_cast<std::int64_t>(bits >> 11);
}

std::string newMatchSalt() { return hexOf(randomArray<16>()); }

}  // namespace tamrik::server
