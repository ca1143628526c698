// The check of a table's deals against the seed it committed to. "gameStarted" carries a commitment to
// the match's seed; "seedReveal", after the match, the seed and salt. The client then recomputes the
// commitment and replays the deals: round r is the (r + 1)-th shuffle of DealRng(seed), and the hand
// dealt to the player's table seat must be, as a set, the hand the player was shown for that round.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/card_types.h"
#include "online/protocol/messages.h"

namespace tamrik::online {

struct SeedFinding {
  enum class Kind : std::uint8_t { ok, commitmentMismatch, dealMismatch };
  Kind kind = Kind::ok;
  int round = 0;  // dealMismatch: the first round seen whose hand the seed does not deal

  bool ok() const { return kind == Kind::ok; }
  friend bool operator==(const SeedFinding&, const SeedFinding&) = default;
};

// The log line of a finding: "seed check: " + what was found.
std::string describe(const SeedFinding& finding);

class SeedCheck {
 public:
  // "gameStarted"'s commitment, and the player's table seat.
  // REQUIRES: mySeat is 0, 1 or 2.
  SeedCheck(std::string commitment, int mySeat) : commitment_(std::move(commitment)), mySeat_(mySeat) {}

  // A "deal" the player was shown (a rejoin's repeat of a deal does no harm).
  void sawDeal(const DealEvent& deal) { deals_.emplace_back(deal.round, CardSet::of(deal.hand)); }

  // The commitment first (a salt that is not 32 hex digits cannot match), then every deal seen.
  SeedFinding check(const SeedReveal& reveal) const;

 private:
  std::string commitment_;
  int mySeat_;
  std::vector<std::pair<int, CardSet>> deals_;
};

}  // namespace tamrik::online
