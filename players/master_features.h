// What the Master player knows and how it shows it to its nets (feature schema 1): the round's cost
// in marks, the card tracker, and the input layouts of the hand, world and play nets.
#pragma once

#include <array>
#include <span>

#include "core/card_types.h"
#include "core/match_events.h"
#include "core/table_rules.h"
#include "core/trick_rules.h"

namespace tamrik::players {

// The six outcomes of a round for the soloist's points p: 0 when p < 1, 1 up to lowPenaltyMax,
// 2 up to midPenaltyMax, 3 at drawBand, 4 below sweepPoints, 5 otherwise.
int outcomeBucket(int soloistPoints, const TableRules& rules = kDefaultRules);

// The marks that `seat`'s side receives when the soloist ends with `soloistPoints` (a sweep, which
// wipes the side's marks, counts as -2). Lower is better for the seat.
double markCost(int seat, int soloist, int soloistPoints);

// The least markCost(seat, soloist, p) for p from `lowest` to `highest` (lowest <= highest): a bound
// on what the rest of a round can still bring a side, for searches that stop once they reach it.
double lowestMarkCost(int seat, int soloist, int lowest, int highest);

// What the deciding seat can infer about the hidden cards.
struct CardTracker {
  std::array<CardSet, 3> possible;  // the cards each seat may still hold
  std::array<int, 3> remaining{};    // the cards each seat still holds
  CardSet seen;                      // played, or held or put back by the deciding seat
};

// Built afresh for each play from the request and the seat's discards of this round: every played
// card is seen and taken from every seat's possibilities; an opponent who did not follow the led
// suit holds none of it, and one who threw a plain card on a plain lead holds no trump either.
CardTracker trackCards(const PlayRequest& request, const CardList& discards);

// One simulated round as the world net sees it. Each seat's cards are a set beside the order of the
// hand the state was made with, which is the order in which the search tries cards, so that the
// first of equals wins. A play can be taken back, so that a search tries its cards in place.
class SimState {
 public:
  SimState() = default;
  SimState(const std::array<CardList, 3>& hands, const Trick& trick, const SeatPoints& points, int soloist);

  // The cards `seat` still holds, in its hand's order.
  CardList hand(int seat) const;
  CardSet held(int seat) const { return held_[seat]; }
  bool allHandsEmpty() const { return (held_[0] | held_[1] | held_[2]).empty(); }
  // The seat to play next: the leader of an empty trick, else the seat after the last play.
  int nextSeat() const { return trick.plays.empty() ? trick.leader : (trick.plays.back().seat + 1) % 3; }
  // The cards of `seat`'s hand that it may play into the trick under the default table rules, in
  // its hand's order.
  CardList legal(int seat) const;

  // What a play changes besides the hand: given back to undo.
  struct Undo {
    Trick trick;
    SeatPoints points;
  };
  // Plays `card` out of `seat`'s hand into the trick; a third card gives the trick's points to its
  // winner, who leads a new empty trick. REQUIRES: the seat holds the card.
  Undo play(int seat, Card card);
  // Takes back the play of `card` by `seat` that returned `before`. REQUIRES: it was the last play.
  void undo(int seat, Card card, const Undo& before);

  Trick trick;
  SeatPoints points{};
  int soloist = 0;

 private:
  // The cards of the set that `seat`'s hand holds or held, in its hand's order.
  CardList inHandOrder(int seat, CardSet cards) const;

  std::array<CardList, 3> order_;
  std::array<CardSet, 3> held_;
};

// The encoders. Each overwrites all of `out` (which must hold exactly the net's inputs).
inline constexpr std::size_t kHandFeatureCount = 120;
inline constexpr std::size_t kWorldFeatureCount = 197;
inline constexpr std::size_t kPlayFeatureCount = 241;

// For seat s keeping `kept` (seven cards) and putting back `putBack` (three cards, or none).
void handFeatures(int seat, const CardList& putBack, bool refused, const CardList& kept,
                  const SeatMarks& marks, std::span<float> out);
// For seat t of a simulated round.
void worldFeatures(int seat, const SimState& state, std::span<float> out);
// For the play request's seat, with the tracker built for it; the marks are the request's.
void playFeatures(const PlayRequest& request, const CardTracker& tracker, std::span<float> out);

}  // namespace tamrik::players
