#include "players/heuristic_discard.h"

#include <algorithm>
#include <array>

#include "players/heuristic_cards.h"
#include "players/heuristic_light.h"

namespace tamrik::heuristic {
namespace {

constexpr int kHandSize = 7;
constexpr int kWidowSize = 3;

// The seven cards H, weakest first, with their marks (true = out, to be exchanged for a widow card).
struct MarkedHand {
  std::array<Card, kHandSize> h{};
  std::array<bool, kHandSize> out{};
  bool keepWidow = false;

  int points(int position) const { return h[position].points(); }
  void markIn(int position) { out[position] = false; }
  // Every position out unless its card is a plain ace (trumps included).
  void outUnlessPlainAce() {
    for (int i = 0; i < kHandSize; ++i) out[i] = !kPlainAces.contains(h[i]);
  }
};

struct HandCounts {
  CardSet held;
  int plain = 0;  // N
  int aces = 0;   // A
  int diamonds = 0;
  int hearts = 0;
  int spades = 0;
  bool holdsQueen = false;  // any Queen
};

HandCounts countHand(CardSet held) {
  HandCounts counts;
  counts.held = held;
  counts.plain = (held - CardSet::trumps()).size();
  counts.aces = (held & kPlainAces).size();
  // Suit groups 0-2 are the plain suits.
  counts.diamonds = (held & CardSet::ofSuitGroup(0)).size();
  counts.hearts = (held & CardSet::ofSuitGroup(1)).size();
  counts.spades = (held & CardSet::ofSuitGroup(2)).size();
  counts.holdsQueen = !(held & CardSet::ofRank(Rank::queen)).empty();
  return counts;
}

// Three plain cards (N = 2).
void markTwoPlain(MarkedHand& hand, const HandCounts& c) {
  if (c.aces >= 2) {
    hand.keepWidow = true;
    return;
  }
  const CardSet& held = c.held;
  hand.out[2] = !held.contains(kKingOfClubs) || (!held.contains(kAceOfClubs) && !held.contains(kTenOfClubs));
  if (held.contains(kTenOfClubs) && held.contains(kAceOfClubs)) {
    for (int i = 0; i < kHandSize; ++i) {
      if (hand.h[i] == kTenOfClubs) hand.markIn(i);
    }
  }
}

// Four plain cards (N = 4), the rows tested in order.
void markFourPlain(MarkedHand& hand, const HandCounts& c) {
  const CardSet& held = c.held;
  // A four-card suit: its lowest card stays.
  if (c.diamonds == 4 || c.hearts == 4 || c.spades == 4) {
    hand.markIn(0);
    return;
  }
  // Three diamonds and one other plain card.
  if (c.diamonds == 3) {
    if (held.contains(kAceOfHearts) || held.contains(kAceOfSpades)) return;
    if (hand.points(3) < hand.points(0)) return;
    hand.markIn(0);
    return;
  }
  // Three hearts.
  if (c.hearts == 3) {
    if (held.contains(kAceOfDiamonds) || held.contains(kAceOfSpades)) return;
    if (c.diamonds == 1) {
      if (hand.points(1) > hand.points(0)) return;
      hand.markIn(1);
    } else {
      if (hand.points(0) > hand.points(3)) return;
      hand.markIn(0);
    }
    return;
  }
  // Three spades.
  if (c.spades == 3) {
    if (held.contains(kAceOfDiamonds) || held.contains(kAceOfHearts)) return;
    if (hand.points(1) > hand.points(0)) return;
    hand.markIn(1);
    return;
  }
  // Two suits with two cards each.
  const int doubletons = (c.diamonds == 2) + (c.hearts == 2) + (c.spades == 2);
  if (doubletons == 2) {
    const int p1 = hand.points(0) + hand.points(1);
    const int p2 = hand.points(2) + hand.points(3);
    if (p1 == p2 && p1 != 11 && p1 != 15 && p1 != 21) hand.markIn(2);
    return;
  }
  // One doubleton and two singletons, by the number of plain aces.
  switch (c.aces) {
    case 0: {
      const int x = hand.points(1) + hand.points(2) + hand.points(3);
      const int y = hand.points(0) + hand.points(2) + hand.points(3);
      const int z = hand.points(0) + hand.points(1) + hand.points(2);
      if (z > x && z > y) {
        hand.markIn(3);
      } else if (y > z && y > x) {
        hand.markIn(1);
      } else {
        hand.markIn(0);
      }
      return;
    }
    case 1:
      hand.outUnlessPlainAce();
      return;
    case 2: {
      hand.outUnlessPlainAce();
      const bool diamondAce = c.diamonds == 2 && held.contains(kAceOfDiamonds);
      const bool heartAce = c.hearts == 2 && held.contains(kAceOfHearts);
      const bool spadeAce = c.spades == 2 && held.contains(kAceOfSpades);
      hand.out[0] = diamondAce;
      hand.out[1] = heartAce || diamondAce;
      hand.out[2] = spadeAce || heartAce;
      hand.out[3] = spadeAce;
      return;
    }
    default:
      hand.keepWidow = true;
      return;
  }
}

// N = 5 without a plain ace: the lowest-numbered triple of plain positions (2 to 10) worth more than
// triple 1, else triple 5; exactly its positions are out among positions 0-4.
void markTriple(MarkedHand& hand) {
  constexpr std::array<std::array<int, 3>, 10> kTriples{{
      {1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5},
      {1, 4, 5}, {2, 3, 4}, {2, 3, 5}, {2, 4, 5}, {3, 4, 5},
  }};
  auto triplePoints = [&hand](const std::array<int, 3>& triple) {
    return hand.points(triple[0] - 1) + hand.points(triple[1] - 1) + hand.points(triple[2] - 1);
  };
  const int first = triplePoints(kTriples[0]);
  int chosen = 5;
  for (int number = 2; number <= 10; ++number) {
    if (triplePoints(kTriples[number - 1]) > first) {
      chosen = number;
      break;
    }
  }
  for (int i = 0; i < 5; ++i) hand.out[i] = false;
  for (int position : kTriples[chosen - 1]) hand.out[position - 1] = true;
}

// Five plain cards (N = 5): a gate, then the four-card suits, the two-two-ace row, then by plain aces.
void markFivePlain(MarkedHand& hand, const HandCounts& c) {
  if (!c.holdsQueen && c.aces < 3) {
    hand.keepWidow = true;
  } else if (c.diamonds == 4) {
    hand.markIn(0);
    if (hand.h[4] != kAceOfHearts && hand.h[4] != kAceOfSpades) hand.markIn(1);
  } else if (c.hearts == 4) {
    hand.markIn(0);
    if (hand.h[4] != kAceOfSpades && hand.h[0] != kAceOfDiamonds) hand.markIn(1);
  } else if (c.spades == 4) {
    hand.markIn(0);
    hand.markIn(1);
  } else if (c.diamonds == 2 && c.hearts == 2 && hand.h[4] == kAceOfSpades) {
    hand.markIn(0);
    hand.markIn(2);
  } else if (c.aces == 0) {
    markTriple(hand);
  } else if (c.aces == 1 && c.diamonds == 2 && c.spades == 2 && hand.h[2] == kAceOfHearts) {
    hand.markIn(0);
    hand.markIn(2);
  } else {
    hand.keepWidow = true;
  }
}

}  // namespace

CardList fullDiscard(const DiscardRequest& request) {
  const int widowSize = request.rules.widowSize;
  const CardSet held = CardSet::of(request.handBefore);
  if (request.handBefore.size() != kHandSize || held.size() != kHandSize || request.widow.size() != kWidowSize) {
    return lightDiscard(request.hand, widowSize);
  }

  // Step 1. H weakest first; W in the widow's order.
  MarkedHand hand;
  std::copy(held.begin(), held.end(), hand.h.begin());
  std::array<Card, kWidowSize> w{};
  std::copy(request.widow.begin(), request.widow.end(), w.begin());

  // Step 2. Default marking: every card below the Jacks is out, which are the first of H.
  const int belowJacks = (held - CardSet::above(kAceOfClubs)).size();
  for (int i = 0; i < kHandSize; ++i) hand.out[i] = i < belowJacks;

  // Step 3. Counts.
  const HandCounts counts = countHand(held);

  // Step 4. The rule for N.
  switch (counts.plain) {
    case 2:
      markTwoPlain(hand, counts);
      break;
    case 3:
      if (counts.aces == 3) hand.keepWidow = true;
      break;
    case 4:
      markFourPlain(hand, counts);
      break;
    case 5:
      markFivePlain(hand, counts);
      break;
    case 6:
      if (counts.aces == 3 && counts.diamonds == 2 && counts.hearts == 2 && counts.spades == 2) {
        hand.outUnlessPlainAce();
      } else {
        hand.keepWidow = true;
      }
      break;
    default:  // 0, 1 or 7
      hand.keepWidow = true;
      break;
  }

  // Step 5. Exchange the out positions, in order, with the widow slots; W is the answer.
  if (!hand.keepWidow) {
    int exchanges = 0;
    for (int i = 0; i < kHandSize && exchanges < kWidowSize; ++i) {
      if (hand.out[i]) std::swap(hand.h[i], w[exchanges++]);
    }
  }
  const CardSet answer{w[0], w[1], w[2]};

  // Step 6. Those cards as the hand holds them, in the hand's order.
  CardList cards;
  for (Card card : request.hand) {
    if (answer.contains(card)) cards.push_back(card);
  }
  if (static_cast<int>(cards.size()) != widowSize) return lightDiscard(request.hand, widowSize);
  return cards;
}

}  // namespace tamrik::heuristic
