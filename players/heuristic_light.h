// The light rule-based player (easy and normal): a widow rule by trump count and score, putting back
// the lowest plain cards, and a play rule that feeds points to the partner and, at level 1, overtakes
// and leads trumps. Pure functions of the request.
#pragma once

#include "core/match_events.h"

namespace tamrik::heuristic {

// Takes the widow when the seven cards and the widow hold at least 5 trumps or a trump score of 60:
// (number - 8) per trump plus half the points (rounded down) of every card.
bool lightTakesWidow(const CardList& hand, const CardList& widow);

// The first `count` cards of `hand` in the order: plain before trump, then fewer points, then the lower
// number. REQUIRES: count <= hand.size().
CardList lightDiscard(const CardList& hand, int count);

// One card of `request.legal`. Only `level > 0` is ever tested: 0 is easy, anything above is normal.
// REQUIRES: `request.legal` is not empty.
Card lightPlay(const PlayRequest& request, int level);

}  // namespace tamrik::heuristic
