/*
 * Pins the commitment and the salt's hex form to fixed values. One test takes each salt from text
 * to bytes and back and hashes it with a seed; the other covers upper-case input and malformed
 * text.
 */
#include "online/protocol/seed_commitment.h"

#include <gtest/gtest.h>

namespace tamrik::online {
namespace {

// Digests computed apart from this code: printf '<salt hex><seed as 16 hex digits>' | xxd -r -p | sha256sum
TEST(SeedCommitment, IsSha256OfTheSaltThenTheSeedBigEndian) {
  struct Case {
    const char* salt;
    std::int64_t seed;
    const char* digest;
  };
  // The seeds include a negative one, one wider than 32 bits and the smallest int64, so a lost
  // sign or a truncated seed changes a digest.
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", -2, "51ffd41ab9d6b0ab604081c0190d72990732200f5485f590d9ad7d95988ec7c9"},
      {"00112233445566778899aabbccddeeff", 0, "532864bd1d794dc093c60f3512231f8cce14118850738e29bf80897740b679ef"},
      {"ffeeddccbbaa99887766554433221100", 1624223010142,
       "5589daae7da85957c9ff3cd3d0196cb3b31989ac55b733dd1c81ab50fc04460c"},
      {"00000000000000000000000000000000", INT64_MIN,
       "c8fbb61313593757c776af270dc80e9526d4697db5154b6b15d81f5b089acef0"},
  };
  for (const Case& c : cases) {
    const std::optional<SaltBytes> salt = saltFromHex(c.salt);
    // Ends the test on failure, because the lines below dereference the salt.
    ASSERT_TRUE(salt) << c.salt;
    EXPECT_EQ(saltToHex(*salt), c.salt);
    EXPECT_EQ(seedCommitment(*salt, c.seed), c.digest) << c.salt << " " << c.seed;
  }
}

TEST(SeedCommitment, SaltTextIsExactlyThirtyTwoHexDigits) {
  EXPECT_EQ(saltToHex(*saltFromHex("ABCDEF0123456789abcdef0123456789")), "abcdef0123456789abcdef0123456789");
  // The last two have the right length, so only the digit test can reject them.
  for (const char* bad : {"", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f00",
                          "000102030405060708090a0b0c0d0e0g", " 00102030405060708090a0b0c0d0e0f"}) {
    EXPECT_FALSE(saltFromHex(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace tamrik::online
