#include "players/master_positions.h"

#include "core/deal_rng.h"

namespace tamrik::players {

PlayRequest positionAfter(std::int64_t seed, int tricks, int plays) {
  DealRng rng(seed);
  const Deal dealt = deal(shuffle(rng));
  std::array<CardList, 3> hands = dealt.hands;

  // The holder of the first Jack, in the order clubs, spades, hearts, diamonds, that is not in the
  // widow is the soloist; the refused widow's points are his.
  PlayRequest request;
  for (Suit suit : {Suit::clubs, Suit::spades, Suit::hearts, Suit::diamonds}) {
    const Card jack{suit, Rank::jack};
    if (dealt.widow.contains(jack)) continue;
    for (int seat = 0; seat < 3; ++seat) {
      if (hands[seat].contains(jack)) request.soloist = seat;
    }
    break;
  }
  request.points[request.soloist] = points(dealt.widow);

  // The holder of the highest plain diamond (suit group 0) leads; seat 0 when nobody holds one.
  int leader = 0;
  const CardSet dealtDiamonds =
      (CardSet::of(hands[0]) | CardSet::of(hands[1]) | CardSet::of(hands[2])) & CardSet::ofSuitGroup(0);
  if (const std::optional<Card> highest = dealtDiamonds.highest()) {
    for (int seat = 0; seat < 3; ++seat) {
      if (hands[seat].contains(*highest)) leader = seat;
    }
  }

  Trick trick{leader, {}};
  for (int played = 0; played < 3 * tricks + plays; ++played) {
    const int seat = trick.plays.empty() ? trick.leader : (trick.plays.back().seat + 1) % 3;
    const Card card = legalCards(hands[seat], trick, kDefaultRules)[0];
    hands[seat].eraseValue(card);
    trick.addPlay(seat, card);
    if (trick.plays.size() == 3) {
      const int winner = trick.winningPlay()->seat;
      request.points[winner] += trick.points();
      request.completed.push_back(trick);
      trick = Trick{winner, {}};
    }
  }
  request.seat = trick.plays.empty() ? trick.leader : (trick.plays.back().seat + 1) % 3;
  request.hand = hands[request.seat];
  request.trick = trick;
  request.legal = legalCards(request.hand, trick, kDefaultRules);
  request.rules = kDefaultRules;
  request.hands = hands;
  return request;
}

}  // namespace tamrik::players
