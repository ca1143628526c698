/*
 * Recomputes the commitment from the revealed salt and seed, then replays the shuffles and
 * compares the seat's hand with every recorded deal. The commitment comes first, so the replay
 * only runs for a seed the table was bound to; with no deal recorded, that match alone gives ok.
 */
#include "online/protocol/seed_check.h"

#include <algorithm>

#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "online/protocol/seed_commitment.h"

namespace tamrik::online {

std::string describe(const SeedFinding& finding) {
  switch (finding.kind) {
    case SeedFinding::Kind::ok:
      return "seed check: every deal follows from the revealed seed";
    case SeedFinding::Kind::commitmentMismatch:
      return "seed check: the revealed seed does not match the table's commitment";
    case SeedFinding::Kind::dealMismatch:
      return "seed check: the deal of round " + std::to_string(finding.round) + " does not follow from the revealed seed";
  }
  return "seed check";
}

SeedFinding SeedCheck::check(const SeedReveal& reveal) const {
  const std::optional<SaltBytes> salt = saltFromHex(reveal.salt);
  if (!salt || seedCommitment(*salt, reveal.seed) != commitment_) return {SeedFinding::Kind::commitmentMismatch, 0};

  // Each round's hand for the seat, in order: a round no match reaches was never dealt by this seed.
  int rounds = 0;
  for (const auto& [round, hand] : deals_) {
    // Deals seen for rounds 0 and 2 give 3: round 1 must be shuffled too, as the generator carries
    // on from deal to deal.
    if (round >= 0 && round < kRoundLimit) rounds = std::max(rounds, round + 1);
  }
  std::vector<CardSet> dealt;
  DealRng rng(reveal.seed);
  for (int round = 0; round < rounds; ++round) dealt.push_back(CardSet::of(deal(shuffle(rng)).hands[mySeat_]));

  for (const auto& [round, hand] : deals_) {
    // The range tests precede dealt[round], so an out-of-range round is reported without being
    // used as an index.
    if (round < 0 || round >= rounds || dealt[round] != hand) return {SeedFinding::Kind::dealMismatch, round};
  }
  return {};
}

}  // namespace tamrik::online
