/*
 * Answers a seat's requests by handing each decision to the search and keeping the put-back cards
 * between calls. A round runs takeWidow, then discard if the widow was taken, then play, which
 * passes the kept cards on when this seat is the soloist. Without the clearing in takeWidow, a
 * soloist who refused would play with an earlier round's discards.
 */
#include "players/master_player.h"

#include <utility>

namespace tamrik::players {

MasterPlayer::MasterPlayer(ModelSet& models, std::int64_t seed, SearchConfig config, MasterSearch::Clock clock)
    : search_(models, std::move(clock)), config_(config), rng_(seed) {}

bool MasterPlayer::takeWidow(const WidowRequest& request) {
  discards_.clear();
  return search_.takeWidow(request.seat, request.hand, request.widow, request.marks);
}

CardList MasterPlayer::discard(const DiscardRequest& request) {
  const auto keep = static_cast<std::size_t>(request.rules.cardsPerHand);
  CardList seven = request.handBefore;
  CardList widow = request.widow;
  if (seven.empty()) {
    for (std::size_t k = 0; k < keep && k < request.hand.size(); ++k) seven.push_back(request.hand[k]);
  }
  if (widow.empty()) {
    // Relies on `hand` listing the widow last: with seven cards per hand, indexes 0 to 6 are the
    // old hand and 7 to 9 the widow.
    for (std::size_t k = keep; k < request.hand.size(); ++k) widow.push_back(request.hand[k]);
  }
  discards_ = search_.bestDiscard(request.seat, seven, widow, request.marks).cards;
  return discards_;
}

CardList MasterPlayer::discardsFor(const PlayRequest& request) const {
  return request.soloist == request.seat ? discards_ : CardList{};
}

PlayRequest masterView(PlayRequest request) {
  request.rules = kDefaultRules;
  request.hands.reset();
  return request;
}

Card MasterPlayer::play(const PlayRequest& request) {
  return search_.choosePlay(masterView(request), discardsFor(request), config_, rng_).card;
}

}  // namespace tamrik::players
