// The full player's put-back: a hand-tuned table keyed on the number of plain cards among the seven
// cards held before the widow, which marks cards to exchange with the widow cards.
#pragma once

#include "core/match_events.h"

namespace tamrik::heuristic {

// The cards of `request.hand` to put back, in the order of that hand. Falls back to the light discard
// when `handBefore` is not seven different cards or `widow` not three, or when the table's answer is not
// `rules.widowSize` cards of the hand.
CardList fullDiscard(const DiscardRequest& request);

}  // namespace tamrik::heuristic
