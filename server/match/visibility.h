// What a seat may see of a round, as a check over the frames a table sends: tests run it over every
// frame a client receives.
#pragma once

#include <optional>

#include "core/card_types.h"
#include "core/deal_rng.h"
#include "online/protocol/messages.h"

namespace tamrik::server {

// A card that `message`, sent to `seat` during the round dealt as `dealt`, shows that seat though it
// may not see it; absent when it shows none. A seat may see its own dealt hand and, as the widow's
// owner (the soloist), the widow and so its own put-back; every other card only once it is played,
// which cardPlayed events and the tricks of a play request show to everyone.
std::optional<Card> hiddenCardSeen(int seat, const online::ServerMessage& message, const Deal& dealt);

}  // namespace tamrik::server
