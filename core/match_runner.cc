#include "core/match_runner.h"

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "base/log.h"

namespace tamrik {
namespace {

void applySideMarks(SeatMarks& marks, int points, std::initializer_list<int> seats, const TableRules& rules) {
  int added = 0;
  if (points == rules.sweepPoints) {
    for (int seat : seats) marks[seat] = 0;
    return;
  }
  if (points == rules.drawBand) return;
  if (points >= 1 && points <= rules.lowPenaltyMax) {
    added = rules.lowPenaltyMarks;
  } else if (points > rules.lowPenaltyMax && points <= rules.midPenaltyMax) {
    added = rules.midPenaltyMarks;
  }
  for (int seat : seats) marks[seat] += added;
}

// A widow decision is always well-formed.
std::optional<DecisionFault> noFault(const WidowDecision&) { return std::nullopt; }

// An answer a seat gave just now must keep its request's contract: one that does not is a defect of
// the seat, and the match ends with it rather than play on with wrong hands.
void requireKept(int seat, std::optional<DecisionFault> fault) {
  if (fault) throw StateError("seat " + std::to_string(seat) + " answered " + std::string(describe(*fault)));
}

}  // namespace

void applyRoundMarks(SeatMarks& marks, const RoundOutcome& outcome, const TableRules& rules) {
  applySideMarks(marks, outcome.soloistPoints, {outcome.soloist}, rules);
  applySideMarks(marks, outcome.pairPoints, {outcome.pairSeats[0], outcome.pairSeats[1]}, rules);
}

std::optional<int> findGoat(const SeatMarks& marks, const TableRules& rules) {
  std::optional<int> goat;
  for (int seat = 0; seat < 3; ++seat) {
    if (marks[seat] >= rules.goatMarks && (!goat || marks[seat] > marks[*goat])) goat = seat;
  }
  return goat;
}

int widowOwner(const Deal& dealt) {
  for (Suit suit : {Suit::clubs, Suit::spades, Suit::hearts, Suit::diamonds}) {
    const Card jack{suit, Rank::jack};
    if (dealt.widow.contains(jack)) continue;
    for (int seat = 0; seat < 3; ++seat) {
      if (dealt.hands[seat].contains(jack)) return seat;
    }
  }
  return 0;  // unreachable for a real deal: the widow holds at most three of the four Jacks
}

int firstLeader(const std::array<CardList, 3>& hands) {
  for (Rank rank : {Rank::ace, Rank::ten, Rank::king, Rank::six}) {
    const Card diamond{Suit::diamonds, rank};
    for (int seat = 0; seat < 3; ++seat) {
      if (hands[seat].contains(diamond)) return seat;
    }
  }
  return 0;
}

MatchRunner::MatchRunner(std::array<SeatController*, 3> seats, MatchObserver& observer,
                         RoundCompleted onRoundCompleted, std::deque<Decision> replay,
                         std::optional<MatchState> start, DealRng rng, TableRules rules, std::int64_t seed)
    : seats_(seats),
      observer_(observer),
      onRoundCompleted_(std::move(onRoundCompleted)),
      replay_(std::move(replay)),
      replayLength_(static_cast<int>(replay_.size())),
      rng_(rng),
      rules_(start ? start->rules : rules),
      seed_(seed) {
  if (start) {
    round_ = start->round;
    marks_ = start->marks;
  }
}

template <typename Kind, typename Check>
std::optional<Kind> MatchRunner::takeReplayed(Check fault) {
  if (replay_.empty()) return std::nullopt;
  const Kind* head = std::get_if<Kind>(&replay_.front());
  if (!head) {
    stopReplay(DecisionFault::wrongKind);
    return std::nullopt;
  }
  if (const std::optional<DecisionFault> found = fault(*head)) {
    stopReplay(*found);
    return std::nullopt;
  }
  Kind decision = *head;
  replay_.pop_front();
  ++replayTaken_;
  return decision;
}

void MatchRunner::stopReplay(DecisionFault fault) {
  replayStop_ = ReplayStop{replayTaken_, replayLength_, fault};
  replay_.clear();
  log::debug("Replay stopped at decision " + std::to_string(replayTaken_ + 1) + " of " +
             std::to_string(replayLength_) + ": " + std::string(describe(fault)));
}

Task<MatchResult> MatchRunner::run() {
  // Step 1. Skip the deals of the rounds already played.
  for (int skipped = 0; skipped < round_; ++skipped) shuffle(rng_);

  // Step 2. One round after another until there is a goat.
  while (round_ < kRoundLimit) {
    Deal dealt = deal(shuffle(rng_));
    const SeatMarks marksBefore = marks_;
    const RoundOutcome outcome = co_await playRound(std::move(dealt), marks_);
    if (!replay_.empty()) stopReplay(DecisionFault::afterRoundEnd);
    applyRoundMarks(marks_, outcome, rules_);

    RoundRecord record{outcome.soloist, outcome.widowTaken, outcome.soloistPoints,
                       outcome.pairPoints, marksBefore, marks_};
    history_.push_back(record);
    co_await observer_.roundScored(record);

    if (const std::optional<int> goat = findGoat(marks_, rules_)) {
      co_await observer_.roundFinished();
      co_return MatchResult{goat, marks_};
    }
    currentDecisions_.clear();
    ++round_;
    if (onRoundCompleted_) onRoundCompleted_(MatchState{seed_, round_, marks_, rules_});
  }

  // Step 3. The round limit ends the match without a goat.
  co_await observer_.roundFinished();
  co_return MatchResult{std::nullopt, marks_};
}

Task<RoundOutcome> MatchRunner::playRound(Deal dealt, SeatMarks marksAtStart) {
  // The round as its play requests show it: the hands, the trick in progress, the finished tricks and
  // the points so far, kept up to date in place; each play request is one copy of it.
  PlayRequest round;
  round.rules = rules_;
  round.marks = marksAtStart;
  round.hands = dealt.hands;
  std::array<CardList, 3>& hands = *round.hands;
  SeatPoints& seatPoints = round.points;
  const CardList widow = dealt.widow;

  // Steps 1-3. The deal and the widow owner, who becomes the soloist.
  co_await observer_.deal(dealt);
  const int soloist = widowOwner(dealt);
  round.soloist = soloist;
  co_await observer_.widowOwner(soloist, widow);

  // Step 4. Take or refuse the widow.
  bool taken;
  if (auto replayed = takeReplayed<WidowDecision>(noFault)) {
    taken = replayed->take;
  } else {
    Task<bool> asked = seats_[soloist]->takeWidow(WidowRequest{soloist, hands[soloist], widow, marksAtStart});
    taken = co_await std::move(asked);
  }
  currentDecisions_.push_back(WidowDecision{taken});
  co_await observer_.widowDecision(soloist, taken, points(widow));

  // Steps 5-6. The three cards that end outside the hands count to the soloist.
  if (taken) {
    const CardList handBefore = hands[soloist];
    for (Card card : widow) hands[soloist].push_back(card);
    const DiscardRequest request{soloist, hands[soloist], handBefore, widow, rules_, marksAtStart};
    CardList discarded;
    if (auto replayed = takeReplayed<DiscardDecision>(
            [&](const DiscardDecision& decision) { return putBackFault(request, decision.cards); })) {
      discarded = replayed->cards;
    } else {
      Task<CardList> asked = seats_[soloist]->discard(request);
      discarded = co_await std::move(asked);
      requireKept(soloist, putBackFault(request, discarded));
    }
    currentDecisions_.push_back(DiscardDecision{discarded});
    for (Card card : discarded) hands[soloist].eraseValue(card);
    seatPoints[soloist] += points(discarded);
    co_await observer_.discard(soloist, discarded, points(discarded));
  } else {
    seatPoints[soloist] += points(widow);
  }

  // Step 7. The pair is the other two seats.
  const std::array<int, 2> pairSeats{soloist == 0 ? 1 : 0, soloist == 2 ? 1 : 2};
  co_await observer_.roles(soloist);

  // Steps 8-9. The tricks, led first by the holder of the highest plain diamond.
  int leader = firstLeader(hands);
  const int trickCount = static_cast<int>(hands[0].size());
  for (int trickIndex = 0; trickIndex < trickCount; ++trickIndex) {
    Trick& trick = round.trick;
    trick = Trick{leader, {}};
    co_await observer_.trickStart(leader, trickIndex);
    for (int offset = 0; offset < 3; ++offset) {
      const int seat = (leader + offset) % 3;
      round.seat = seat;
      round.hand = hands[seat];
      round.legal = trick.plays.empty() ? hands[seat] : legalCards(hands[seat], trick, rules_);
      Card card;
      if (auto replayed = takeReplayed<PlayDecision>(
              [&](const PlayDecision& decision) { return playFault(round, decision.card); })) {
        card = replayed->card;
      } else {
        Task<Card> asked = seats_[seat]->play(round);
        card = co_await std::move(asked);
        requireKept(seat, playFault(round, card));
      }
      currentDecisions_.push_back(PlayDecision{card});
      hands[seat].eraseValue(card);
      trick.addPlay(seat, card);
      co_await observer_.cardPlayed(seat, card, trick);
    }
    const Play winner = *trick.winningPlay();
    const int trickPoints = trick.points();
    leader = winner.seat;
    seatPoints[winner.seat] += trickPoints;
    co_await observer_.trickWon(winner.seat, trickPoints);
    round.completed.push_back(trick);
  }

  // Steps 10-11.
  co_await observer_.roundFinished();
  co_return RoundOutcome{soloist, taken, seatPoints[soloist],
                         seatPoints[pairSeats[0]] + seatPoints[pairSeats[1]], pairSeats};
}

}  // namespace tamrik
