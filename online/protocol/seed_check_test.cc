// The seed check on a commitment computed apart from this code (see the commitment's own tests) and
// on deals drawn from the same seed by the core's generator.
#include "online/protocol/seed_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/deal_rng.h"

namespace tamrik::online {
namespace {

// Seed, salt and commitment belong together: changing one of the three alone makes the rows that
// expect a match fail.
constexpr std::int64_t kSeed = 1624223010142;
constexpr const char* kSalt = "ffeeddccbbaa99887766554433221100";
constexpr const char* kCommitment = "5589daae7da85957c9ff3cd3d0196cb3b31989ac55b733dd1c81ab50fc04460c";

// The deals of rounds 0 .. count-1 of kSeed.
std::vector<Deal> dealsOfSeed(int count) {
  // One generator serves all the rounds, so deals[r] comes from the (r + 1)-th shuffle. A new
  // generator per round would repeat the deal of round 0.
  DealRng rng(kSeed);
  std::vector<Deal> deals;
  for (int round = 0; round < count; ++round) deals.push_back(deal(shuffle(rng)));
  return deals;
}

CardList reversed(CardList cards) {
  std::reverse(cards.begin(), cards.end());
  return cards;
}

// Each row feeds the deals seen to a new SeedCheck and compares the whole finding, round included.
// The last three rows already fail at the commitment, which is why their expected round is 0.
TEST(SeedCheck, TheRevealedSeedMustMatchTheCommitmentAndDealEveryHandSeen) {
  const std::vector<Deal> deals = dealsOfSeed(3);
  struct Case {
    const char* what;
    int mySeat;
    std::vector<DealEvent> seen;
    SeedReveal reveal;
    SeedFinding expected;
  };
  const SeedReveal revealed{kSeed, kSalt};
  // A seen deal is written as hand, then round. In "another seat's hand" round 0 is right and
  // round 1 holds seat 2's cards where seat 1's are due, so the finding names round 1. "Another
  // salt" differs from kSalt in its last digit only.
  const Case cases[] = {
      {"all three rounds, one of them twice (a rejoin)", 2,
       {{deals[0].hands[2], 0}, {deals[1].hands[2], 1}, {deals[1].hands[2], 1}, {deals[2].hands[2], 2}},
       revealed, {}},
      {"a hand in another order is the same hand", 1, {{reversed(deals[1].hands[1]), 1}}, revealed, {}},
      {"no deal seen", 0, {}, revealed, {}},
      {"another seat's hand", 1, {{deals[0].hands[1], 0}, {deals[1].hands[2], 1}}, revealed,
       {SeedFinding::Kind::dealMismatch, 1}},
      {"a round's hand given for the next round", 0, {{deals[0].hands[0], 1}}, revealed,
       {SeedFinding::Kind::dealMismatch, 1}},
      {"a round beyond any match", 0, {{deals[0].hands[0], 500}}, revealed, {SeedFinding::Kind::dealMismatch, 500}},
      {"a negative round", 0, {{deals[0].hands[0], -1}}, revealed, {SeedFinding::Kind::dealMismatch, -1}},
      {"another seed", 0, {{deals[0].hands[0], 0}}, {kSeed + 1, kSalt}, {SeedFinding::Kind::commitmentMismatch, 0}},
      {"another salt", 0, {}, {kSeed, "ffeeddccbbaa99887766554433221101"}, {SeedFinding::Kind::commitmentMismatch, 0}},
      {"no salt", 0, {}, {kSeed, ""}, {SeedFinding::Kind::commitmentMismatch, 0}},
  };
  for (const Case& c : cases) {
    SeedCheck check(kCommitment, c.mySeat);
    for (const DealEvent& seen : c.seen) check.sawDeal(seen);
    // Does not stop the loop: a failing row is named by its text and the later rows still run.
    EXPECT_EQ(check.check(c.reveal), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tamrik::online
