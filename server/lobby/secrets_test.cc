/*
 * Tests the drawing and checking of table codes, session tokens, match seeds and salts. Code
 * drawing is checked exactly with scripted bytes, and hashing with fixed digests. The random
 * generators are checked by properties that each draw must have, or that fail only with negligible
 * probability over the draws made.
 */
#include "server/lobby/secrets.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tamrik::server {
namespace {

TEST(TableCode, SkipsBytesAboveTheLastFullRoundOfTheAlphabet) {
  // 248 = 8 x 31 is the first byte that would favour the alphabet's first characters.
  std::vector<std::uint8_t> bytes{255, 0, 248, 30, 31, 247, 250, 61, 100};
  // Counts the bytes consumed; at() throws if the code asks for more than the nine supplied.
  std::size_t next = 0;
  const std::string code = codeFromBytes([&] { return bytes.at(next++); });
  // 0, 30, 31, 247, 61, 100 are kept: A, 9, A (31 % 31), 9 (247 % 31), 9 (61 % 31), H (100 % 31 = 7).
  EXPECT_EQ(code, "A9A99H");
  // All nine bytes are used: six kept, and 255, 248 and 250 skipped.
  EXPECT_EQ(next, bytes.size());
}

TEST(TableCode, FreshCodesUseTheAlphabetAndAvoidTakenOnes) {
  // The transparent comparator lets contains() look up a string_view without building a string.
  std::set<std::string, std::less<>> taken;
  for (int i = 0; i < 200; ++i) {
    const std::string code = newTableCode([&](std::string_view c) { return taken.contains(c); });
    ASSERT_EQ(code.size(), kCodeLength);
    EXPECT_EQ(code.find_first_not_of(kCodeAlphabet), std::string::npos) << code;
    EXPECT_TRUE(taken.insert(code).second) << "a taken code was given again: " << code;
  }
  // Codes are drawn again until one is free: here the first four are taken.
  std::vector<std::string> offered;
  const std::string code = newTableCode([&](std::string_view c) {
    offered.emplace_back(c);
    // The size is read after the append, so offers one to four count as taken and the fifth, where
    // 5 < 5 is false, is accepted.
    return offered.size() < 5;
  });
  ASSERT_EQ(offered.size(), 5u);
  EXPECT_EQ(code, offered.back());
}

TEST(TableCode, TypedCodesAreReadInAnyCase) {
  EXPECT_EQ(normaliseCode("k7m2qx"), "K7M2QX");
  EXPECT_EQ(normaliseCode("K7m2Qx"), "K7M2QX");
  EXPECT_EQ(normaliseCode("K7M2QX"), "K7M2QX");
}

TEST(SessionToken, Is128RandomBitsInLowerCaseHex) {
  const std::string a = newSessionToken();
  const std::string b = newSessionToken();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(newMatchSalt().size(), 32u);
  EXPECT_EQ(newMatchSalt().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SessionToken, ComparisonNeedsEveryCharacter) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string other;
    bool equal;
  };
  // Differences at either end show that the whole token is compared; the shorter entries must be
  // rejected on length before any bytes are read.
  const Case cases[] = {
      {token, true},
      {"0123456789abcdef0123456789abcdee", false},  // last character
      {"1123456789abcdef0123456789abcdef", false},  // first character
      {"0123456789abcdef0123456789abcde", false},   // one shorter
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tokensEqual(token, c.other), c.equal) << c.other;
}

TEST(SessionToken, IsHashedAsTheLowerCaseHexOfItsSha256) {
  struct Case {
    std::string_view token;
    std::string_view hash;
  };
  // Fixed digests pin both the hash and its hex form; a change to either would stop stored hashes
  // from matching their tokens.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenHash(c.token), c.hash) << c.token;
}

TEST(MatchSeed, IsNeverNegativeFitsADoubleExactlyAndVaries) {
  std::set<std::int64_t> seeds;
  bool highBitSeen = false;
  for (int i = 0; i < 64; ++i) {
    const std::int64_t seed = newMatchSeed();
    EXPECT_GE(seed, 0);
    EXPECT_LT(seed, kMatchSeedLimit);
    // The upper half starts at 2^52, so a seed lands there only when its top bit is set. Each draw
    // has an even chance, so 64 misses in a row are practically impossible.
    highBitSeen = highBitSeen || seed >= kMatchSeedLimit / 2;
    seeds.insert(seed);
  }
  EXPECT_TRUE(highBitSeen);  // all 53 bits are drawn
  // Allows up to three repeats among the 64 draws, though even one is very unlikely with 53 random
  // bits.
  EXPECT_GT(seeds.size(), 60u);
}

}  // namespace
}  // namespace tamrik::server
