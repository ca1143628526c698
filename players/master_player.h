// MasterPlayer: the state a Master seat keeps between requests (its generator and its put-back cards of
// this round) around the Master search on one ModelSet. The marks come with every request.
#pragma once

#include <cstdint>

#include "core/deal_rng.h"
#include "core/match_events.h"
#include "players/master_search.h"

namespace tamrik::players {

// A play request as the Master sees it: under the default rules its nets learned (only `legal` comes
// from the real table), and without the other hands, which a seat does not know.
PlayRequest masterView(PlayRequest request);

class MasterPlayer {
 public:
  // `models` is shared read-only in spirit but holds the nets' scratch, so it must be used by one
  // thread only, and must outlive the player. The generator is seeded with the seed's low 32 bits.
  MasterPlayer(ModelSet& models, std::int64_t seed, SearchConfig config = {},
               MasterSearch::Clock clock = std::chrono::steady_clock::now);

  // Forgets the discards of the previous round, and decides.
  bool takeWidow(const WidowRequest& request);

  // The three cheapest cards to put back of the seven cards before the widow and the three widow
  // cards (taken from `hand` when the request leaves those lists empty); remembered for the round.
  CardList discard(const DiscardRequest& request);

  // The local play search with this player's generator and configuration, on the request's master view.
  Card play(const PlayRequest& request);

  // The discards that go with a play request: the remembered ones when this seat is the soloist.
  CardList discardsFor(const PlayRequest& request) const;

  const CardList& rememberedDiscards() const noexcept { return discards_; }
  const SearchConfig& config() const noexcept { return config_; }

 private:
  MasterSearch search_;
  SearchConfig config_;
  DealRng rng_;
  CardList discards_;
};

}  // namespace tamrik::players
