/*
 * Drives a card table through presses, drags, keys, deals and size changes, and checks where the
 * cards lie and what the table shows. The fixture deals a fixed hand and stands in for the
 * session: ask() starts a coroutine that waits on the human's turn, the test then acts on the
 * table, and the answer lands in the fixture's fields. Time never passes by itself and runs on two
 * separate clocks: table.scene().advance() moves the cards, while loop.advance() runs the timers
 * of the banner and the felt's grain. Advancing one leaves the other where it was, so a test has
 * to move the clock its check depends on. The last test does without the fixture and draws the
 * table with the real pictures.
 */
#include "ui/table/table_scene.h"

#include <gtest/gtest.h>

#include <map>

#include "base/asset_paths.h"
#include "app/preferences.h"
#include "base/errors.h"
#include "base/manual_loop.h"
#include "ui/table/table_parts.h"

namespace tamrik::table {
namespace {

using scene::Vec2;

// Keeps the numbers in the order given, which matters where a CardList is compared with the order
// of choice. The name is shared with the cards namespace used below; that works because a name
// before :: is looked up among namespaces and types only.
CardList cards(std::initializer_list<int> numbers) {
  CardList list;
  for (int number : numbers) list.push_back(cardOf(number));
  return list;
}

// Display order of the human's hand below: 1, 2 (diamonds), 5 (hearts), 9, 12 (spades), 16, 24 (trumps).
const std::array<CardList, 3> kHands{cards({24, 2, 9, 5, 1, 16, 12}), cards({3, 4, 6, 7, 8, 10, 11}),
                                     cards({13, 14, 15, 17, 18, 19, 20})};
// Together with the three hands this uses each number from 1 to 24 exactly once, so after a deal
// any of them can be looked up.
const CardList kWidow = cards({21, 22, 23});

// GoogleTest builds a new fixture for each test, so a pending turn or a running move never leaks
// into the next one. Members are destroyed in reverse order of declaration, so their order here is
// part of the design.
class TableSceneTest : public testing::Test {
 protected:
  TableSceneTest() : table(loop) {
    table.resize(738, 470);
    table.deal(kHands, kWidow);
    table.followTurn(&turn);
  }

  // Dereferences without a check, so call it only for a card that has a sprite on the table.
  CardSprite& card(int number) { return *table.sprite(cardOf(number)); }
  // A point inside the visible strip of a hand card, below where a lifted card would be.
  Vec2 on(int number) { return card(number).position() + Vec2{5, 40}; }
  // The point is worked out again for the release, so it is still on the card if the press has
  // already moved it.
  void tap(int number) {
    table.pressDown(on(number));
    table.release(on(number));
  }
  // Asks the human for one of `playable`, as the session does; the answer lands in `played` or
  // `failure`.
  void ask(const CardList& playable) { waiting = collect(turn.ask(playable, stop.get_token()), &played, &failure); }
  // Turns the outcome of a play into plain values the test can check. Nobody awaits the returned
  // task, so the tests rely on it starting by itself and running on inside the press or stop that
  // ends the turn. Only StopSignal is caught here; any other exception stays in the task.
  static Task<void> collect(Task<Card> play, std::optional<Card>* played, std::exception_ptr* failure) {
    try {
      *played = co_await std::move(play);
    } catch (const StopSignal&) {
      *failure = std::current_exception();
    }
  }

  ManualLoop loop;
  StopSource stop;  // the match's
  std::optional<Card> played;
  // Null until the awaited play is ended by a stop.
  std::exception_ptr failure;
  HumanTurn turn;    // the session's
  TableScene table;  // destroyed before the turn it follows and the answers it may still write
  // Keeps the coroutine alive while the play is pending; a later ask() replaces it. Declared last
  // so that it goes first, while the fields it writes to still exist.
  std::optional<Task<void>> waiting;
};

TEST_F(TableSceneTest, DealPutsEveryCardInItsZoneFaceAndPlace) {
  const std::vector<CardSprite*> hand = table.sprites(Zone::human);
  ASSERT_EQ(hand.size(), 7u);
  const std::vector<int> displayed{1, 2, 5, 9, 12, 16, 24};
  // One group number per displayed card, by suit: 1 and 2 are in group 0, 5 in group 1, 9 and 12
  // in group 2, 16 and 24 in group 3.
  const std::vector<double> xs = handCardXs(table.grid(), {0, 0, 1, 2, 2, 3, 3});
  for (std::size_t i = 0; i < hand.size(); ++i) {
    EXPECT_EQ(hand[i]->card(), cardOf(displayed[i])) << i;
    EXPECT_EQ(hand[i]->order(), static_cast<int>(i));
    // Each zone has its own band of priorities: the fans start at 50, the hand at 100, the widow
    // at 200 and the cards put back at 400. Seven cards reach only 106 here, so the bands do not
    // meet.
    EXPECT_EQ(hand[i]->priority(), 100 + static_cast<int>(i));
    EXPECT_TRUE(hand[i]->isFaceUp());
    EXPECT_EQ(hand[i]->position(), (Vec2{xs[i], table.grid().handTop}));
  }
  for (int seat : {1, 2}) {
    const std::vector<CardSprite*> fan = table.sprites(seatZone(seat));
    ASSERT_EQ(fan.size(), 7u);
    for (std::size_t i = 0; i < fan.size(); ++i) {
      EXPECT_FALSE(fan[i]->isFaceUp());
      EXPECT_EQ(fan[i]->scale(), (Vec2{0.3, 0.3}));
      EXPECT_EQ(fan[i]->priority(), 50 + static_cast<int>(i));
      EXPECT_EQ(fan[i]->position(), opponentCardPosition(table.grid(), seat, 7, static_cast<int>(i)));
    }
  }
  const std::vector<CardSprite*> widow = table.sprites(Zone::widow);
  ASSERT_EQ(widow.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(widow[i]->isFaceUp());
    EXPECT_EQ(widow[i]->priority(), 200 + i);
    EXPECT_EQ(widow[i]->position(), centerSlot(table.grid(), 6, i));
  }
  // The order counts from 0 in display order: 1, 2, 5, then 9 at 3.
  EXPECT_EQ(card(9).describe(), "[" + cardName(cardOf(9)) + " seat: 0 order: 3]");
}

TEST_F(TableSceneTest, TheWidowShowsItsFaceOnlyWhenTurnedUpAndANewDealHidesItAgain) {
  table.setWidowFaceUp(true);
  table.relayout();
  for (CardSprite* widow : table.sprites(Zone::widow)) EXPECT_TRUE(widow->isFaceUp());
  // Nothing turns the widow face down in between, so the deal itself has to reset the setting.
  table.deal(kHands, kWidow);
  for (CardSprite* widow : table.sprites(Zone::widow)) EXPECT_FALSE(widow->isFaceUp());
}

TEST_F(TableSceneTest, HighlightDimsExactlyTheUnplayableCardsUntilThePlay) {
  table.setHighlightPlayable(true);
  const CardSet playable = CardSet::of(cards({9, 12}));
  ask(cards({9, 12}));
  EXPECT_EQ(table.playable(), playable);
  for (CardSprite* sprite : table.sprites(Zone::human)) {
    EXPECT_EQ(sprite->isDimmed(), !playable.contains(sprite->card())) << sprite->describe();
  }
  tap(12);
  ASSERT_EQ(played, cardOf(12));
  EXPECT_TRUE(table.playable().empty());
  // Highlighting is still on and the playable set is now empty. An empty set must mean that
  // nothing is dimmed, or the whole hand would go dark between plays.
  for (CardSprite* sprite : table.sprites(Zone::human)) EXPECT_FALSE(sprite->isDimmed()) << sprite->describe();

  table.setHighlightPlayable(false);
  // Card 12 can be offered again: playing it only answered the turn, and its sprite stays in the
  // hand until something changes its zone.
  ask(cards({9, 12}));
  for (CardSprite* sprite : table.sprites(Zone::human)) EXPECT_FALSE(sprite->isDimmed());
}

TEST_F(TableSceneTest, TheTableFollowsTheTurnOfTheSessionOnItOnly) {
  table.setHighlightPlayable(true);
  ask(cards({5}));
  EXPECT_TRUE(card(9).isDimmed());

  // The session goes (undo): the table stops following its turn and nothing is playable.
  table.followTurn(nullptr);
  EXPECT_TRUE(table.playable().empty());
  EXPECT_FALSE(card(9).isDimmed());
  tap(5);
  EXPECT_FALSE(played);
  EXPECT_TRUE(turn.isPending()) << "a press on a table that follows no turn reaches no session";

  // The next session's turn.
  HumanTurn next;
  table.followTurn(&next);
  StopSource nextMatch;
  std::optional<Card> nextPlayed;
  std::exception_ptr nextFailure;
  // The fixture's own turn is still pending, so two plays are open at once and the tap must answer
  // only the one the table follows now.
  Task<void> nextWaiting = collect(next.ask(cards({9}), nextMatch.get_token()), &nextPlayed, &nextFailure);
  EXPECT_TRUE(card(5).isDimmed());
  tap(9);
  EXPECT_EQ(nextPlayed, cardOf(9));
  // The local turn is destroyed at the end of this test, before the fixture's table, so the table
  // has to let go of it first.
  table.followTurn(nullptr);
}

TEST_F(TableSceneTest, APressLiftsAPlayableCardAndTheReleasePlaysIt) {
  ask(cards({5, 9}));
  const double rest = card(5).position().y;
  table.pressDown(on(5));
  EXPECT_EQ(table.liftedCard(), cardOf(5));
  // It rises over a short move, fast at first.
  table.scene().advance(0.04);
  // Half of the 0.08 the move takes brings more than half of the 32 it rises. Y grows downwards,
  // so a raised card has the smaller y.
  EXPECT_LT(card(5).position().y, rest - 16);
  EXPECT_GT(card(5).position().y, rest - 32);
  table.scene().advance(0.04);
  EXPECT_EQ(card(5).position().y, rest - 32);
  EXPECT_FALSE(played);
  // The point is taken from the raised card, so it lies 32 higher than the one pressed.
  table.release(on(5));
  EXPECT_EQ(played, cardOf(5));
  EXPECT_FALSE(turn.isPending());
  EXPECT_TRUE(table.playable().empty());
  // Stays lifted in the hand until it is moved to the trick.
  EXPECT_EQ(table.liftedCard(), cardOf(5));
  // Leaving the hand is what ends the lifted state; the play alone does not.
  table.setZone(cardOf(5), Zone::trick, 0);
  EXPECT_EQ(table.liftedCard(), std::nullopt);
}

TEST_F(TableSceneTest, UnplayableCardsAndIdleTablesLiftAndPlayNothing) {
  // Nothing asked: nothing lifts.
  table.pressDown(on(5));
  EXPECT_EQ(table.liftedCard(), std::nullopt);
  table.release(on(5));

  table.setHighlightPlayable(true);
  ask(cards({5}));
  const Vec2 before = card(9).position();
  tap(9);  // dimmed
  EXPECT_EQ(table.liftedCard(), std::nullopt);
  // The refused press starts a nudge, but the scene's clock has not moved, so the card is still in
  // its place.
  EXPECT_EQ(card(9).position(), before);
  // Card 5 is playable and under the pointer, yet a release plays only a card that an earlier
  // press has lifted.
  table.release(on(5));  // nothing lifted
  EXPECT_FALSE(played);
  EXPECT_TRUE(turn.isPending());
}

// The x of a hand card at each step of its nudge, then where it rests.
std::vector<double> nudgeSteps(TableScene& table, const CardSprite& card) {
  std::vector<double> xs;
  // Four steps of 0.05 cover the whole nudge: the first sample is to the right, the second to the
  // left, and the last is back at rest.
  for (int step = 0; step < 4; ++step) {
    table.scene().advance(0.05);
    xs.push_back(card.position().x);
  }
  return xs;
}

// One press that must be refused. The pressed card has to be in the hand and not among its legal
// cards for the given trick and rules, or it would be played instead of nudged.
struct RefusedPress {
  const char* name;
  CardList played;  // the trick so far, by seats 1 and 2
  CardList gone;    // hand cards played before
  // Used both for the table and for working out the legal cards, so that the two agree.
  TableRules rules;
  int pressed;
  i18n::Language language;
  i18n::Text reason;
};

// Display order of the hand: 1, 2 (diamonds), 5 (hearts), 9, 12 (spades), 16, 24 (trumps).
TEST_F(TableSceneTest, APressOnACardThatMayNotBePlayedNudgesItAndTheBannerSaysWhyThenTheLineReturns) {
  // Used by the last case only: there card 9 does follow the suit led, and is refused because it
  // does not beat the 11.
  const TableRules beat = kDefaultRules.withAgreements(true, std::nullopt);
  const std::vector<RefusedPress> cases{
      {"a spade on a led heart", cards({7}), {}, kDefaultRules, 9, i18n::Language::english,
       i18n::Text::playRefusedFollowHearts},
      {"the same in Russian", cards({7}), {}, kDefaultRules, 9, i18n::Language::russian,
       i18n::Text::playRefusedFollowHearts},
      {"a Jack is no diamond", cards({3}), {}, kDefaultRules, 16, i18n::Language::english,
       i18n::Text::playRefusedFollowDiamonds},
      {"a diamond on a led trump", cards({13, 17}), {}, kDefaultRules, 1, i18n::Language::english,
       i18n::Text::playRefusedFollowTrumps},
      {"void in hearts, a spade while holding trumps", cards({7}), cards({5}), kDefaultRules, 9,
       i18n::Language::russian, i18n::Text::playRefusedTrumpWhenVoid},
      {"the six of spades under the ten", cards({11}), {}, beat, 9, i18n::Language::english,
       i18n::Text::playRefusedBeatWinning},
  };
  for (const RefusedPress& c : cases) {
    // Brings back the cards that the case before moved out of the hand.
    table.deal(kHands, kWidow);
    table.setLanguage(c.language);
    for (Card gone : c.gone) table.setZone(gone, Zone::gone);
    table.relayout();
    Trick trick{1, {}};
    // Seat 1 leads, so the cards belong to seats 1 and 2 in turn: for 13 and 17, seat 1 played 13
    // and seat 2 played 17.
    for (std::size_t i = 0; i < c.played.size(); ++i) trick.addPlay(1 + static_cast<int>(i), c.played[i]);
    table.setTrick(trick);
    table.setRules(c.rules);
    CardList hand;
    // Read back from the table rather than from kHands, so a card moved to the gone zone no longer
    // counts. Without card 5 the hand is void in hearts, which that case needs.
    for (const CardSprite* held : table.sprites(Zone::human)) hand.push_back(held->card());
    // The question carries only the legal cards, not why the others are refused. The reason has to
    // come from the trick and the rules given to the table above.
    ask(legalCards(hand, trick, c.rules));
    table.setStatus("Ann takes 21");
    const Vec2 place = card(c.pressed).position();

    tap(c.pressed);
    EXPECT_EQ(table.status(), i18n::text(c.language, c.reason)) << c.name;
    EXPECT_EQ(table.liftedCard(), std::nullopt) << c.name;
    const std::vector<double> xs = nudgeSteps(table, card(c.pressed));
    EXPECT_GT(xs[0], place.x + 4) << c.name << ": first to the right";
    EXPECT_LT(xs[1], place.x - 4) << c.name << ": then to the left";
    EXPECT_EQ(card(c.pressed).position(), place) << c.name << ": and back in its place";
    EXPECT_FALSE(table.scene().isAnimating()) << c.name;
    EXPECT_TRUE(turn.isPending()) << c.name;

    // The nudge ran on the scene's clock and used up none of the notice's time, which is 2000 on
    // the loop: still there at 1999, gone one later.
    loop.advance(Duration(1999));
    EXPECT_EQ(table.status(), i18n::text(c.language, c.reason)) << c.name;
    loop.advance(Duration(1));
    EXPECT_EQ(table.status(), "Ann takes 21") << c.name << ": the line is back";
    // A legal play answers the pending turn, so that the next case can ask again.
    tap(legalCards(hand, trick, c.rules)[0].number());
    EXPECT_TRUE(played) << c.name;
    // Otherwise the answer of this case would satisfy the check in the next one.
    played.reset();
  }
}

TEST_F(TableSceneTest, APressWhileNoPlayIsAwaitedSaysItIsNotYourTurnAndANewLineEndsTheNotice) {
  tap(9);
  EXPECT_EQ(table.status(), i18n::text(i18n::Language::english, i18n::Text::playRefusedNotYourTurn));
  const std::vector<double> xs = nudgeSteps(table, card(9));
  EXPECT_NE(xs[0], xs[3]);
  EXPECT_EQ(xs[3], table.restingPosition(card(9)).x);
  table.setStatus("Bob takes 4");
  // Runs past the end of the notice that the new line replaced; its timer must not bring back or
  // clear anything.
  loop.advance(Duration(2000));
  EXPECT_EQ(table.status(), "Bob takes 4") << "the notice's end leaves a newer line alone";

  // Between sessions nobody is asked, and a press says nothing.
  table.followTurn(nullptr);
  // Empties the banner first, so that the empty line checked below shows that the press wrote
  // nothing.
  table.setStatus(std::nullopt);
  tap(9);
  EXPECT_EQ(table.status(), "");
}

TEST_F(TableSceneTest, DraggingLiftsTheCardUnderThePointerAndReleasingOffTheHandDropsIt) {
  ask(cards({1, 2, 5}));
  table.pressDown(on(1));
  table.scene().advance(0.08);
  // Card 1 has risen by 32 by now, so the difference also carries the pointer 32 down: from 40 to
  // 72 below the resting top, still on card 5.
  table.dragBy(on(5) - on(1));
  EXPECT_EQ(table.liftedCard(), cardOf(5));
  table.scene().advance(0.08);
  EXPECT_EQ(card(1).position().y, card(1).restingY());
  EXPECT_EQ(card(5).position().y, card(5).restingY() - 32);
  table.dragBy({0, -400});  // far above the hand
  EXPECT_EQ(table.liftedCard(), std::nullopt);
  // With no point given, the release counts where the drag ended, here with nothing lifted. The
  // turn stays open, so the second drag can still answer it.
  table.release();
  EXPECT_FALSE(played);

  table.pressDown(on(1));
  table.dragBy(on(2) - on(1));
  table.release();  // where the drag ended
  EXPECT_EQ(played, cardOf(2));
}

TEST_F(TableSceneTest, HitTestPrefersTheCardOnTopAndIgnoresPointsOutside) {
  // 1 and 2 overlap: the right part of 1 lies under 2.
  const Vec2 overlap{card(2).position().x + 5, card(2).position().y + 60};
  EXPECT_EQ(table.hitTest(overlap), cardOf(2));
  EXPECT_EQ(table.hitTest({card(1).position().x + 2, overlap.y}), cardOf(1));
  // A card can be hit up to 32 above its resting top, the height of a lift, even while it lies at
  // rest: 31 above is on it, 33 above is not.
  EXPECT_EQ(table.hitTest({overlap.x, card(2).restingY() - 31}), cardOf(2));
  EXPECT_EQ(table.hitTest({overlap.x, card(2).restingY() - 33}), std::nullopt);
  // Just below the table, which is 470 high.
  EXPECT_EQ(table.hitTest({overlap.x, 471}), std::nullopt);
  EXPECT_EQ(table.hitTest({2, overlap.y}), std::nullopt);
}

TEST_F(TableSceneTest, PutBackChoosesUpToTheCountAndSendsThemToTheCentreRow) {
  int changes = 0;
  table.onPutBackChanged = [&] { ++changes; };
  table.beginPutBack(CardSet::of(kHands[0]), 3);
  EXPECT_EQ(table.playable().size(), 7);
  // The fourth tap comes when three cards are already chosen, so it is ignored and does not report
  // a change.
  for (int number : {9, 24, 1, 5}) tap(number);
  // In the order of choosing, not in display order.
  EXPECT_EQ(table.chosenPutBack(), cards({9, 24, 1}));
  EXPECT_EQ(changes, 3);
  // Chosen cards leave the set. The rest stay in it even though the count is reached.
  EXPECT_EQ(table.playable(), CardSet::of(cards({2, 5, 12, 16})));
  const std::vector<CardSprite*> chosen = table.sprites(Zone::putBack);
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(table.sprites(Zone::human).size(), 4u);
  table.scene().advance(0.28 * 1.3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chosen[i]->priority(), 400 + i);
    EXPECT_EQ(chosen[i]->position(), centerSlot(table.grid(), 6, i));
  }
  // The rest of the hand closes up.
  EXPECT_EQ(card(2).position().x, handCardXs(table.grid(), {0, 1, 2, 3})[0]);
}

TEST_F(TableSceneTest, TheHandSlidesClosedOverTheGivenTimeAndFollowsARelayoutOnItsWay) {
  std::map<int, Vec2> from;
  for (int n : {1, 2, 9, 12, 16, 24}) from[n] = card(n).position();
  table.setZone(cardOf(5), Zone::trick, 0);
  table.layoutHands(0.4);
  std::map<int, Vec2> to;
  // Gives the place a card is heading for, not where it is now, so it can be read before the slide
  // has begun.
  for (int n : {1, 2, 9, 12, 16, 24}) to[n] = table.restingPosition(card(n));
  EXPECT_NE(to[1], from[1]);
  EXPECT_NE(to[24], from[24]);
  table.scene().advance(0.2);
  // The slide is at half of its 0.4, so each card has covered the curve's share at 0.5 of its way,
  // not half of the distance.
  const double k = scene::Curve::easeOutCubic().at(0.5);
  for (const auto& [n, start] : from) {
    EXPECT_NEAR(card(n).position().x, start.x + (to[n].x - start.x) * k, 1e-9) << n;
    EXPECT_EQ(card(n).position().y, start.y) << n;
  }
  // A new size on the way: the cards go on to their new places.
  table.resize(900, 560);
  // The full time again, which is enough whether the slide kept its remaining 0.2 or started anew.
  table.scene().advance(0.4);
  for (int n : {1, 2, 9, 12, 16, 24}) {
    EXPECT_EQ(card(n).position(), table.restingPosition(card(n))) << n;
    EXPECT_EQ(card(n).restingY(), table.grid().handTop) << n;
  }
  EXPECT_FALSE(table.scene().isAnimating());

  // No time: at once.
  table.setZone(cardOf(9), Zone::trick, 1);
  table.layoutHands(0);
  EXPECT_FALSE(table.scene().isAnimating());
  EXPECT_EQ(card(12).position(), table.restingPosition(card(12)));
}

TEST_F(TableSceneTest, TheMatchsStopEndsThePlayAndTheTablePlaysNothingAfterIt) {
  ask(cards({5}));
  table.pressDown(on(5));
  stop.request_stop();
  // Must hold before the next line, since rethrowing a null exception_ptr is undefined. The stop
  // has already resumed the waiting coroutine by the time request_stop() returns.
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), StopSignal);
  EXPECT_FALSE(turn.isPending());
  EXPECT_TRUE(table.playable().empty());
  // The card was lifted before the stop, so this would have been a play had the turn still been
  // open.
  table.release(on(5));
  EXPECT_FALSE(played);
  EXPECT_FALSE(table.handleKey(TableKey::activate));
}

TEST_F(TableSceneTest, KeysWalkThePlayableCardsInDisplayOrderAndPlayTheFocusedOne) {
  EXPECT_FALSE(table.handleKey(TableKey::next));  // nothing asked
  // Asked out of order on purpose: the walk goes 2, 12, 24 as displayed, and wraps round at both
  // ends.
  ask(cards({24, 2, 12}));
  EXPECT_FALSE(table.handleKey(TableKey::activate));  // nothing focused yet
  const std::vector<std::pair<TableKey, int>> walk{
      {TableKey::next, 2}, {TableKey::next, 12}, {TableKey::next, 24}, {TableKey::next, 2},
      {TableKey::previous, 24}, {TableKey::previous, 12}};
  for (auto [key, focused] : walk) {
    EXPECT_TRUE(table.handleKey(key));
    EXPECT_EQ(table.focusedCard(), cardOf(focused));
    EXPECT_EQ(table.liftedCard(), cardOf(focused));
  }
  EXPECT_TRUE(table.handleKey(TableKey::activate));
  EXPECT_EQ(played, cardOf(12));
}

TEST_F(TableSceneTest, KeysChooseCardsToPutBack) {
  table.beginPutBack(CardSet::of(kHands[0]), 2);
  // The first step lands on 1. Once chosen it is no longer playable, so the next step finds 2.
  table.handleKey(TableKey::next);
  table.handleKey(TableKey::activate);
  table.handleKey(TableKey::next);
  table.handleKey(TableKey::activate);
  EXPECT_EQ(table.chosenPutBack(), cards({1, 2}));
}

TEST_F(TableSceneTest, MovesEndOnTheCardCurveWithTheNewRestingY) {
  bool arrived = false;
  // The table and the flag are parameters because a coroutine keeps its parameters in its own
  // frame, while captures would live in the lambda object. Both are references, so what they refer
  // to must outlive the task.
  auto move = [](TableScene& table, bool& arrived) -> Task<void> {
    co_await table.moveCard(cardOf(21), {100, 50}, 0.5, Vec2{0, 0});
    arrived = true;
  };
  Task<void> moving = move(table, arrived);
  table.scene().advance(0.25);
  // The last argument of moveCard gives the start, so x runs from 0 to 100 and not from the card's
  // place in the widow.
  EXPECT_NEAR(card(21).position().x, 100 * scene::Curve::easeOutCubic().at(0.5), 1e-9);
  table.relayout();  // leaves a moving card alone
  EXPECT_NEAR(card(21).position().x, 100 * scene::Curve::easeOutCubic().at(0.5), 1e-9);
  EXPECT_FALSE(arrived);
  table.scene().advance(0.25);
  EXPECT_TRUE(arrived);
  EXPECT_EQ(card(21).restingY(), 50);
}

// A lift or drop under way follows the hand when it is laid out again; a step's own move is left alone.
TEST_F(TableSceneTest, ALiftUnderWayFollowsARelayoutButAStepsMoveIsNotRetargeted) {
  table.beginPutBack(CardSet::of(kHands[0]), 1);
  table.handleKey(TableKey::next);
  const Card dropping = *table.liftedCard();
  // No time passes between the keys, so the drop of one card, the rise of the other and the
  // closing up of the hand all overlap.
  table.handleKey(TableKey::next);  // the first card drops back as the second rises
  const Card chosen = *table.liftedCard();
  table.handleKey(TableKey::activate);  // chosen: the hand closes up under the dropping card
  EXPECT_EQ(table.chosenPutBack(), CardList{chosen});
  table.scene().advance(0.3 * 1.3);
  const CardSprite& dropped = *table.sprite(dropping);
  EXPECT_EQ(dropped.position(), table.restingPosition(dropped));

  table.handleKey(TableKey::next);
  const Card first = *table.liftedCard();
  const CardSprite& lifted = *table.sprite(first);
  auto fly = [](TableScene& table, Card card) -> Task<void> { co_await table.moveCard(card, {100, 50}, 0.5); };
  Task<void> flying = fly(table, first);
  // The card still belongs to the hand, so a relayout that took it along would pull it back there
  // and away from the target at 100, 50.
  table.relayout();
  table.scene().advance(0.5);
  EXPECT_EQ(lifted.position(), (Vec2{100, 50}));
}

TEST_F(TableSceneTest, ADealEndsMovesInFlightSoNoStepWaitsForever) {
  bool arrived = false;
  auto move = [](TableScene& table, bool& arrived) -> Task<void> {
    co_await table.moveCard(cardOf(21), {100, 50}, 1);
    arrived = true;
  };
  Task<void> moving = move(table, arrived);
  table.deal(kHands, kWidow);
  // The scene's clock has not moved at all, so only the deal can have ended the move and let the
  // coroutine go on.
  EXPECT_TRUE(arrived);
}

// The pictures load in the background and may arrive while the widow flies into the hand: the cards
// keep their moves, and the step awaiting them finds every card where it left it.
TEST_F(TableSceneTest, CardArtArrivingMidMoveKeepsTheMovesRunningOnTheSameCards) {
  const CardList flying = cards({3, 9, 10});
  for (Card c : flying) table.setZone(c, Zone::flight, 0);
  const CardSprite* before = &card(9);
  int found = 0;
  auto land = [](TableScene& table, CardList flying, int& found) -> Task<void> {
    std::vector<Task<void>> moves;
    // All moves are started before the first is awaited, so they run side by side and take 0.5
    // together, not 1.5 in a row. Awaiting one that has already ended must return at once.
    for (Card c : flying) moves.push_back(table.moveCard(c, {100, 50}, 0.5));
    for (Task<void>& move : moves) co_await std::move(move);
    for (Card c : flying) {
      table.setZone(c, Zone::human, 100);
      if (table.sprite(c) && table.sprite(c)->zone() == Zone::human) ++found;
    }
  };
  Task<void> landing = land(table, flying, found);
  table.scene().advance(0.25);
  const Vec2 halfway = card(9).position();
  // Empty pictures are enough here, as only the moment of the swap matters and nothing is drawn.
  auto atlas = std::make_shared<const cards::Atlas>();
  auto faces = std::make_shared<const cards::FaceSet>();
  table.setCardArt(faces, atlas);
  EXPECT_EQ(&card(9), before) << "the same card, not a rebuilt one";
  EXPECT_EQ(found, 0) << "the moves are still on their way";
  EXPECT_EQ(card(9).position(), halfway);
  table.scene().advance(0.25);
  EXPECT_EQ(found, 3);
  EXPECT_EQ(table.sprites(Zone::flight).size(), 0u);
}

TEST_F(TableSceneTest, AFlashedLineClearsAfterItsTimeUnlessReplaced) {
  table.flashStatus("Ann takes 21");
  EXPECT_TRUE(table.banner().isVisible());
  // A flashed line lasts 1100 on the loop's clock, shorter than the 2000 of a refusal notice.
  loop.advance(Duration(1099));
  EXPECT_EQ(table.status(), "Ann takes 21");
  loop.advance(Duration(1));
  EXPECT_EQ(table.status(), "");
  EXPECT_FALSE(table.banner().isVisible());

  table.flashStatus("Ann takes 21");
  table.setStatus("You take the widow");
  // Well past the 1100 of the flashed line, whose timer must leave its replacement alone.
  loop.advance(Duration(2000));
  EXPECT_EQ(table.status(), "You take the widow");
}

TEST_F(TableSceneTest, BadgesBelongToOpponentsOnly) {
  table.setBadge(2, "Refuse", true);
  EXPECT_TRUE(table.badge(2).isVisible());
  EXPECT_EQ(table.badge(2).label().style().colour, scene::Colour::rgb(0xBFC4A8));
  EXPECT_FALSE(table.badge(1).isVisible());
  // The human's seat and the one just past the last opponent. Catching by hand instead of using
  // EXPECT_THROW allows the argument and message to be checked; the failure line is reached only
  // if nothing is thrown.
  for (int seat : {0, 3}) {
    try {
      table.setBadge(seat, "Take", false);
      ADD_FAILURE() << seat;
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.argument(), "seat");
      EXPECT_STREQ(error.what(), "not an opponent seat");
    }
  }
  table.clearBadges();
  EXPECT_FALSE(table.badge(2).isVisible());
}

TEST_F(TableSceneTest, AnOverlappingScorePanelPushesTheOpponentsDown) {
  table.resize(600, 600);
  const double before = card(3).position().y;
  TableGeometry geometry;
  geometry.panelWidth = 252;
  geometry.panelHeight = 128;
  table.setGeometry(geometry);
  // Card 3 is in seat 1's fan. Its top was above 134 and moves down to 139, which is more than the
  // panel's height of 128.
  EXPECT_EQ(card(3).position().y, 134 + 5);
  EXPECT_LT(before, 134);
  EXPECT_TRUE(table.scoreBoard().isVisible());
  EXPECT_EQ(table.scoreBoard().size().x, 252);
}

TEST_F(TableSceneTest, ALongNameIsCutToItsPlate) {
  table.setSeatName(1, "Bartholomew Maximilian Fitzgerald-Worthington the Third");
  const SeatPlate& plate = table.plate(1);
  EXPECT_TRUE(plate.shownName().ends_with("…"));
  // The small allowance is for rounding in the width.
  EXPECT_LE(plate.size().x, opponentPlateMaxWidth(table.grid()) + 1e-9);
  table.setSeatName(2, "Ann");
  EXPECT_EQ(table.plate(2).shownName(), "Ann");
}

TEST_F(TableSceneTest, TheGrainFollowsASettledSizeOnly) {
  const cairo_surface_t* first = table.felt().grain().surface();
  ASSERT_NE(first, nullptr);
  table.resize(900, 500);
  loop.advance(Duration(100));
  table.resize(1000, 560);
  // The second resize came at 100 and starts the wait of 220 again, so the grain is due at 320.
  // This stops at 319; a timer still counting from the first resize would have fired at 220.
  loop.advance(Duration(219));
  EXPECT_EQ(table.felt().grain().surface(), first);
  loop.advance(Duration(1));
  EXPECT_EQ(table.felt().grain().width(), 1000);
  EXPECT_EQ(table.felt().grain().height(), 560);
}

TEST_F(TableSceneTest, FollowsTheSettingsAsTheyChangeDuringAMatch) {
  MemoryPreferenceStore store;
  AppSettings settings(store);
  settings.load();
  // Declared after the settings and the store, so the subscription is destroyed before either of
  // them.
  AppSettings::Subscription following = table.followSettings(settings);
  ask(cards({5}));
  EXPECT_FALSE(card(9).isDimmed());
  // The turn is already open, so the change has to reach the hand at once and not only with the
  // next question.
  settings.setHighlightPlayable(true);
  EXPECT_TRUE(card(9).isDimmed());
  EXPECT_FALSE(card(5).isDimmed());
  settings.setLargeCardIndex(true);
  for (Card each : kDeck) {
    if (const CardSprite* sprite = table.sprite(each)) {
      EXPECT_TRUE(sprite->largeIndex()) << cardName(each);
    }
  }
  settings.setHandOrder(HandOrder::descending);
  const std::vector<CardSprite*> hand = table.sprites(Zone::human);
  ASSERT_EQ(hand.size(), 7u);
  // Only the order within a suit turns round, giving 2, 1, 5, 12, 9, 24, 16. Reversing the whole
  // hand would put 24 first.
  EXPECT_EQ(hand.front()->card(), cardOf(2));  // diamonds first, the stronger first
  EXPECT_EQ(hand.back()->card(), cardOf(16));
  settings.setTableFelt(TableFelt::charcoal);
  EXPECT_EQ(table.felt().felt(), TableFelt::charcoal);
}

// Loads the pictures from the assets folder and draws into an image, so it needs those files but
// no window.
TEST(TableArtTest, LargeIndexSwitchesEveryCardAtOnceAndTheTableDraws) {
  cards::SvgTexts texts;
  auto faces = std::make_shared<const cards::FaceSet>(cards::buildFaceSet(assetPath("assets"), "en", 1, texts));
  auto atlas = std::make_shared<const cards::Atlas>(cards::buildAtlas(assetPath("assets")));
  ManualLoop loop;
  TableScene table(loop);
  table.resize(1280, 720);
  table.deal(kHands, kWidow);
  table.setCardArt(faces, atlas);
  table.setSeatName(0, "You");
  table.setSeatName(1, "Ann");
  table.setSeatName(2, "Boris");
  table.setLargeIndex(true);
  for (Card card : kDeck) {
    if (const CardSprite* sprite = table.sprite(card)) {
      EXPECT_TRUE(sprite->largeIndex()) << cardName(card);
    }
  }
  const scene::Image image = scene::renderScene(table.scene(), 1280, 720);
  // The felt's centre colour near the top middle, a white card in the hand.
  const scene::Colour felt = image.pixel(640, 200);
  // The allowance of 0.04 is about 10 steps of 255, which leaves room for the shading and grain
  // around this colour. The expected red, 0x51, is 81 of 255 or about 0.318.
  EXPECT_NEAR(felt.red, 0x51 / 255.0, 0.04);
  EXPECT_NEAR(felt.green, 0x5B / 255.0, 0.04);
  // Card 24 is the last in the display order, so no other hand card lies over the point read from
  // it.
  const CardSprite& six = *table.sprite(cardOf(24));
  const scene::Colour inside = image.pixel(static_cast<int>(six.position().x + 60), static_cast<int>(six.position().y + 70));
  EXPECT_EQ(inside.opacity, 1);
  table.setLargeIndex(false);
  for (Card card : kDeck) {
    if (const CardSprite* sprite = table.sprite(card)) {
      EXPECT_FALSE(sprite->largeIndex());
    }
  }
}

}  // namespace
}  // namespace tamrik::table
