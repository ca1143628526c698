// The groups of cards that the full player's rule tables name, as sets of core's cards.
#pragma once

#include "core/card_types.h"

namespace tamrik::heuristic {

// The sixes, kings, tens and aces of the three plain suits.
inline constexpr CardSet kPlainSixes = CardSet::ofRank(Rank::six) - CardSet::trumps();
inline constexpr CardSet kPlainKings = CardSet::ofRank(Rank::king) - CardSet::trumps();
inline constexpr CardSet kPlainTens = CardSet::ofRank(Rank::ten) - CardSet::trumps();
inline constexpr CardSet kPlainAces = CardSet::ofRank(Rank::ace) - CardSet::trumps();
// King, ten and ace of clubs: the three lowest trumps.
inline constexpr CardSet kLowClubs{kKingOfClubs, kTenOfClubs, kAceOfClubs};
inline constexpr CardSet kJacks = CardSet::ofRank(Rank::jack);
// The Queens below the Queen of clubs.
inline constexpr CardSet kLowQueens = CardSet::ofRank(Rank::queen) - CardSet{kQueenOfClubs};

}  // namespace tamrik::heuristic
