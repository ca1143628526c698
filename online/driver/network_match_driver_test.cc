// The driver on a ManualLoop with a table that keeps where each card lies and panels that answer from
// a script: seat mapping, the placeholder deal and reveals, hidden put-backs, answering, resync and the
// serial chain.
#include "online/driver/network_match_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/manual_loop.h"
#include "online/driver/driver_testing.h"

namespace tamrik::online {
namespace {

using namespace std::chrono_literals;
using fakes::FakeTable;
using fakes::ScriptedPrompts;
using fakes::Spot;

// Cards are named here by a number from 1 to 24, the card order the placeholder deal follows, so
// card(1) is kDeck[0] and card(24) is kDeck[23]. The number must stay in that range, since the
// index is not checked.
Card card(int number) { return kDeck[number - 1]; }
CardList cards(std::initializer_list<int> numbers) {
  CardList list;
  for (int n : numbers) list.push_back(card(n));
  return list;
}

ServerMessage event(MatchEvent e) { return EventMessage{std::move(e)}; }
ServerMessage request(ServerRequest r) { return RequestMessage{std::move(r)}; }

// The player's table seat is `mySeat`; the session is on the fake table from the start unless told.
struct Driven {
  // Computer names are built from the local seat plus one, so local seat 1 becomes "Computer 2".
  // With `attached` false the session stays off the table until the test calls attach() itself.
  explicit Driven(int mySeat = 0, bool attached = true)
      : table(loop), prompts(loop), session(kDefaultRules, {"You", "Ann", "Bob"}, [this] { ++redraws; }),
        driver([](int local) { return "Computer " + std::to_string(local + 1); },
               [this](const ClientMessage& m) { sent.push_back(m); }, session, table, mySeat, kDefaultRules),
        sink([this](log::Level, std::string_view line) { logged.emplace_back(line); }) {
    // A play question reaches the player through the table rather than a panel, so it is passed on
    // to the same script that answers the panels. One script then covers all three kinds of
    // question.
    table.playAsked = [this](HumanTurn& turn) { prompts.playAsked(turn); };
    if (attached) attach();
  }
  // This body runs before the members are destroyed, so the session stops while the driver, the
  // table and the loop still exist.
  ~Driven() { session.stop(); }
  void attach() { session.attach(table, prompts); }
  // The whole batch is queued before the loop runs, so later messages are already waiting behind
  // the first. A test that looks at the state between two steps calls enqueue and advance itself.
  // A failing ASSERT_TRUE here returns from feed only; the test goes on.
  void feed(std::vector<ServerMessage> messages) {
    for (ServerMessage& m : messages) driver.enqueue(std::move(m));
    ASSERT_TRUE(loop.runUntilIdle());
  }

  // The order of the members matters. The table and the prompts are built on the loop, and the
  // driver keeps references to the session and the table, which must outlive it. Members are
  // destroyed in reverse order, so the driver goes before them.
  ManualLoop loop;
  FakeTable table;
  ScriptedPrompts prompts;
  int redraws = 0;
  OnlineMatchSession session;
  std::vector<ClientMessage> sent;
  NetworkMatchDriver driver;
  std::vector<std::string> logged;
  // Declared after `logged`, so it is destroyed first and the log callback does not outlive the
  // list it writes to.
  log::ScopedSink sink;
};

// Seat 0's hand of the deals below.
const CardList kHand = cards({1, 4, 7, 10, 13, 16, 19});

TEST(SeatMapping, TheLocalPlayerIsSeatZeroAndPerSeatListsFollow) {
  for (int mySeat = 0; mySeat < 3; ++mySeat) {
    for (int seat = 0; seat < 3; ++seat) EXPECT_EQ(toLocal(seat, mySeat), (seat - mySeat + 3) % 3);
  }
  // With the player at table seat 2, table seats 0, 1 and 2 become local seats 1, 2 and 0. The
  // checks below use this mapping.
  const auto played = [](int seat) {
    return std::get<CardPlayedEvent>(
               std::get<EventMessage>(toLocalSeats(event(CardPlayedEvent{seat, card(5)}), 2)).event)
        .seat;
  };
  EXPECT_EQ(played(0), 1);
  EXPECT_EQ(played(2), 0);

  // Three different values show the direction of the shift: table seat 2's mark 3 moves to index
  // 0, giving {3, 1, 2}. A shift the wrong way would give {2, 3, 1}, which equal marks would hide.
  const SeatMarks marks{1, 2, 3};
  const SeatMarks local{3, 1, 2};
  const auto finished = std::get<MatchFinishedEvent>(
      std::get<EventMessage>(toLocalSeats(event(MatchFinishedEvent{0, marks}), 2)).event);
  EXPECT_EQ(finished.marks, local);
  EXPECT_EQ(finished.goat, 1);
  // Both per-seat lists of a record move along with its seat, while 70 and 50 belong to no seat
  // index and stay as they are.
  const RoundRecord record{2, true, 70, 50, marks, {4, 5, 6}};
  const RoundRecord localRecord{0, true, 70, 50, local, {6, 4, 5}};
  EXPECT_EQ(std::get<RoundScoredEvent>(std::get<EventMessage>(toLocalSeats(event(RoundScoredEvent{record}), 2)).event).record,
            localRecord);
  EXPECT_EQ(std::get<ResyncStart>(toLocalSeats(ResyncStart{marks, {record}}, 2)), (ResyncStart{local, {localRecord}}));
  EXPECT_EQ(std::get<RoundFinishedEvent>(
                std::get<EventMessage>(toLocalSeats(event(RoundFinishedEvent{1, false, {10, 20, 30}}), 2)).event),
            (RoundFinishedEvent{2, false, {30, 10, 20}}));
  // This list holds seat numbers, not one value per seat, so its entries are renumbered where they
  // stand: {1, 2} becomes {2, 0}. Re-indexing it like the marks would be wrong.
  EXPECT_EQ(std::get<RolesEvent>(std::get<EventMessage>(toLocalSeats(event(RolesEvent{0, {1, 2}}), 2)).event),
            (RolesEvent{1, {2, 0}}));

  const auto widowAsk = std::get<TakeWidowAsk>(
      std::get<RequestMessage>(toLocalSeats(request(TakeWidowAsk{7, 2, kHand, cards({2, 3, 5}), marks}), 2)).request);
  EXPECT_EQ(widowAsk.seat, 0);
  EXPECT_EQ(widowAsk.marks, local);

  // Seats are nested at several depths in this request: the plays of the open trick, the finished
  // tricks with their own leaders, and the soloist. The plays keep their order, because it is the
  // order in which the cards fell; only the seat in each play changes.
  PlayAsk ask{9, 2, kHand, kHand, 1, {{1, card(2)}, {2, card(4)}}, {{0, {{0, card(3)}, {1, card(5)}, {2, card(6)}}}},
              0, {10, 20, 30}};
  const auto play = std::get<PlayAsk>(std::get<RequestMessage>(toLocalSeats(request(ask), 2)).request);
  EXPECT_EQ(play.seat, 0);
  EXPECT_EQ(play.trickLeader, 2);
  EXPECT_EQ(play.trickPlays, (std::vector<Play>{{2, card(2)}, {0, card(4)}}));
  EXPECT_EQ(play.completedTricks.at(0), (CompletedTrick{1, {{1, card(3)}, {2, card(5)}, {0, card(6)}}}));
  EXPECT_EQ(play.soloistSeat, 1);
  EXPECT_EQ(play.trickPoints, (SeatPoints{30, 10, 20}));

  // Others pass unchanged.
  const ServerMessage room = RoomState{"ABCD", {{0, "Ann", false, true}}, 0, 2, true};
  // A room's seats stay table seats here, so the driver has to map them itself when it names the
  // plates.
  EXPECT_EQ(toLocalSeats(room, 2), room);
}

TEST(PlaceholderDeal, TheOtherCardsInCardOrderSevenSevenAndTheLastThreeForTheWidow) {
  // Taking the hand out of 1 to 24 leaves 17 cards. Later tests count on where these land: 2 comes
  // first at seat 1, 12 first at seat 2, and 22, 23 and 24 form the widow.
  const Deal dealt = placeholderDeal(kHand);
  EXPECT_EQ(dealt.hands[0], kHand);
  EXPECT_EQ(dealt.hands[1], cards({2, 3, 5, 6, 8, 9, 11}));
  EXPECT_EQ(dealt.hands[2], cards({12, 14, 15, 17, 18, 20, 21}));
  EXPECT_EQ(dealt.widow, cards({22, 23, 24}));
}

TEST(NetworkMatchDriver, NothingReachesTheTableBeforeTheSessionIsOnIt) {
  Driven d(0, false);
  d.feed({event(DealEvent{kHand, 0}), event(TurnEvent{1, true})});
  EXPECT_TRUE(d.table.steps_.empty());
  // The deal counts as pending too: its handling has begun but waits for the session, and the turn
  // waits behind it.
  EXPECT_EQ(d.driver.pending(), 2u);
  d.attach();
  ASSERT_TRUE(d.loop.runUntilIdle());
  EXPECT_EQ(d.table.stepNames(), std::vector<std::string>{"deal"});
  // This also shows the order, since the deal clears the glow: handled the other way round, the
  // mark on seat 1 would be gone.
  EXPECT_EQ(d.table.glow, 1);
  EXPECT_EQ(d.driver.pending(), 0u);
}

TEST(NetworkMatchDriver, MessagesAreHandledOneAfterTheOtherEachStepAwaited) {
  Driven d;
  d.table.stepTime = 400ms;
  d.driver.enqueue(event(DealEvent{kHand, 0}));
  d.driver.enqueue(event(TrickStartEvent{1, 0}));
  d.driver.enqueue(event(TurnEvent{1, false}));
  // The first step starts inside enqueue, before the loop has run at all.
  EXPECT_EQ(d.table.stepNames(), std::vector<std::string>{"deal"});
  EXPECT_EQ(d.driver.pending(), 3u);
  // One millisecond short of the step's 400 ms, so the next message must still be waiting; the
  // last millisecond releases it.
  d.loop.advance(399ms);
  EXPECT_EQ(d.table.steps_.size(), 1u);
  d.loop.advance(1ms);
  EXPECT_EQ(d.table.stepNames(), (std::vector<std::string>{"deal", "trickStart 1 0"}));
  EXPECT_EQ(d.table.glow, std::nullopt) << "the turn waits for the trick's start";
  // The end of the trick's start also lets the turn through. A turn takes no step time, so the
  // queue is empty at the same moment.
  d.loop.advance(400ms);
  EXPECT_EQ(d.table.glow, 1);
  EXPECT_EQ(d.driver.pending(), 0u);
}

TEST(NetworkMatchDriver, AFailingStepIsLoggedAndTheChainGoesOn) {
  Driven d;
  d.table.failAt = "roles";
  d.feed({event(DealEvent{kHand, 0}), event(RolesEvent{1, {0, 2}}), event(TrickStartEvent{1, 0})});
  // The fake table records a step before it fails, so "roles 1" is listed although it broke.
  EXPECT_EQ(d.table.stepNames(), (std::vector<std::string>{"deal", "roles 1", "trickStart 1 0"}));
  EXPECT_EQ(d.logged, std::vector<std::string>{"NetworkMatchDriver: the table broke at roles 1"});
  // A fourth card in one trick is refused, not stored.
  d.feed({event(CardPlayedEvent{1, card(2)}), event(CardPlayedEvent{2, card(12)}), event(CardPlayedEvent{0, card(1)}),
          event(CardPlayedEvent{1, card(3)})});
  EXPECT_EQ(d.logged.back(), "NetworkMatchDriver: a fourth card in one trick");
  // Card 3 still lies at seat 1, so the refusal came before the table's step was called. Each of
  // the three earlier cards already lay with the seat that played it, so no swap blurs the result.
  EXPECT_EQ(d.table.spotOf(card(3)), Spot::seat1);
}

TEST(NetworkMatchDriver, TheDealShowsTheHandAndPlaceholdersAndClearsTheTurnGlow) {
  Driven d;
  // Set beforehand, so that the last check shows the deal clearing the mark and not just a mark
  // that was absent from the start.
  d.table.glow = 2;
  d.feed({event(DealEvent{kHand, 0})});
  EXPECT_EQ(d.table.cardsAt(CardPlace::seat0), kHand);
  EXPECT_EQ(d.table.cardsAt(CardPlace::seat1), cards({2, 3, 5, 6, 8, 9, 11}));
  EXPECT_EQ(d.table.cardsAt(CardPlace::widow), cards({22, 23, 24}));
  EXPECT_EQ(d.table.glow, std::nullopt);
}

// An opponent plays a card the table shows in the widow: it swaps places with the first placeholder
// of that seat. A card already where it is shown stays; with no placeholder left, the line is logged.
TEST(NetworkMatchDriver, ACardShownSomewhereElseSwapsWithAPlaceholderThere) {
  Driven d;
  // Card 23 lies in the middle of the widow and seat 1's first placeholder is 2. The two change
  // places, then 23 goes from seat 1 to the trick, which leaves 2 in the middle of the widow.
  d.feed({event(DealEvent{kHand, 0}), event(TrickStartEvent{1, 0}), event(CardPlayedEvent{1, card(23)})});
  EXPECT_EQ(d.table.spotOf(card(23)), Spot::trick);
  EXPECT_EQ(d.table.cardsAt(CardPlace::widow), cards({22, 2, 24})) << "seat 1's first placeholder took its place";
  EXPECT_EQ(d.table.lastTrick.plays.size(), 1u);

  d.feed({event(CardPlayedEvent{2, card(14)})});  // already at seat 2
  EXPECT_EQ(d.table.cardsAt(CardPlace::seat2), cards({12, 15, 17, 18, 20, 21}));
  EXPECT_EQ(d.table.cardsAt(CardPlace::widow), cards({22, 2, 24}));

  // A widow shown: its cards take the places of the widow's placeholders, a known card stays.
  d.feed({event(WidowOwnerEvent{2, cards({22, 24, 5})})});
  // The widow held 22, 2 and 24. Since 22 and 24 are themselves shown, neither may be given up for
  // 5, so 2 is the one to swap. The table keeps its own order, while the step below receives the
  // cards in the server's order.
  EXPECT_EQ(d.table.cardsAt(CardPlace::widow), cards({22, 5, 24}));
  EXPECT_EQ(d.table.spotOf(card(2)), Spot::seat1) << "the placeholder went where 5 lay";
  EXPECT_TRUE(d.logged.empty());
  EXPECT_EQ(d.table.widowShown, cards({22, 24, 5}));
}

TEST(NetworkMatchDriver, ACardWithNoPlaceholderLeftWhereItIsShownIsLoggedAndChangesNothing) {
  Driven d;
  d.feed({event(DealEvent{kHand, 0})});
  // Emptying seat 1 leaves nothing to swap with when that seat plays 23 from the widow.
  d.table.setSpot(Spot::seat1, cards({}));
  d.feed({event(TrickStartEvent{1, 0}), event(CardPlayedEvent{1, card(23)})});
  EXPECT_EQ(d.logged, std::vector<std::string>{"NetworkMatchDriver: no placeholder at seat 1 for Queen of clubs"});
  // The trick step still runs after the failed swap, so 23 leaves the widow directly and no card
  // takes its place.
  EXPECT_EQ(d.table.cardsAt(CardPlace::widow), cards({22, 24})) << "only the card's own step moved it";
}

// Seat 1 takes the widow unseen and puts three back unseen: the cards lying at seat 1 that the player
// was never shown go, first in the table's order; known cards only when there are too few.
TEST(NetworkMatchDriver, AHiddenPutBackTakesTheSeatsFirstUnknownCards) {
  struct Case {
    CardList atSeat;
    CardList known;  // shown to the player as lying there
    CardList putBack;
  };
  // In the first case nothing is known, so the first three cards go. In the second the known cards
  // lie in between and are passed over. In the third only 2 is unknown, so 22 and 23 fill up the
  // three in the table's order.
  for (const Case& c : {Case{cards({2, 3, 5, 6, 8, 9, 11, 22, 23, 24}), {}, cards({2, 3, 5})},
                        Case{cards({22, 2, 23, 3, 24, 5}), cards({22, 23, 24}), cards({2, 3, 5})},
                        Case{cards({22, 2, 23, 24}), cards({22, 23, 24}), cards({2, 22, 23})}}) {
    Driven d;
    d.feed({event(DealEvent{kHand, 0})});
    // Showing the widow is what makes these cards known to the driver. It must come before
    // setSpot, which then lays out seat 1 exactly as the case needs it.
    if (!c.known.empty()) d.feed({event(WidowOwnerEvent{1, c.known})});
    d.table.setSpot(Spot::seat1, c.atSeat);
    // No card list means the put-back is hidden, so the driver has to choose the cards itself. The
    // 14 points come from the server and are passed on, which gives "discard 1 2 3 5 = 14" in the
    // first case.
    d.feed({event(DiscardEvent{1, std::nullopt, 14})});
    std::string expected = "discard 1";
    for (Card put : c.putBack) expected += " " + std::to_string(put.number());
    EXPECT_EQ(d.table.stepNames().back(), expected + " = 14");
  }
}

TEST(NetworkMatchDriver, TheWidowAndPutBackPassTheirPointsAndAHiddenWidowIsTheOneOnTheTable) {
  Driven d;
  d.feed({event(DealEvent{kHand, 0}), event(WidowOwnerEvent{2, std::nullopt}),
          event(WidowDecisionEvent{2, false, 21})});
  // The server named no cards, so the step is given those lying in the widow, here still the
  // placeholders.
  EXPECT_EQ(d.table.widowShown, cards({22, 23, 24}));
  EXPECT_EQ(d.table.stepNames().back(), "widowDecision 2 refuse 21");
}

TEST(NetworkMatchDriver, EachQuestionIsPutToThePlayerAndAnsweredUnderItsId) {
  Driven d;
  // The scripted answers all carry id 0. The driver must put in the id of the request, so the
  // answers go out under 3, 4 and 5.
  d.prompts.script = {TakeWidowAnswer{0, true}, DiscardAnswer{0, cards({1, 4, 23})}, PlayAnswer{0, card(7)}};
  d.feed({event(DealEvent{kHand, 0}), request(TakeWidowAsk{3, 0, kHand, cards({22, 23, 24}), {}})});
  CardList tenCards = kHand;
  for (Card c : cards({22, 23, 24})) tenCards.push_back(c);
  d.feed({request(DiscardAsk{4, 0, tenCards, kHand, cards({22, 23, 24})}), event(TrickStartEvent{1, 0}),
          event(CardPlayedEvent{1, card(2)}), request(PlayAsk{5, 0, kHand, cards({1, 4, 7}), 1, {{1, card(2)}}, {}, 0, {}})});
  EXPECT_EQ(d.sent, (std::vector<ClientMessage>{TakeWidowAnswer{3, true}, DiscardAnswer{4, cards({1, 4, 23})},
                                                PlayAnswer{5, card(7)}}));
  EXPECT_EQ(d.prompts.questions, 3);
  // The card went to the trick at once, at the slot after seat 1's card.
  EXPECT_EQ(d.table.ownAhead, (std::vector<std::pair<Card, int>>{{card(7), 1}}));
  EXPECT_EQ(d.table.spotOf(card(7)), Spot::trick);
}

TEST(NetworkMatchDriver, ARequestRepeatedAfterItsAnswerGetsTheSameAnswerWithoutAQuestion) {
  Driven d;
  d.prompts.script = {PlayAnswer{0, card(4)}};
  const ServerMessage ask = request(PlayAsk{11, 0, kHand, cards({1, 4}), 0, {}, {}, 1, {}});
  // The second copy is handled only after the first has been answered, so it counts as a repeat of
  // an answered request and not as one still awaiting its answer.
  d.feed({event(DealEvent{kHand, 0}), event(TrickStartEvent{0, 0}), ask, ask});
  EXPECT_EQ(d.sent, (std::vector<ClientMessage>{PlayAnswer{11, card(4)}, PlayAnswer{11, card(4)}}));
  EXPECT_EQ(d.prompts.questions, 1);
  EXPECT_EQ(d.table.ownAhead.size(), 1u) << "the card is moved once";
}

// A question that fails (a put-back panel confirming two cards) is logged; the same request sent again
// is asked afresh instead of being taken for one still waiting for its answer.
TEST(NetworkMatchDriver, ARequestWhoseQuestionFailedIsAskedAgainWhenItComesBack) {
  Driven d;
  CardList tenCards = kHand;
  for (Card c : cards({22, 23, 24})) tenCards.push_back(c);
  const ServerMessage ask = request(DiscardAsk{4, 0, tenCards, kHand, cards({22, 23, 24})});
  // The first answer has two cards and fails, the second has three and is accepted. The failed
  // question must leave no trace of request 4 as being asked or answered, or its second copy would
  // be dropped or answered without a question.
  d.prompts.script = {DiscardAnswer{0, cards({1, 4})}, DiscardAnswer{0, cards({1, 4, 7})}};
  d.feed({event(DealEvent{kHand, 0}), ask, ask});
  EXPECT_EQ(d.logged, std::vector<std::string>{"NetworkMatchDriver: expected 3"});
  EXPECT_EQ(d.sent, (std::vector<ClientMessage>{DiscardAnswer{4, cards({1, 4, 7})}}));
  EXPECT_EQ(d.prompts.questions, 2);
}

TEST(NetworkMatchDriver, TheOwnCardsEchoDoesNotMoveItAgain) {
  Driven d;
  d.prompts.script = {PlayAnswer{0, card(4)}};
  d.feed({event(DealEvent{kHand, 0}), event(TrickStartEvent{0, 0}),
          request(PlayAsk{11, 0, kHand, kHand, 0, {}, {}, 1, {}}), event(CardPlayedEvent{0, card(4)})});
  // The trick is still empty, so the card goes to position 0.
  EXPECT_EQ(d.table.ownAhead, (std::vector<std::pair<Card, int>>{{card(4), 0}}));
  EXPECT_EQ(d.table.ownCardsMoved, 0);
  EXPECT_EQ(d.table.lastTrick.plays.size(), 1u) << "the step still gets the trick";
}

// "resyncStart" … "resyncEnd": everything in between at once (no step waits), the player's card held
// ahead forgotten, history and marks from the server; then the table's speed again.
TEST(NetworkMatchDriver, AResyncReplaysTheRoundAtOnceThenTheTablesSpeedAgain) {
  Driven d;
  d.table.stepTime = 400ms;
  const RoundRecord first{1, true, 70, 50, {0, 0, 0}, {0, 2, 0}};
  // From here to the resync's end the loop is not run, so each message must be finished within its
  // own enqueue call, although a step normally takes 400 ms.
  d.driver.enqueue(ResyncStart{{2, 0, 4}, {first}});
  d.driver.enqueue(event(DealEvent{kHand, 1}));
  d.driver.enqueue(event(TrickStartEvent{2, 0}));
  d.driver.enqueue(event(CardPlayedEvent{2, card(12)}));
  d.driver.enqueue(ResyncEnd{});
  EXPECT_EQ(d.driver.pending(), 0u) << "no step waited";
  EXPECT_EQ(d.table.aheadCleared, 1);
  EXPECT_EQ(d.driver.history(), std::vector<RoundRecord>{first});
  EXPECT_EQ(d.session.marks(), (SeatMarks{2, 0, 4}));
  EXPECT_EQ(d.redraws, 1);
  ASSERT_EQ(d.table.steps_.size(), 3u);
  for (const auto& step : d.table.steps_) EXPECT_TRUE(step.fastForward) << step.what;
  EXPECT_FALSE(d.table.fastForward);
  // The same kind of step now takes its 400 ms again, so it is still pending right after enqueue.
  d.driver.enqueue(event(CardPlayedEvent{0, card(1)}));
  EXPECT_FALSE(d.table.steps_.back().fastForward);
  EXPECT_EQ(d.driver.pending(), 1u) << "the step waits again";

  // Once the screen leaves the table, a late resync does not fast-forward it.
  d.driver.stopFastForward();
  // No resync end follows, so fast-forward is off because of stopFastForward and not because a
  // replay finished.
  d.feed({ResyncStart{{0, 0, 0}, {}}});
  EXPECT_FALSE(d.table.fastForward);
}

TEST(NetworkMatchDriver, ATurnMarksAnOpponentAndLeavesTheMarkForThePlayersOwnTurn) {
  Driven d;
  d.feed({event(DealEvent{kHand, 0}), event(TurnEvent{2, true})});
  EXPECT_EQ(d.table.glow, 2);
  d.feed({event(TurnEvent{0, false})});
  // The player's own turn neither moves the mark to seat 0 nor clears it.
  EXPECT_EQ(d.table.glow, 2);
}

TEST(NetworkMatchDriver, TheScoredRoundsAndTheMatchsEndReachTheSession) {
  // At table seat 1, table seat 2 is local seat 1. The 4 and the 12 at index 2 of the server's
  // lists must therefore turn up at index 1, and the goat 2 becomes 1.
  Driven d(1);
  const RoundRecord record{2, true, 70, 50, {0, 0, 0}, {0, 0, 4}};  // table seats
  d.feed({event(DealEvent{kHand, 0}), event(TurnEvent{2, false}), event(RoundFinishedEvent{2, true, {}}),
          event(RoundScoredEvent{record}), event(MatchFinishedEvent{2, {0, 0, 12}})});
  const RoundRecord local{1, true, 70, 50, {0, 0, 0}, {0, 4, 0}};
  EXPECT_EQ(d.driver.history(), std::vector<RoundRecord>{local});
  EXPECT_EQ(d.table.records, std::vector<RoundRecord>{local});
  EXPECT_EQ(d.table.stepNames(), (std::vector<std::string>{"deal", "roundFinished", "roundScored", "roundFinished"}));
  EXPECT_EQ(d.table.glow, std::nullopt);
  ASSERT_TRUE(d.session.result());
  EXPECT_EQ(d.session.result()->goat, 1);
  EXPECT_EQ(d.session.marks(), (SeatMarks{0, 12, 0}));
  EXPECT_EQ(d.redraws, 2) << "the round's result, then the match's end";
}

TEST(NetworkMatchDriver, TheRoomsSeatsNameThePlatesAComputerSeatByItsLocalNumber) {
  Driven d(1);
  const auto room = [](bool secondIsAi) {
    return RoomState{"ABCD", {{0, "Dan", false, true}, {1, "Me", false, true}, {2, "Eve", secondIsAi, true}}, 0, 1, true};
  };
  d.feed({room(false)});
  // Table seat 1 is the player, seat 2 becomes local 1 and seat 0 becomes local 2, hence "Me",
  // "Eve", "Dan".
  EXPECT_EQ(d.session.names(), (SeatNames{"Me", "Eve", "Dan"}));
  EXPECT_EQ(d.table.session.names, d.session.names());
  EXPECT_EQ(d.redraws, 1);
  d.feed({room(false)});
  EXPECT_EQ(d.redraws, 1) << "nothing changed";
  d.feed({room(true)});
  // Eve's seat is table seat 2 but local seat 1, and the name is made from the local one:
  // "Computer 2", not "Computer 3".
  EXPECT_EQ(d.session.names(), (SeatNames{"Me", "Computer 2", "Dan"}));
  EXPECT_EQ(d.redraws, 2);
}

TEST(NetworkMatchDriver, AStoppedSessionDropsWhatIsStillQueued) {
  Driven d;
  d.table.stepTime = 400ms;
  d.driver.enqueue(event(DealEvent{kHand, 0}));
  d.driver.enqueue(event(TrickStartEvent{1, 0}));
  // The deal's step is still under way here and the trick's start is waiting behind it. Stopping
  // must empty the queue without calling the next step, and the dropped message is not logged as a
  // failure.
  d.session.stop();
  ASSERT_TRUE(d.loop.runUntilIdle());
  EXPECT_EQ(d.table.stepNames(), std::vector<std::string>{"deal"});
  EXPECT_EQ(d.driver.pending(), 0u);
  EXPECT_TRUE(d.logged.empty());
}

}  // namespace
}  // namespace tamrik::online
