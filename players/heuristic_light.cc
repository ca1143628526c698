#include "players/heuristic_light.h"

#include <algorithm>
#include <optional>

namespace tamrik::heuristic {

bool lightTakesWidow(const CardList& hand, const CardList& widow) {
  int trumps = 0;
  int score = 0;
  for (const CardList* cards : {&hand, &widow}) {
    for (Card card : *cards) {
      if (card.isTrump()) {
        ++trumps;
        score += card.number() - 8;
      }
      score += card.points() / 2;
    }
  }
  return trumps >= 5 || score >= 60;
}

CardList lightDiscard(const CardList& hand, int count) {
  CardList sorted = hand;
  std::sort(sorted.begin(), sorted.end(), [](Card a, Card b) {
    if (a.isTrump() != b.isTrump()) return !a.isTrump();
    if (a.points() != b.points()) return a.points() < b.points();
    return a < b;
  });
  CardList answer;
  for (int i = 0; i < count; ++i) answer.push_back(sorted[i]);
  return answer;
}

Card lightPlay(const PlayRequest& request, int level) {
  const CardList& legal = request.legal;
  const bool soloist = request.seat == request.soloist;

  // Step 1. A single legal card.
  if (legal.size() == 1) return legal.front();

  if (!request.trick.plays.empty()) {
    const Play winning = *request.trick.winningPlay();
    // Step 2. A defender whose side holds the trick gives it the most points it can, the first of equals.
    const bool ownSideHolds = !soloist && winning.seat != request.soloist;
    if (ownSideHolds) {
      const Card* richest = std::max_element(legal.begin(), legal.end(),
                                             [](Card a, Card b) { return a.points() < b.points(); });
      if (richest->points() > 0) return *richest;
    } else if (level > 0) {
      // Step 3. Overtake with the lowest card that beats, when the trick is worth it or this is the soloist.
      const CardSet beating = CardSet::of(legal) & beatersOf(winning.card, *request.trick.ledSuit());
      if (!beating.empty() && (request.trick.points() > 3 || soloist)) return *beating.lowest();
    }
  } else if (soloist && level > 0) {
    // Step 4. The soloist leads its highest trump.
    if (const std::optional<Card> highestTrump = (CardSet::of(legal) & CardSet::trumps()).highest()) {
      return *highestTrump;
    }
  }

  // Step 5. The lowest legal card.
  return *std::min_element(legal.begin(), legal.end());
}

}  // namespace tamrik::heuristic
