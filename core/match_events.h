// The vocabulary between a match and the outside: what it reports to its observer (events), what it
// asks of each seat (requests), what the seats decide (decisions), and the round and match records.
#pragma once

#include <array>
#include <optional>
#include <variant>

#include "base/json.h"
#include "base/task.h"
#include "core/card_types.h"
#include "core/deal_rng.h"
#include "core/table_rules.h"
#include "core/trick_rules.h"

namespace tamrik {

using SeatMarks = std::array<int, 3>;
using SeatPoints = std::array<int, 3>;
using TrickList = InlineVector<Trick, 7>;  // a round is always seven tricks: the deal is 7, 7, 7 and 3

// One entry of the match history; its JSON object has exactly these six keys.
struct RoundRecord {
  int soloistSeat = 0;
  bool widowTaken = false;
  int soloistPoints = 0;
  int pairPoints = 0;
  SeatMarks marksBefore{};
  SeatMarks marksAfter{};

  friend bool operator==(const RoundRecord&, const RoundRecord&) = default;
  Json toJson() const;
};

// The persistent state of a match at a round boundary.
struct MatchState {
  std::int64_t seed = 0;
  int round = 0;  // the next round to be played
  SeatMarks marks{};
  TableRules rules;

  friend bool operator==(const MatchState&, const MatchState&) = default;
};

struct MatchResult {
  std::optional<int> goat;  // none when the round limit was reached
  SeatMarks marks{};
};

// Decisions, as the round's log records them and a replay feeds them back.
struct WidowDecision {
  bool take = false;
  friend bool operator==(const WidowDecision&, const WidowDecision&) = default;
};
struct DiscardDecision {
  CardList cards;
  friend bool operator==(const DiscardDecision&, const DiscardDecision&) = default;
};
struct PlayDecision {
  Card card;
  friend bool operator==(const PlayDecision&, const PlayDecision&) = default;
};
using Decision = std::variant<WidowDecision, DiscardDecision, PlayDecision>;

// The stored form: {"t":"w","take":b}, {"t":"d","cards":[n,n,n]} or {"t":"p","card":n}.
Json decisionToJson(const Decision& decision);
// Strict reader of the stored form, for the app's saved match and the servers' decision logs. Fails
// with FormatError "a decision is not a JSON object", "a decision has no kind \"t\"", "a decision of
// unknown kind", "a widow decision has no boolean \"take\"", "a put-back has no card array of at most
// 24 cards" or "a decision holds a card that is not an integer from 1 to 24", the source being the
// entry's text. A put-back of any count up to a whole deck is read as it is: whether it fits the hand
// is for the replay to find out. Other keys are ignored.
Decision decisionFromJson(const Json& entry);

// Requests, built by the round from copies: a seat may keep or change what it receives.
struct WidowRequest {
  int seat = 0;
  CardList hand;     // the soloist's seven cards
  CardList widow;
  SeatMarks marks{};  // at the start of the round
};

struct DiscardRequest {
  int seat = 0;
  CardList hand;        // the seven cards followed by the three widow cards
  CardList handBefore;  // the seven cards
  CardList widow;
  TableRules rules;     // the answer holds exactly the widow's number of cards
  SeatMarks marks{};    // at the start of the round
};

struct PlayRequest {
  int seat = 0;
  CardList hand;
  Trick trick;          // in progress, possibly empty
  TrickList completed;  // the finished tricks of this round, in order
  CardList legal;       // the whole hand when the trick is empty
  int soloist = 0;
  SeatPoints points{};  // credited so far this round, widow or discard included
  TableRules rules;     // the match's, under which `legal` was found
  SeatMarks marks{};    // at the start of the round
  std::optional<std::array<CardList, 3>> hands;  // all hands; absent online
};

// Whoever decides for a seat: takeWidow says take (true) or refuse; discard answers exactly the
// widow's number of distinct cards of the request's hand; play answers one card of `legal`. An answer
// breaking this is a defect of the controller: the round checks every answer (decision_checks.h) and
// ends the match with a StateError rather than apply it.
//
// A play request is the round's own view, lent for the call only (a round asks twenty-one times, and
// most seats answer at once): a seat that answers later, or keeps the request, takes a copy of it, as
// a coroutine does with a by-value parameter of its own.
class SeatController {
 public:
  virtual ~SeatController() = default;
  virtual Task<bool> takeWidow(WidowRequest request) = 0;
  virtual Task<CardList> discard(DiscardRequest request) = 0;
  virtual Task<Card> play(const PlayRequest& request) = 0;
};

// Receives what happens in a match, in order; the match waits for every call to complete, so an
// observer can hold it still. Local order per round: deal, widowOwner, widowDecision, [discard], roles,
// then per trick trickStart, three cardPlayed, trickWon; then roundFinished, roundScored; and one more
// roundFinished when the match ends. Points are passed along because online the cards may be hidden.
class MatchObserver {
 public:
  virtual ~MatchObserver() = default;
  virtual Task<void> deal(Deal dealt) = 0;
  virtual Task<void> widowOwner(int seat, std::optional<CardList> widow) = 0;
  // `points`: the widow's value.
  virtual Task<void> widowDecision(int seat, bool taken, int points) = 0;
  // `points`: the value of the cards put back.
  virtual Task<void> discard(int seat, std::optional<CardList> cards, int points) = 0;
  virtual Task<void> roles(int soloist) = 0;
  virtual Task<void> trickStart(int leader, int trickIndex) = 0;
  virtual Task<void> cardPlayed(int seat, Card card, Trick trick) = 0;
  virtual Task<void> trickWon(int seat, int points) = 0;
  virtual Task<void> roundFinished() = 0;
  virtual Task<void> roundScored(RoundRecord record) = 0;
};

// An observer that completes every notification at once and does nothing else; a base for observers
// that read only some of the match (tools, benchmarks, tests).
class QuietObserver : public MatchObserver {
 public:
  Task<void> deal(Deal dealt) override;
  Task<void> widowOwner(int seat, std::optional<CardList> widow) override;
  Task<void> widowDecision(int seat, bool taken, int points) override;
  Task<void> discard(int seat, std::optional<CardList> cards, int points) override;
  Task<void> roles(int soloist) override;
  Task<void> trickStart(int leader, int trickIndex) override;
  Task<void> cardPlayed(int seat, Card card, Trick trick) override;
  Task<void> trickWon(int seat, int points) override;
  Task<void> roundFinished() override;
  Task<void> roundScored(RoundRecord record) override;
};

}  // namespace tamrik
