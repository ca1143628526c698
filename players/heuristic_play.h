// The full player's card play (hard, and master without its models): rules R1-R8 over the cards'
// strength order and fixed groups of cards, looking at the other hands through the request, and a
// random last resort drawn from the seat's own generator.
#pragma once

#include "core/deal_rng.h"
#include "core/match_events.h"

namespace tamrik::heuristic {

// One card of `request.legal`. `sixOfClubsSeen` is the seat's memory within a round: cleared at its
// first play of a round (no completed trick yet), set once it plays the six of clubs or finds it in the
// trick before its own card. `rng` advances only when the rules find nothing and a random card is
// drawn. `request.hands` is read only for a defender; absent hands count as holding nothing higher.
// REQUIRES: `request.legal` is not empty.
Card fullPlay(const PlayRequest& request, bool& sixOfClubsSeen, DealRng& rng);

}  // namespace tamrik::heuristic
