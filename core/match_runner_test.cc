/*
 * Plays whole matches through MatchRunner with seats that answer at once and an observer that
 * notes what it is told, then compares the notes with the rules of scoring, dealing and replay.
 * Because neither side suspends, a run is finished by the time `run()` returns, and the tests can
 * read the results straight away. The seats read the observer's list of deals to label questions
 * with their round, so the observer has to note a deal before a seat is asked. Equal seeds give
 * equal matches, which lets the replay tests damage or shorten a recorded first round and expect
 * the same outcome. The last tests swap in seats that break their request or leave it pending, to
 * see how a run fails.
 */
#include "core/match_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/promise.h"

namespace tamrik {
namespace {

constexpr Card c(Suit suit, Rank rank) { return {suit, rank}; }

// A seat that answers at once: takes the widow when told to, puts back its first three cards and
// plays its lowest legal card. It records what it was asked and scribbles over the hands it receives.
class ScriptedSeat : public SeatController {
 public:
  explicit ScriptedSeat(bool takes = true) : takes_(takes) {}
  // Rounds are counted from the first deal of this run, not of the match: a match resumed at round
  // 3 still labels its first round "r0".
  const std::vector<Deal>* deals = nullptr;  // tags each question with its round, when set

  Task<bool> takeWidow(WidowRequest request) override {
    asked.push_back(tag() + "widow");
    widowRequests.push_back(request);
    co_return takes_;
  }
  Task<CardList> discard(DiscardRequest request) override {
    asked.push_back(tag() + "discard");
    // Indexes the hand unchecked, so it needs a request with at least three cards.
    co_return CardList{request.hand[0], request.hand[1], request.hand[2]};
  }
  // Takes a reference and is not a coroutine: the request is copied and the answer worked out
  // before returning, so nothing refers to the caller's object afterwards. `legal` must not be
  // empty, because the result of min_element is dereferenced.
  Task<Card> play(const PlayRequest& request) override {
    asked.push_back(tag() + "play");
    playRequests.push_back(request);
    // Kept in step with `playRequests`, entry for entry, so that tests can pick out the requests
    // of one round; -1 stands for a seat without `deals`.
    playRounds.push_back(deals ? static_cast<int>(deals->size()) - 1 : -1);
    return Task<Card>::ready(*std::min_element(request.legal.begin(), request.legal.end(),
                                               [](Card a, Card b) { return a.number() < b.number(); }));
  }

  std::vector<std::string> asked;
  std::vector<WidowRequest> widowRequests;
  std::vector<PlayRequest> playRequests;
  std::vector<int> playRounds;

 private:
  // The newest deal is the round in play, so one deal gives "r0 " and two give "r1 ". With `deals`
  // set but still empty the unsigned subtraction would wrap, hence the need for a deal before the
  // first question.
  std::string tag() const { return deals ? "r" + std::to_string(deals->size() - 1) + " " : ""; }
  bool takes_;
};

// The coroutines finish without waiting, so the match is not held up at a step. Decisions are
// rebuilt from the reports, which means they show what was applied, whether a seat or the replay
// supplied it, in a form that can be fed back as a replay.
class RecordingObserver : public MatchObserver {
 public:
  Task<void> deal(Deal dealt) override {
    events.push_back("deal");
    deals.push_back(dealt);
    co_return;
  }
  Task<void> widowOwner(int seat, std::optional<CardList>) override {
    events.push_back("widowOwner " + std::to_string(seat));
    co_return;
  }
  Task<void> widowDecision(int, bool taken, int points) override {
    events.push_back(taken ? "taken" : "refused");
    decisions.push_back(WidowDecision{taken});
    widowPoints.push_back(points);
    co_return;
  }
  Task<void> discard(int, std::optional<CardList> cards, int) override {
    events.push_back("discard");
    // The cards are dereferenced unchecked: this observer relies on being told the put-back cards,
    // not just that a put-back took place.
    decisions.push_back(DiscardDecision{*cards});
    co_return;
  }
  Task<void> roles(int) override {
    events.push_back("roles");
    co_return;
  }
  Task<void> trickStart(int, int trickIndex) override {
    events.push_back("trickStart " + std::to_string(trickIndex));
    co_return;
  }
  Task<void> cardPlayed(int, Card card, Trick) override {
    events.push_back("cardPlayed");
    decisions.push_back(PlayDecision{card});
    co_return;
  }
  Task<void> trickWon(int, int points) override {
    events.push_back("trickWon");
    trickPoints += points;
    co_return;
  }
  Task<void> roundFinished() override {
    events.push_back("roundFinished");
    co_return;
  }
  Task<void> roundScored(RoundRecord record) override {
    events.push_back("roundScored");
    records.push_back(record);
    co_return;
  }

  std::vector<std::string> events;
  // One entry per round of the run, oldest first. The seats of a Table point at this vector, so
  // its size is their round counter.
  std::vector<Deal> deals;
  std::vector<int> widowPoints;
  std::vector<RoundRecord> records;
  std::vector<Decision> decisions;
  int trickPoints = 0;
};

// One match's seats, observer and completed states. The seats hold a pointer into `observer` and
// the runner's callback holds `this`, so a Table has to stay where it was built and outlive its
// runner.
struct Table {
  ScriptedSeat seats[3];
  RecordingObserver observer;
  std::vector<MatchState> completed;

  Table() {
    for (ScriptedSeat& seat : seats) seat.deals = &observer.deals;
  }

  // The runner can be returned although it cannot be copied, because the returned temporary is
  // constructed directly in the caller's variable. The same seed goes to the generator and to the
  // runner, so two Tables given equal arguments play the same match.
  MatchRunner runner(std::int64_t seed, std::deque<Decision> replay = {},
                     std::optional<MatchState> start = std::nullopt) {
    return MatchRunner({&seats[0], &seats[1], &seats[2]}, observer,
                       [this](const MatchState& state) { completed.push_back(state); }, std::move(replay),
                       start, DealRng(seed), kDefaultRules, seed);
  }
};

TEST(ScoringTest, PointsTurnIntoMarksByBand) {
  // Both sides are scored from one number, the pair having 120 less the soloist's points. With 61
  // the pair has 59 and gets 2 marks a seat; with 90 it has 30 and gets 4. The neighbours 30 and
  // 31 sit on the two sides of a band edge, giving 4 and 2. With 120 the soloist's 9 marks are
  // wiped while the pair, at 0 points, keeps its own; 0 is the mirror case.
  struct Case {
    int soloistPoints;
    SeatMarks before;
    SeatMarks after;
  };
  // Seat 1 is the soloist, seats 0 and 2 the pair.
  const std::vector<Case> cases{
      {59, {0, 0, 0}, {0, 2, 0}}, {30, {0, 0, 0}, {0, 4, 0}},  {61, {1, 1, 1}, {3, 1, 3}},
      {60, {5, 5, 5}, {5, 5, 5}}, {120, {6, 9, 3}, {6, 0, 3}}, {0, {6, 9, 3}, {0, 9, 0}},
      {1, {0, 0, 0}, {0, 4, 0}},  {31, {0, 0, 0}, {0, 2, 0}},  {90, {0, 0, 0}, {4, 0, 4}},
  };
  for (const Case& test : cases) {
    SeatMarks marks = test.before;
    applyRoundMarks(marks, RoundOutcome{1, true, test.soloistPoints, 120 - test.soloistPoints, {0, 2}},
                    kDefaultRules);
    EXPECT_EQ(marks, test.after) << test.soloistPoints;
  }
}

TEST(ScoringTest, GoatHasTheMostMarksAndTheLowerSeatOnATie) {
  EXPECT_EQ(findGoat({12, 12, 4}, kDefaultRules), 0);
  EXPECT_EQ(findGoat({10, 14, 13}, kDefaultRules), 1);
  // One mark below the 12 that made a goat above, so the two expectations together fix the limit
  // from both sides.
  EXPECT_EQ(findGoat({11, 11, 11}, kDefaultRules), std::nullopt);
}

TEST(RoundRulesTest, WidowOwnerIsTheHolderOfTheHighestJackOutsideTheWidow) {
  Deal dealt;
  // The Jack of clubs lies in the widow, so the search falls through to spades, held by seat 2.
  // Hand 0 stays empty, as the function needs no full deal.
  dealt.widow = {c(Suit::clubs, Rank::jack), cardOf(1), cardOf(2)};
  dealt.hands[2] = {c(Suit::spades, Rank::jack)};
  dealt.hands[1] = {c(Suit::hearts, Rank::jack)};
  EXPECT_EQ(widowOwner(dealt), 2);
  // With spades moved to the widow as well, hearts decides. Seat 2 gives up its Jack of spades so
  // that the card is not in two places.
  dealt.widow = {c(Suit::clubs, Rank::jack), c(Suit::spades, Rank::jack), cardOf(2)};
  dealt.hands[2] = {cardOf(1)};
  EXPECT_EQ(widowOwner(dealt), 1);
}

TEST(RoundRulesTest, FirstLeaderHoldsTheHighestPlainDiamond) {
  std::array<CardList, 3> hands{CardList{c(Suit::diamonds, Rank::ten)}, CardList{c(Suit::diamonds, Rank::ace)},
                                CardList{c(Suit::diamonds, Rank::queen)}};
  EXPECT_EQ(firstLeader(hands), 1);
  hands[1] = {c(Suit::hearts, Rank::ace)};
  // Seat 0 wins here on its ten of diamonds, not by the fallback.
  EXPECT_EQ(firstLeader(hands), 0);
  // Seat 2 still holds the queen of diamonds. Falling back to seat 0 therefore shows that neither
  // the jack nor the queen counts as plain; if the queen did, the answer would be 2.
  hands[0] = {c(Suit::diamonds, Rank::jack)};
  EXPECT_EQ(firstLeader(hands), 0);  // nobody holds a plain diamond
}

TEST(MatchRunnerTest, RoundReportsEveryStepInOrder) {
  Table table;
  MatchRunner runner = table.runner(2024);
  Task<MatchResult> match = runner.run();
  ASSERT_TRUE(match.isReady());
  // Throws whatever the run failed with, so a match that broke off is not mistaken for a finished
  // one.
  match.result();
  // The first round, up to its roundScored.
  const auto& events = table.observer.events;
  const auto end = std::find(events.begin(), events.end(), "roundScored");
  // `end + 1` keeps the roundScored entry itself, which puts roundFinished second from the end
  // below. It relies on the search having found one.
  std::vector<std::string> first(events.begin(), end + 1);
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[0], "deal");
  EXPECT_EQ(first[1].rfind("widowOwner", 0), 0u);
  EXPECT_EQ(first[2], "taken");
  EXPECT_EQ(first[3], "discard");
  EXPECT_EQ(first[4], "roles");
  // Three seats with seven cards make 21 plays in 7 tricks.
  EXPECT_EQ(std::count(first.begin(), first.end(), "cardPlayed"), 21);
  EXPECT_EQ(std::count(first.begin(), first.end(), "trickWon"), 7);
  for (int t = 0; t < 7; ++t) {
    EXPECT_EQ(std::count(first.begin(), first.end(), "trickStart " + std::to_string(t)), 1);
  }
  EXPECT_EQ(first[first.size() - 2], "roundFinished");
  // The match ends with one more roundFinished after the last roundScored.
  EXPECT_EQ(events.back(), "roundFinished");
  EXPECT_EQ(events[events.size() - 2], "roundScored");
}

TEST(MatchRunnerTest, RefusedWidowSendsNoDiscardAndCountsToTheSoloist) {
  Table table;
  for (ScriptedSeat& seat : table.seats) {
    // Assigning a new seat also resets its `deals` pointer to null, so it has to be set again or
    // the round labels and `playRounds` would be lost.
    seat = ScriptedSeat(false);
    seat.deals = &table.observer.deals;
  }
  MatchRunner runner = table.runner(99);
  Task<MatchResult> match = runner.run();
  match.result();
  EXPECT_EQ(std::count(table.observer.events.begin(), table.observer.events.end(), "discard"), 0);
  const Deal& first = table.observer.deals[0];
  const int soloist = widowOwner(first);
  EXPECT_EQ(table.observer.widowPoints[0], points(first.widow));
  // The first play request of the round already carries the widow's points for the soloist.
  const PlayRequest* firstPlay = nullptr;
  for (const ScriptedSeat& seat : table.seats) {
    for (std::size_t i = 0; i < seat.playRequests.size(); ++i) {
      const PlayRequest& request = seat.playRequests[i];
      // No completed trick and an empty table mark the opening lead of round 0. Searching by that
      // state avoids having to know which seat leads.
      if (seat.playRounds[i] == 0 && request.completed.empty() && request.trick.plays.empty()) firstPlay = &request;
    }
  }
  ASSERT_NE(firstPlay, nullptr);
  EXPECT_EQ(firstPlay->points[soloist], points(first.widow));
}

TEST(MatchRunnerTest, MatchPlaysToTheGoatWithConsistentRecords) {
  Table table;
  // The seed does not fit in 32 bits, so it would be cut short anywhere it passed through an int.
  MatchRunner runner = table.runner(1734523456789LL);
  Task<MatchResult> match = runner.run();
  ASSERT_TRUE(match.isReady());
  const MatchResult result = match.result();
  ASSERT_TRUE(result.goat.has_value());
  EXPECT_GE(result.marks[*result.goat], kDefaultRules.goatMarks);
  const auto& records = table.observer.records;
  ASSERT_FALSE(records.empty());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].soloistPoints + records[i].pairPoints, 120);
    if (i > 0) {
      EXPECT_EQ(records[i].marksBefore, records[i - 1].marksAfter);
    }
  }
  EXPECT_EQ(records.back().marksAfter, result.marks);
  // The completion callback runs between rounds but not after the last one.
  EXPECT_EQ(table.completed.size(), records.size() - 1);
  // The state names the round to play next, counted from 0: after five records the callback has
  // run four times, the last time with round 4. Reading back() needs at least two rounds, which
  // holds because a seat gains at most 4 marks a round and needs 12 to be the goat.
  EXPECT_EQ(table.completed.back().round, static_cast<int>(records.size()) - 1);
  EXPECT_EQ(runner.history().size(), records.size());
  EXPECT_TRUE(runner.currentDecisions().size() > 0);  // the last round's log stays when the match ends
}

TEST(MatchRunnerTest, ResumedMatchSkipsShufflesAndReplaysTheLog) {
  const std::int64_t seed = 4242;
  const MatchState start{seed, 3, {2, 4, 0}, kDefaultRules};
  DealRng rng(seed);
  // Three shuffles are thrown away to bring the generator to where round 3 begins. The runner has
  // to skip the same number, or the resumed round would be dealt other cards.
  for (int i = 0; i < 3; ++i) shuffle(rng);
  const Deal round3 = deal(shuffle(rng));

  // A first run from round 3 shows which decisions the round starts with.
  Table reference;
  MatchRunner first = reference.runner(seed, {}, start);
  Task<MatchResult> firstMatch = first.run();
  // Index 0 is the first deal of this run, which is round 3 of the match.
  ASSERT_EQ(reference.observer.deals[0], round3);
  const std::vector<Decision>& decided = reference.observer.decisions;
  ASSERT_GE(decided.size(), 4u);
  ASSERT_TRUE(std::holds_alternative<WidowDecision>(decided[0]));

  // The widow decision, the put-back and two plays are replayed; the third play is asked.
  Table resumed;
  // Relies on the widow being taken: after a refusal there would be no put-back, and the first
  // four decisions would hold three plays.
  std::deque<Decision> replay(decided.begin(), decided.begin() + 4);
  MatchRunner runner = resumed.runner(seed, replay, start);
  Task<MatchResult> match = runner.run();
  EXPECT_EQ(resumed.observer.deals[0], round3);
  // Replayed decisions reach the observer just as asked ones do.
  EXPECT_EQ(std::vector<Decision>(resumed.observer.decisions.begin(), resumed.observer.decisions.begin() + 4),
            std::vector<Decision>(decided.begin(), decided.begin() + 4));
  std::vector<std::string> roundThreeQuestions;
  for (const ScriptedSeat& seat : resumed.seats) {
    for (const std::string& question : seat.asked) {
      // "r0 " is the first round of the resumed run, that is round 3.
      if (question.rfind("r0 ", 0) == 0) roundThreeQuestions.push_back(question);
    }
  }
  EXPECT_EQ(roundThreeQuestions.size(), 19u);  // 21 plays less the two replayed
  EXPECT_EQ(std::count(roundThreeQuestions.begin(), roundThreeQuestions.end(), "r0 widow"), 0);
  EXPECT_EQ(std::count(roundThreeQuestions.begin(), roundThreeQuestions.end(), "r0 discard"), 0);
  EXPECT_EQ(resumed.observer.records[0].marksBefore, (SeatMarks{2, 4, 0}));
  EXPECT_EQ(resumed.observer.records, reference.observer.records);
  firstMatch.result();
  match.result();
}

TEST(MatchRunnerTest, ReplayQueueOfTheWrongKindIsDroppedAndTheSeatAsked) {
  Table table;
  // A widow decision is due first, so a play at the head of the queue fails on its kind. The
  // second entry must go with it, rather than being kept for when plays are due.
  MatchRunner runner = table.runner(7, {PlayDecision{cardOf(1)}, PlayDecision{cardOf(2)}});
  Task<MatchResult> match = runner.run();
  const int soloist = widowOwner(table.observer.deals[0]);
  ASSERT_FALSE(table.seats[soloist].asked.empty());
  EXPECT_EQ(table.seats[soloist].asked[0], "r0 widow");
  // No play was taken from the dropped queue: every card of round 0 was asked of a seat.
  int plays = 0;
  for (const ScriptedSeat& seat : table.seats) {
    plays += static_cast<int>(std::count(seat.asked.begin(), seat.asked.end(), "r0 play"));
  }
  EXPECT_EQ(plays, 21);
  match.result();
}

// Round 0 of a match as the scripted seats play it.
struct RoundZero {
  std::vector<Decision> decisions;    // the widow taken, the put-back and the 21 plays
  std::array<PlayRequest, 21> plays;  // the request of each play, in order
  std::vector<RoundRecord> records;   // of the whole match
};

RoundZero playRoundZero(std::int64_t seed) {
  Table table;
  MatchRunner runner = table.runner(seed);
  Task<MatchResult> match = runner.run();
  match.result();
  RoundZero zero;
  // One widow decision, one put-back and 21 plays make 23. The count holds only while the seats
  // take the widow, since a refusal has no put-back.
  zero.decisions.assign(table.observer.decisions.begin(), table.observer.decisions.begin() + 23);
  for (const ScriptedSeat& seat : table.seats) {
    for (std::size_t i = 0; i < seat.playRequests.size(); ++i) {
      const PlayRequest& request = seat.playRequests[i];
      // Each seat kept just its own requests, so this merges them into playing order. Two
      // completed tricks and one card on the table give 2 * 3 + 1 = 7, the eighth play.
      if (seat.playRounds[i] == 0) zero.plays[request.completed.size() * 3 + request.trick.plays.size()] = request;
    }
  }
  zero.records = table.observer.records;
  return zero;
}

// A card of `request`'s hand that it may not play, if there is one.
std::optional<Card> heldButNotLegal(const PlayRequest& request) {
  for (Card card : request.hand) {
    if (!request.legal.contains(card)) return card;
  }
  return std::nullopt;
}

// The log lines written while the object lives.
struct CapturedLog {
  std::vector<std::string> lines;
  // Declared after `lines`, so it is destroyed first and cannot write into a vector that is gone.
  // Each line is copied, as a view need not outlast the call. The sink holds `this`, so the object
  // must not be moved.
  log::ScopedSink sink{[this](log::Level, std::string_view line) { lines.emplace_back(line); }};
};

TEST(MatchRunnerTest, AReplayEndsAtItsFirstBrokenDecisionAndTheSeatIsAskedThere) {
  const std::int64_t seed = 2024;
  // Played before a log is captured, so lines from this run cannot be counted against a case.
  const RoundZero zero = playRoundZero(seed);
  ASSERT_TRUE(std::holds_alternative<WidowDecision>(zero.decisions[0]));
  ASSERT_TRUE(std::get<WidowDecision>(zero.decisions[0]).take);
  const CardList putBack = std::get<DiscardDecision>(zero.decisions[1]).cards;
  const PlayRequest& firstPlay = zero.plays[0];
  const int soloist = firstPlay.soloist;
  // The hands of the first play request are those after the put-back, so this card is not among
  // the three put back. The four-card case is then wrong in its count alone, without a repeated
  // card.
  const Card keptBySoloist = (*firstPlay.hands)[soloist][0];
  const Card heldByNeighbour = (*firstPlay.hands)[(soloist + 1) % 3][0];
  const Card notHeldByFirst = (*firstPlay.hands)[(firstPlay.seat + 1) % 3][0];
  int illegalAt = 0;
  while (illegalAt < 21 && !heldButNotLegal(zero.plays[illegalAt])) ++illegalAt;
  // The illegal-card case depends on the seed offering such a play, so another seed may need to be
  // chosen if the deal or the seats' answers change.
  ASSERT_LT(illegalAt, 21) << "the seed has no play with a held card that may not be played";
  const Card illegal = *heldButNotLegal(zero.plays[illegalAt]);

  using Decisions = std::vector<Decision>;
  struct Case {
    const char* what;
    std::function<void(Decisions&)> damage;
    // Position in the damaged queue, from 0: the widow decision is 0, the put-back 1, and play
    // number p, also from 0, is 2 + p. The extra play after a full round therefore sits at 23.
    int index;
    DecisionFault fault;
  };
  const Case cases[] = {
      {"a put-back of two cards", [&](Decisions& d) { d[1] = DiscardDecision{{putBack[0], putBack[1]}}; }, 1,
       DecisionFault::wrongCount},
      {"a put-back of four cards",
       [&](Decisions& d) { d[1] = DiscardDecision{{putBack[0], putBack[1], putBack[2], keptBySoloist}}; }, 1,
       DecisionFault::wrongCount},
      {"a card put back twice", [&](Decisions& d) { d[1] = DiscardDecision{{putBack[0], putBack[0], putBack[1]}}; },
       1, DecisionFault::repeatedCard},
      {"a put-back of a card not held",
       [&](Decisions& d) { d[1] = DiscardDecision{{putBack[0], putBack[1], heldByNeighbour}}; }, 1,
       DecisionFault::cardNotHeld},
      {"a play of a card not held", [&](Decisions& d) { d[2] = PlayDecision{notHeldByFirst}; }, 2,
       DecisionFault::cardNotHeld},
      {"a play the trick does not allow", [&](Decisions& d) { d[2 + illegalAt] = PlayDecision{illegal}; },
       2 + illegalAt, DecisionFault::illegalCard},
      {"a play where the widow decision is due", [&](Decisions& d) { d.insert(d.begin(), d[2]); }, 0,
       DecisionFault::wrongKind},
      {"a second put-back where a play is due", [&](Decisions& d) { d[2] = d[1]; }, 2, DecisionFault::wrongKind},
      {"a play after the last card of the round", [&](Decisions& d) { d.push_back(d.back()); }, 23,
       DecisionFault::afterRoundEnd},
  };
  for (const Case& c : cases) {
    Decisions damaged = zero.decisions;
    c.damage(damaged);
    CapturedLog log;
    Table table;
    // The same seed deals the same cards, so seats asked from the break onward give the very
    // answers the damaged queue was made from.
    MatchRunner runner = table.runner(seed, std::deque<Decision>(damaged.begin(), damaged.end()));
    Task<MatchResult> match = runner.run();
    ASSERT_TRUE(match.isReady()) << c.what;
    match.result();

    const int length = static_cast<int>(damaged.size());
    EXPECT_EQ(runner.replayStop(), (ReplayStop{c.index, length, c.fault})) << c.what;
    // The logged position counts from 1 while the stop's index counts from 0: a bad put-back at
    // index 1 of 23 reads "decision 2 of 23", and a play inserted at the front reads "decision 1
    // of 24".
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Replay stopped at decision " + std::to_string(c.index + 1) +
                                                   " of " + std::to_string(length) + ": " +
                                                   std::string(describe(c.fault))}))
        << c.what;
    // From the broken decision on the seats were asked, with the hands as dealt: the round went on
    // exactly as a live one, and so did the match.
    int askedInRoundZero = 0;
    for (const ScriptedSeat& seat : table.seats) {
      askedInRoundZero += static_cast<int>(
          std::count_if(seat.asked.begin(), seat.asked.end(), [](const std::string& q) { return q.rfind("r0 ", 0) == 0; }));
    }
    // The replay supplies the decisions before the break and the seats the rest: a break at 2
    // leaves 21 questions, and one at 23 leaves none.
    EXPECT_EQ(askedInRoundZero, std::min(23, 23 - c.index)) << c.what;
    // A broken decision that had been applied or reported before its check would show up here as a
    // difference.
    EXPECT_EQ(Decisions(table.observer.decisions.begin(), table.observer.decisions.begin() + 23), zero.decisions)
        << c.what;
    EXPECT_EQ(table.observer.records, zero.records) << c.what;
    for (const RoundRecord& record : table.observer.records) {
      EXPECT_EQ(record.soloistPoints + record.pairPoints, 120) << c.what;
    }
  }
}

TEST(MatchRunnerTest, AReplayThatKeepsTheRulesIsFollowedToItsEndWithoutALogLine) {
  const RoundZero zero = playRoundZero(2024);
  CapturedLog log;
  Table table;
  // Nine decisions are the widow, the put-back and seven plays, so the queue runs out one card
  // into the third trick. Running out in that way is not a stop: the seats simply take over.
  MatchRunner runner = table.runner(2024, std::deque<Decision>(zero.decisions.begin(), zero.decisions.begin() + 9));
  Task<MatchResult> match = runner.run();
  match.result();
  EXPECT_EQ(runner.replayStop(), std::nullopt);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(table.observer.records, zero.records);
}

// A scripted seat whose put-back and plays are replaced, where `bend` gives an answer.
class BendingSeat final : public ScriptedSeat {
 public:
  // An absent answer means the scripted one is used, so a case sets just the function it needs.
  std::function<std::optional<CardList>(const DiscardRequest&)> bendPutBack = [](const DiscardRequest&) {
    return std::nullopt;
  };
  std::function<std::optional<Card>(const PlayRequest&)> bendPlay = [](const PlayRequest&) { return std::nullopt; };

  Task<CardList> discard(DiscardRequest request) override {
    // A bent answer returns before the base class notes the question, so `asked` counts the unbent
    // answers alone. The live-answer test depends on that.
    if (std::optional<CardList> bent = bendPutBack(request)) return Task<CardList>::ready(*bent);
    return ScriptedSeat::discard(request);
  }
  Task<Card> play(const PlayRequest& request) override {
    if (std::optional<Card> bent = bendPlay(request)) return Task<Card>::ready(*bent);
    return ScriptedSeat::play(request);
  }
};

TEST(MatchRunnerTest, ALiveAnswerThatBreaksItsRequestEndsTheMatchWithAStateError) {
  struct Case {
    const char* what;
    std::function<void(BendingSeat&)> bend;
    DecisionFault fault;
  };
  const Case cases[] = {
      {"a put-back of two cards",
       [](BendingSeat& seat) {
         seat.bendPutBack = [](const DiscardRequest& r) { return CardList{r.hand[0], r.hand[1]}; };
       },
       DecisionFault::wrongCount},
      {"a card put back twice",
       [](BendingSeat& seat) {
         seat.bendPutBack = [](const DiscardRequest& r) { return CardList{r.hand[0], r.hand[0], r.hand[1]}; };
       },
       DecisionFault::repeatedCard},
      {"a play of a card not held",
       [](BendingSeat& seat) {
         seat.bendPlay = [](const PlayRequest& r) { return (*r.hands)[(r.seat + 1) % 3][0]; };
       },
       DecisionFault::cardNotHeld},
      {"a play the trick does not allow",
       [](BendingSeat& seat) { seat.bendPlay = [](const PlayRequest& r) { return heldButNotLegal(r); }; },
       DecisionFault::illegalCard},
  };
  for (const Case& c : cases) {
    BendingSeat seats[3];
    // Which seat puts cards back or leads depends on the deal, so all three are bent alike. The
    // illegal-card case answers normally until a seat holds a card it may not play, so several
    // plays may come first.
    for (BendingSeat& seat : seats) c.bend(seat);
    RecordingObserver observer;
    MatchRunner runner({&seats[0], &seats[1], &seats[2]}, observer, nullptr, {}, std::nullopt, DealRng(2024),
                       kDefaultRules, 2024);
    Task<MatchResult> match = runner.run();
    ASSERT_TRUE(match.isReady()) << c.what;
    try {
      // The failure is kept in the task and thrown here, not by `run()`, which is why the task can
      // be ready although the match failed.
      match.result();
      ADD_FAILURE() << "played on after " << c.what;
    } catch (const StateError& error) {
      EXPECT_NE(std::string(error.what()).find(describe(c.fault)), std::string::npos) << error.what();
    }
    // Every answer but the broken one was applied (the scripted seats note only their own answers).
    std::size_t applied = 0;
    // A two-card put-back, for example, leaves one noted question, the widow, and one reported
    // decision. The rejected answer is in neither count.
    for (const BendingSeat& seat : seats) applied += seat.asked.size();
    EXPECT_EQ(observer.decisions.size(), applied) << c.what;
    EXPECT_TRUE(observer.records.empty()) << c.what;
  }
}

TEST(MatchRunnerTest, RequestsCarryCopiesAndTheLiveDecisionLog) {
  Table table;
  MatchRunner runner = table.runner(5);
  Task<MatchResult> match = runner.run();
  match.result();
  // The round saw 21 cards played per round, and the requests the seats kept still show each round as
  // it stood when the seat was asked, though the round went on in its own view.
  EXPECT_EQ(table.observer.records.size() * 21,
            static_cast<std::size_t>(std::count(table.observer.events.begin(), table.observer.events.end(),
                                                "cardPlayed")));
  for (const ScriptedSeat& seat : table.seats) {
    for (const PlayRequest& request : seat.playRequests) {
      ASSERT_TRUE(request.hands.has_value());
      // Holds for requests from the middle of a round too, where a hand that kept following the
      // play on its own would have drifted from the other.
      EXPECT_EQ((*request.hands)[request.seat], request.hand);
    }
  }
}

// A seat that never answers until the test stops it, as the human seat does.
class WaitingSeat : public ScriptedSeat {
 public:
  // Suspends the match at its first question until the gate is completed or failed.
  Task<bool> takeWidow(WidowRequest) override { co_return co_await gate.future(); }
  Task<Card> play(const PlayRequest&) override { return waitForCard(cardGate.future()); }
  // The future is taken by value and so lives in the coroutine's own frame. Being static and
  // separate from `play`, it keeps no reference to the request while it waits.
  static Task<Card> waitForCard(Future<Card> card) { co_return co_await card; }
  Promise<bool> gate;
  Promise<Card> cardGate;
};

TEST(MatchRunnerTest, StopSignalFromAPendingRequestEndsTheRun) {
  RecordingObserver observer;
  WaitingSeat seats[3];
  // Declared after the observer and seats and before the task, so that destruction runs in the
  // order the runner needs: task, runner, then what it refers to.
  MatchRunner runner({&seats[0], &seats[1], &seats[2]}, observer, nullptr, {}, std::nullopt, DealRng(11),
                     kDefaultRules, 11);
  Task<MatchResult> match = runner.run();
  EXPECT_FALSE(match.isReady());
  // The seat being asked depends on the deal, so all gates are failed. The pending one resumes the
  // run inside this call, which is why the task is ready on the next line.
  for (WaitingSeat& seat : seats) seat.gate.fail(StopSignal());
  ASSERT_TRUE(match.isReady());
  EXPECT_THROW(match.result(), StopSignal);
  // The run stopped at the widow question, before a decision had been applied.
  EXPECT_EQ(runner.currentDecisions().size(), 0u);
}

}  // namespace
}  // namespace tamrik
