/*
 * Prices round results in marks, simulates and takes back plays on three known hands, and turns
 * the game into float vectors for the nets. SimState keeps each hand as a set beside its original
 * order, so play and undo change only the set, the trick and the points. trackCards rebuilds from
 * the round's plays what one seat can know, and playFeatures needs that tracker for the same
 * request. The three feature writers first zero their output, then write at fixed offsets, with
 * seats counted from the viewing seat.
 */
#include "players/master_features.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace tamrik::players {
namespace {

float fraction(double numerator, double denominator) { return static_cast<float>(numerator / denominator); }

// Sets input offset + (n - 1) for every card n of the set.
void setCardBlock(std::span<float> out, std::size_t offset, CardSet cards) {
  for (Card card : cards) out[offset + static_cast<std::size_t>(card.number() - 1)] = 1.0f;
}

// Only raises one input and clears nothing, so the block must already be zero. The index is not
// checked against the block's width; callers clamp or cap values that could run past it.
void setOneHot(std::span<float> out, std::size_t offset, int index) {
  out[offset + static_cast<std::size_t>(index)] = 1.0f;
}

// For k = 0, 1, 2, the marks of seat (seat + k) mod 3 as one-hot blocks of 12 (clamped to 0-11).
void setMarks(std::span<float> out, std::size_t offset, int seat, const SeatMarks& marks) {
  // With seat 2, k = 1 reads marks[0] and sets one input in offset + 12 to offset + 23. Marks of
  // 11 or more share the last input of their block.
  for (int k = 0; k < 3; ++k) {
    setOneHot(out, offset + 12 * static_cast<std::size_t>(k), std::clamp(marks[(seat + k) % 3], 0, 11));
  }
}

// The nets learned the marks of the default table, so the cost keeps them whatever the table plays.
constexpr TableRules kMarkRules = kDefaultRules;
// What a sweep is worth to the side that wipes its marks with it.
constexpr double kSweepCost = -2.0;

int otherSidePoints(const SeatPoints& points, int soloist) {
  return points[(soloist + 1) % 3] + points[(soloist + 2) % 3];
}

}  // namespace

// The order of the tests matters: each one relies on the lower bands being gone already. The draw
// is a single value, so points between midPenaltyMax and sweepPoints on either side of it land in
// bucket 4.
int outcomeBucket(int soloistPoints, const TableRules& rules) {
  if (soloistPoints < 1) return 0;
  if (soloistPoints <= rules.lowPenaltyMax) return 1;
  if (soloistPoints <= rules.midPenaltyMax) return 2;
  if (soloistPoints == rules.drawBand) return 3;
  if (soloistPoints < rules.sweepPoints) return 4;
  return 5;
}

double markCost(int seat, int soloist, int soloistPoints) {
  // The side's own points decide its marks; the defenders' are what the soloist left.
  const int own = seat == soloist ? soloistPoints : kMarkRules.sweepPoints - soloistPoints;
  // The sweep is tested on the side's own points, so a soloist with 0 points gives each defender
  // the sweep value. The draw test below uses the soloist's points for both sides.
  if (own == kMarkRules.sweepPoints) return kSweepCost;
  if (soloistPoints == kMarkRules.drawBand) return 0.0;
  if (own >= 1 && own <= kMarkRules.lowPenaltyMax) return kMarkRules.lowPenaltyMarks;
  if (own > kMarkRules.lowPenaltyMax && own <= kMarkRules.midPenaltyMax) return kMarkRules.midPenaltyMarks;
  return 0.0;
}

// The least markCost over all soloist totals from lowest to highest, both included. REQUIRES:
// lowest <= highest.
double lowestMarkCost(int seat, int soloist, int lowest, int highest) {
  // markCost is a step function of the side's own points: the least over a range is the least of the
  // steps the range reaches.
  const bool soloistSide = seat == soloist;
  // A defender's own points fall as the soloist's rise, so the two bounds swap: the soloist's
  // highest total leaves the defenders their lowest.
  const int ownLowest = soloistSide ? lowest : kMarkRules.sweepPoints - highest;
  const int ownHighest = soloistSide ? highest : kMarkRules.sweepPoints - lowest;
  auto reaches = [&](int from, int to) { return from <= ownHighest && ownLowest <= to; };
  // Infinity is only a start value: the steps below leave no gap between them, so a range that is
  // not empty reaches at least one. They must stay in line with the branches of markCost.
  double least = std::numeric_limits<double>::infinity();
  if (reaches(kMarkRules.sweepPoints, kMarkRules.sweepPoints)) least = std::min(least, kSweepCost);
  if (lowest <= kMarkRules.drawBand && kMarkRules.drawBand <= highest) least = std::min(least, 0.0);
  if (reaches(std::numeric_limits<int>::min(), 0)) least = std::min(least, 0.0);
  if (reaches(kMarkRules.midPenaltyMax + 1, kMarkRules.sweepPoints - 1)) least = std::min(least, 0.0);
  if (reaches(kMarkRules.sweepPoints + 1, std::numeric_limits<int>::max())) least = std::min(least, 0.0);
  if (reaches(1, kMarkRules.lowPenaltyMax)) least = std::min<double>(least, kMarkRules.lowPenaltyMarks);
  if (reaches(kMarkRules.lowPenaltyMax + 1, kMarkRules.midPenaltyMax)) {
    least = std::min<double>(least, kMarkRules.midPenaltyMarks);
  }
  return least;
}

// `order_` is fixed from here on, while `held_` shrinks and grows with play and undo. A card put
// back by undo therefore returns to its old place in the lists that hand and legal build.
SimState::SimState(const std::array<CardList, 3>& hands, const Trick& trick, const SeatPoints& points, int soloist)
    : trick(trick), points(points), soloist(soloist), order_(hands) {
  for (int seat = 0; seat < 3; ++seat) held_[seat] = CardSet::of(hands[seat]);
}

CardList SimState::hand(int seat) const { return inHandOrder(seat, held_[seat]); }

CardList SimState::legal(int seat) const {
  if (trick.plays.empty()) return hand(seat);
  return inHandOrder(seat, legalCardSet(held_[seat], *trick.ledSuit(), trick.winningPlay()->card, kDefaultRules));
}

CardList SimState::inHandOrder(int seat, CardSet cards) const {
  CardList list;
  for (Card card : order_[seat]) {
    if (cards.contains(card)) list.push_back(card);
  }
  return list;
}

SimState::Undo SimState::play(int seat, Card card) {
  // Copied before anything changes, because the third card of a trick also alters the points, the
  // plays and the leader.
  const Undo before{trick, points};
  held_[seat].remove(card);
  trick.addPlay(seat, card);
  if (trick.plays.size() == 3) {
    // The winner and the trick's points must be read before the plays are cleared. The cleared
    // trick then starts with the winner as leader.
    const int winner = trick.winningPlay()->seat;
    points[winner] += trick.points();
    trick.plays.clear();
    trick.leader = winner;
  }
  return before;
}

// REQUIRES: the same seat and card as the matching play, with later plays undone first, since the
// whole trick and all points are overwritten by the saved copy.
void SimState::undo(int seat, Card card, const Undo& before) {
  held_[seat].add(card);
  trick = before.trick;
  points = before.points;
}

CardTracker trackCards(const PlayRequest& request, const CardList& discards) {
  const int s = request.seat;
  const CardSet hand = CardSet::of(request.hand);
  // 1-2. The seat knows its hand and its discards; anything else may be anywhere.
  CardTracker tracker;
  tracker.remaining = {7, 7, 7};
  tracker.seen = hand | CardSet::of(discards);
  for (int seat = 0; seat < 3; ++seat) tracker.possible[seat] = CardSet::all() - tracker.seen;
  tracker.possible[s] = hand;
  // The replay below also counts down this seat's own past plays, though the hand size already
  // leaves them out; step 4 therefore sets the count again.
  tracker.remaining[s] = static_cast<int>(request.hand.size());

  // 3. Replay every play of the round in order.
  auto replay = [&](const Trick& trick) {
    for (std::size_t k = 0; k < trick.plays.size(); ++k) {
      const auto [p, c] = trick.plays[k];
      tracker.seen.add(c);
      for (CardSet& possible : tracker.possible) possible.remove(c);
      --tracker.remaining[p];
      // The leader may choose freely, so a lead says nothing about missing suits, and this seat's
      // own cards are known anyway.
      if (k == 0 || p == s) continue;
      const int led = trick.plays[0].card.suitGroup();
      if (c.suitGroup() == led) continue;
      // Not following suit shows the player has none left. If a heart is led and a diamond is
      // played, hearts go here and trumps go below, leaving only diamonds and spades possible.
      tracker.possible[p] -= CardSet::ofSuitGroup(led);
      // Must trump when void: a plain card on a plain lead means no trump is left.
      if (!c.isTrump() && led != kTrumpGroup) tracker.possible[p] -= CardSet::trumps();
    }
  };
  for (const Trick& trick : request.completed) replay(trick);
  replay(request.trick);

  // 4. The seat's own cards are known exactly.
  tracker.remaining[s] = static_cast<int>(request.hand.size());
  tracker.possible[s] = hand;
  return tracker;
}

void handFeatures(int seat, const CardList& putBack, bool refused, const CardList& kept,
                  const SeatMarks& marks, std::span<float> out) {
  assert(out.size() == kHandFeatureCount);
  std::fill(out.begin(), out.end(), 0.0f);
  const CardSet keptSet = CardSet::of(kept);
  setCardBlock(out, 0, keptSet);
  setCardBlock(out, 24, CardSet::of(putBack));
  for (int group = 0; group < kSuitGroupCount; ++group) {
    // Eight inputs per suit group, one for each count from 0 to 7: three kept cards in group 1 set
    // input 48 + 8 + 3 = 59.
    setOneHot(out, 48 + 8 * static_cast<std::size_t>(group),
              std::clamp((keptSet & CardSet::ofSuitGroup(group)).size(), 0, 7));
  }
  out[80] = fraction(points(putBack), 120.0);
  out[81] = fraction((keptSet & CardSet::trumps()).size(), 12.0);
  out[82] = fraction(points(kept), 120.0);
  setMarks(out, 83, seat, marks);
  out[119] = refused ? 1.0f : 0.0f;
}

void worldFeatures(int seat, const SimState& state, std::span<float> out) {
  assert(out.size() == kWorldFeatureCount);
  std::fill(out.begin(), out.end(), 0.0f);
  const Trick& trick = state.trick;
  const std::size_t plays = std::min<std::size_t>(trick.plays.size(), 3);
  CardSet held;
  for (int k = 0; k < 3; ++k) {
    const CardSet hand = state.held((seat + k) % 3);
    setCardBlock(out, 24 * static_cast<std::size_t>(k), hand);
    held |= hand;
  }
  // Cards in no hand and not in the current trick: those from finished tricks and those put back.
  setCardBlock(out, 72, CardSet::all() - held - CardSet::of(trick.cards()));
  for (std::size_t l = 0; l < plays; ++l) {
    setOneHot(out, 96 + 24 * l, trick.plays[l].card.number() - 1);
  }
  if (plays > 0) {
    setOneHot(out, 168, trick.plays[0].card.suitGroup());
  } else {
    // The fifth input of the block stands for an empty trick, so exactly one of 168 to 172 is set.
    out[172] = 1.0f;
  }
  setOneHot(out, 173, static_cast<int>(std::min<std::size_t>(plays, 2)));
  const int o = state.soloist;
  out[176] = o == seat ? 1.0f : 0.0f;
  out[177] = o == (seat + 1) % 3 ? 1.0f : 0.0f;
  out[178] = o == (seat + 2) % 3 ? 1.0f : 0.0f;
  out[179] = fraction(state.points[o], 120.0);
  out[180] = fraction(otherSidePoints(state.points, o), 120.0);
  out[181] = fraction(trick.points(), 120.0);
  const int handSize = state.held(seat).size();
  out[182] = fraction(handSize, 7.0);
  setOneHot(out, 183, std::clamp(handSize, 0, 7));
  setOneHot(out, 191, outcomeBucket(state.points[o]));
}

void playFeatures(const PlayRequest& request, const CardTracker& tracker, std::span<float> out) {
  assert(out.size() == kPlayFeatureCount);
  std::fill(out.begin(), out.end(), 0.0f);
  const int s = request.seat;
  const int o = request.soloist;
  const Trick& trick = request.trick;
  const CardSet hand = CardSet::of(request.hand);
  const std::size_t plays = trick.plays.size();
  setCardBlock(out, 0, hand);
  // Holds this seat's discards and the cards played so far, including those in the current trick.
  setCardBlock(out, 24, tracker.seen - hand);
  setCardBlock(out, 48, CardSet::of(request.legal));
  // The latest card comes first here, unlike the play order in worldFeatures. After cards 5 and 7,
  // input 72 + 6 = 78 marks the 7 and input 96 + 4 = 100 marks the 5.
  if (plays >= 1) setOneHot(out, 72, trick.plays[plays - 1].card.number() - 1);
  if (plays >= 2) setOneHot(out, 96, trick.plays[plays - 2].card.number() - 1);
  setCardBlock(out, 120, tracker.possible[(s + 1) % 3]);
  setCardBlock(out, 144, tracker.possible[(s + 2) % 3]);
  const std::optional<Play> winning = trick.winningPlay();
  if (plays > 0) {
    setOneHot(out, 168, trick.plays[0].card.suitGroup());
    setOneHot(out, 173, winning->card.suitGroup());
  } else {
    out[172] = 1.0f;
    out[177] = 1.0f;
  }
  setOneHot(out, 178, static_cast<int>(std::min<std::size_t>(plays, 2)));
  out[181] = s == o ? 1.0f : 0.0f;
  // Set only for a defender whose partner holds the trick; an empty trick has no winner and leaves
  // it 0.
  out[182] = s != o && winning && winning->seat != o ? 1.0f : 0.0f;
  out[183] = o == (s + 1) % 3 ? 1.0f : 0.0f;
  out[184] = o == (s + 2) % 3 ? 1.0f : 0.0f;
  out[185] = fraction(request.points[s], 120.0);
  out[186] = fraction(request.points[o], 120.0);
  out[187] = fraction(otherSidePoints(request.points, o), 120.0);
  out[188] = fraction(trick.points(), 120.0);
  const int handSize = static_cast<int>(request.hand.size());
  out[189] = fraction(handSize, request.rules.cardsPerHand);
  setOneHot(out, 190, std::clamp(handSize, 0, 7));
  setMarks(out, 198, s, request.marks);
  // Uses the table's own rules for the bands, whereas markCost stays with the default ones.
  setOneHot(out, 234, outcomeBucket(request.points[o], request.rules));
  // A constant input, the same for every request.
  out[240] = 1.0f;
}

}  // namespace tamrik::players
