// MatchRunner: plays a local match from its first deal to the goat, asking the seats for decisions
// and reporting every step to the observer, whose completions pace the match. It can start at any round
// and replay a queue of recorded decisions, which is how a saved match resumes and undo works. Every
// decision, asked or replayed, passes the checks of decision_checks.h before it is applied.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "base/task.h"
#include "core/deal_rng.h"
#include "core/decision_checks.h"
#include "core/match_events.h"

namespace tamrik {

inline constexpr int kRoundLimit = 500;

struct RoundOutcome {
  int soloist = 0;
  bool widowTaken = false;
  int soloistPoints = 0;
  int pairPoints = 0;
  std::array<int, 2> pairSeats{};  // ascending
};

// Turns a round's points into marks, in place: a side with exactly sweepPoints is wiped to 0, with
// exactly drawBand unchanged, with 1..lowPenaltyMax gets lowPenaltyMarks per seat, with up to
// midPenaltyMax gets midPenaltyMarks, and otherwise nothing.
void applyRoundMarks(SeatMarks& marks, const RoundOutcome& outcome, const TableRules& rules);

// Among the seats with at least goatMarks, the one with the most marks (the lower seat on a tie).
std::optional<int> findGoat(const SeatMarks& marks, const TableRules& rules);

// The seat that holds the Jack of clubs, or of spades, hearts, diamonds in that order when the
// stronger Jacks lie in the widow.
int widowOwner(const Deal& dealt);

// The seat holding the highest plain diamond; seat 0 when nobody holds one.
int firstLeader(const std::array<CardList, 3>& hands);

// Where a replay ended before its last decision, and why.
struct ReplayStop {
  int index = 0;  // of the first decision that failed its check, in the replay queue, from 0
  int length = 0;  // of the replay queue
  DecisionFault fault = DecisionFault::wrongKind;

  friend bool operator==(const ReplayStop&, const ReplayStop&) = default;
};

class MatchRunner {
 public:
  using RoundCompleted = std::function<void(const MatchState&)>;

  // `seats` and `observer` must outlive the runner; the runner must outlive `run()`. With a starting
  // state the match starts at its round with its marks and rules; `rules` is used otherwise.
  MatchRunner(std::array<SeatController*, 3> seats, MatchObserver& observer, RoundCompleted onRoundCompleted,
              std::deque<Decision> replay, std::optional<MatchState> start, DealRng rng, TableRules rules,
              std::int64_t seed);
  MatchRunner(const MatchRunner&) = delete;
  MatchRunner& operator=(const MatchRunner&) = delete;

  // Plays rounds until there is a goat or the round limit is reached. Fails with whatever a seat or the
  // observer failed with, and with StateError when a seat's answer breaks its request's contract (a
  // defect of that seat). Call once.
  //
  // The replay applies to the first round played. Its first decision that fails its check ends it
  // there: that decision and the rest are dropped, the seat is asked instead, replayStop() tells where
  // and why, and one line "Replay stopped at decision <n> of <length>: <fault>" is logged (n from 1).
  // Decisions left over when that round ends stop it the same way.
  Task<MatchResult> run();

  // The decision log of the round in progress; empty between rounds.
  const std::vector<Decision>& currentDecisions() const { return currentDecisions_; }
  const std::vector<RoundRecord>& history() const { return history_; }
  int round() const { return round_; }
  const SeatMarks& marks() const { return marks_; }
  const TableRules& rules() const { return rules_; }
  std::int64_t seed() const { return seed_; }
  // Absent while the replay has been followed; see run().
  const std::optional<ReplayStop>& replayStop() const { return replayStop_; }

 private:
  Task<RoundOutcome> playRound(Deal dealt, SeatMarks marksAtStart);
  // The head of the replay when it is of this kind and `fault` finds nothing wrong with it, taken off
  // the queue; otherwise the replay stops there and absent.
  template <typename Kind, typename Check>
  std::optional<Kind> takeReplayed(Check fault);
  void stopReplay(DecisionFault fault);

  std::array<SeatController*, 3> seats_;
  MatchObserver& observer_;
  RoundCompleted onRoundCompleted_;
  std::deque<Decision> replay_;
  int replayLength_ = 0;
  int replayTaken_ = 0;
  std::optional<ReplayStop> replayStop_;
  DealRng rng_;
  TableRules rules_;
  std::int64_t seed_;
  int round_ = 0;
  SeatMarks marks_{};
  std::vector<RoundRecord> history_;
  std::vector<Decision> currentDecisions_;
};

}  // namespace tamrik
