// The oracle: the Master's search run on the true hands, so that a tournament can tell how far the
// Master is from playing with every card in view. For measurement only; never offered to players.
#pragma once

#include <cstdint>

#include "core/match_events.h"
#include "players/master_player.h"
#include "players/master_search.h"

namespace tamrik::cli {

// The card of request.legal that `search` values lowest in the one world of the true hands
// (request.hands), the request seen as the Master sees it; the first of equal values. A single legal
// card is returned at once. Throws StateError when the request has no hands.
Card oracleCard(players::MasterSearch& search, const PlayRequest& request);

// Widow and put-back exactly as a Master seat decides them; each card by oracleCard. `models` must
// outlive the seat and serve this thread only.
class OracleSeat final : public SeatController {
 public:
  OracleSeat(players::ModelSet& models, std::int64_t matchSeed) : master_(models, matchSeed), search_(models) {}

  Task<bool> takeWidow(WidowRequest request) override { return Task<bool>::ready(master_.takeWidow(request)); }
  Task<CardList> discard(DiscardRequest request) override {
    return Task<CardList>::ready(master_.discard(request));
  }
  Task<Card> play(const PlayRequest& request) override { return Task<Card>::ready(oracleCard(search_, request)); }

 private:
  players::MasterPlayer master_;
  players::MasterSearch search_;
};

}  // namespace tamrik::cli
