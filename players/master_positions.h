// Positions of a real round for tests, benchmarks and tools: round 0 of a seed, dealt and played by
// the simplest legal policy (every seat plays its first legal card, the widow is refused).
#pragma once

#include <cstdint>

#include "core/match_events.h"

namespace tamrik::players {

// The play request of the seat to move after `tricks` completed tricks and `plays` further cards
// (0-2) of round 0 dealt from `seed`. REQUIRES: tricks 0-6, plays 0-2.
PlayRequest positionAfter(std::int64_t seed, int tricks, int plays);

}  // namespace tamrik::players
