/*
 * Chooses a card by valuing each legal one in the single world of the true hands and keeping the
 * lowest value.
 */
#include "tools/cli/oracle_seat.h"

#include "base/errors.h"

namespace tamrik::cli {

Card oracleCard(players::MasterSearch& search, const PlayRequest& request) {
  if (request.legal.size() == 1) return request.legal[0];
  if (!request.hands) throw StateError("the oracle was asked to play without the hands");
  const players::World world = *request.hands;
  const PlayRequest view = players::masterView(request);
  Card best = view.legal[0];
  double bestValue = 0;
  for (std::size_t k = 0; k < view.legal.size(); ++k) {
    const double value = search.cardValue(view, world, view.legal[k]);
    // The first value is taken whatever it is, since the initial 0 is only a placeholder. Values
    // 3, 1, 1 pick the second card.
    if (k == 0 || value < bestValue) {
      best = view.legal[k];
      bestValue = value;
    }
  }
  return best;
}

}  // namespace tamrik::cli
