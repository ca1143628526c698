// The presenter's steps on a real table scene, drawn without a display: the scene's effect clock and
// the ManualLoop are moved by hand, and what the steps did is read from the scene (zones, positions,
// faces, the banner, badges, plates and the turn glow).
#include "ui/table/table_presenter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/manual_loop.h"
#include "ui/table/table_parts.h"

namespace tamrik::table {
namespace {

using namespace std::chrono_literals;
using scene::Vec2;

// Cards are numbered from 1, one above their place in kDeck: card(1) is kDeck[0] and card(24) is
// kDeck[23]. A number below 1 would index before the start of the deck.
Card card(int number) { return kDeck[number - 1]; }

// Builds a table and a presenter with a session already attached, whose hooks only count calls or
// keep what they saw. Tests keep each step's Task in a variable declared after the fixture, so the
// tasks are destroyed before the objects they work on.
struct Fixture {
  explicit Fixture(TableRules rules = kDefaultRules)
      : settings(store), table(loop), presenter(loop, table, settings, i18n::Language::english) {
    table.resize(1280, 720);
    presenter.cardSound = [this] { ++sounds; };
    MatchTableView::Session session;
    session.names = {"You", "Ann", "Bob"};
    // The steps wait with this token, so a request on stop ends whichever step is waiting, both in
    // the destructor and in the test of the stop itself.
    session.stop = stop.get_token();
    session.turn = &turn;
    session.rules = rules;
    session.clearTrick = [this]() -> Task<void> { return clearTrick(); };
    session.roundResult = [this](RoundRecord) -> Task<void> { return roundResult(); };
    session.dealShown = [this] { ++dealsShown; };
    presenter.attach(std::move(session));
  }
  // As a session goes: its stop first, then off the table.
  ~Fixture() {
    stop.request_stop();
    // turn is declared after table and so is destroyed before it, while the table's destructor
    // still writes to the turn it follows. Detaching here makes the table let go of turn while
    // both exist.
    presenter.detach();
  }

  // Stands in for the player's OK: the step that awaits it stays suspended until a test calls
  // clearing->complete(). Each call makes a new promise, so clearing belongs to the latest
  // request.
  Task<void> clearTrick() {
    ++clears;
    clearing = std::make_shared<Promise<void>>();
    // Taken into a local, so this wait stays tied to the promise made here even if a later call
    // replaces clearing.
    Future<void> done = clearing->future();
    co_await done;
  }
  Task<void> roundResult() {
    // Read here because the presenter empties the banner as soon as this hook returns; afterwards
    // the result line could no longer be checked. Returning without a wait lets the step run
    // straight on.
    statusDuringResult = table.status();
    co_return;
  }
  // A deal where seat s holds cards 1+s, 4+s, ... and the widow is 22, 23, 24.
  Deal someDeal() {
    Deal dealt;
    for (int i = 0; i < 21; ++i) dealt.hands[i % 3].push_back(card(i + 1));
    dealt.widow = {card(22), card(23), card(24)};
    return dealt;
  }

  // Only for cards that were dealt: the table answers null for a card it does not hold, and that
  // is dereferenced here.
  CardSprite& sprite(int number) { return *table.sprite(card(number)); }
  Zone zone(int number) { return sprite(number).zone(); }
  std::map<int, Vec2> positions(const std::vector<int>& numbers) {
    std::map<int, Vec2> at;
    for (int number : numbers) at[number] = sprite(number).position();
    return at;
  }
  // Moves the scene's clock by half of `seconds` and checks that each card is half-way (on the card
  // curve) from where it was to `to` of it: a move of `seconds` to that target.
  void expectHalfWay(const std::map<int, Vec2>& from, const std::map<int, Vec2>& to, double seconds) {
    // Moves run on the scene's clock and pauses on the loop's, so this takes the cards forward
    // without using up any pause.
    table.scene().advance(seconds / 2);
    // The share of the way covered at half time is read from the curve, since an eased move is not
    // at the middle of its path then. A wrong duration or a wrong target both miss the expected
    // point.
    const double k = scene::Curve::easeOutCubic().at(0.5);
    for (const auto& [number, start] : from) {
      const Vec2 expected = start + (to.at(number) - start) * k;
      EXPECT_NEAR(sprite(number).position().x, expected.x, 1e-6) << number;
      EXPECT_NEAR(sprite(number).position().y, expected.y, 1e-6) << number;
    }
  }
  static std::map<int, Vec2> all(const std::vector<int>& numbers, Vec2 target) {
    std::map<int, Vec2> to;
    for (int number : numbers) to[number] = target;
    return to;
  }
  // Runs every move to its end and the loop dry, until no step waits on either any more.
  void settle() {
    // Steps alternate between moves and pauses, so one pass is not enough: a finished move may
    // start a timer, and a fired timer may start a move. The limit of 100 rounds turns a step that
    // goes on for ever into a failure instead of a hang.
    for (int round = 0; round < 100; ++round) {
      table.scene().advance(10);
      // Asked before the loop runs, because running it uses the timers up. A round that had timers
      // is followed by one more, in case what they resumed has put something new on either clock.
      const bool timersDue = loop.pendingTimers() > 0;
      // A failed ASSERT leaves only settle(), not the test that called it, so tests that need a
      // finished step check isReady() afterwards.
      ASSERT_TRUE(loop.runUntilIdle());
      if (!timersDue && !table.scene().isAnimating()) return;
    }
    FAIL() << "the steps never settled";
  }

  // The order of the members matters: table and presenter are built from the loop and settings
  // above them, and members are destroyed in reverse, so the presenter goes first and the loop
  // last.
  ManualLoop loop;
  MemoryPreferenceStore store;
  AppSettings settings;
  TableScene table;
  StopSource stop;  // the session's
  HumanTurn turn;   // the session's
  TablePresenter presenter;
  // Null until the first clearTrick(), so tests check that clears has reached 1 before they
  // complete it.
  std::shared_ptr<Promise<void>> clearing;
  int sounds = 0;
  int clears = 0;
  int dealsShown = 0;
  std::string statusDuringResult;
};

// The trick-end pause is three times the move pause at each speed, such as 400 and 1200 ms. The
// pauses do not follow the factor all the way down: 1.3 goes with 400 ms, but 0.05 still gets 60
// ms.
TEST(PresenterTiming, EachSpeedHasItsFactorMovesAndPauses) {
  struct Case {
    AnimationSpeed speed;
    double v;
    int movePause;
    int trickEndPause;
  };
  for (const Case& c : {Case{AnimationSpeed::slow, 1.6, 500, 1500}, Case{AnimationSpeed::normal, 1.3, 400, 1200},
                        Case{AnimationSpeed::fast, 0.65, 200, 600}, Case{AnimationSpeed::instant, 0.05, 60, 180}}) {
    const PresenterTiming t = timingFor(c.speed, false);
    EXPECT_DOUBLE_EQ(t.speedFactor, c.v);
    // For slow this makes 0.28 * 1.6 = 0.448 s for a card's move and 0.2 * 1.6 = 0.32 s for the
    // sweep in.
    EXPECT_DOUBLE_EQ(t.cardMoveSeconds, 0.28 * c.v);
    EXPECT_DOUBLE_EQ(t.sweepInSeconds, 0.2 * c.v);
    EXPECT_EQ(t.movePause, Duration{c.movePause});
    EXPECT_EQ(t.trickEndPause, Duration{c.trickEndPause});
    // With the second argument true the chosen speed no longer counts: all four give zero moves
    // and pauses. The factor is small but not zero.
    EXPECT_EQ(timingFor(c.speed, true), (PresenterTiming{0.005, 0, 0, Duration{0}, Duration{0}}));
  }
}

class SpeedTest : public ::testing::TestWithParam<AnimationSpeed> {};

// A step runs up to its first wait inside the call, so sound, zone, face and turn can be checked
// before either clock has moved. The rest follows in two stages: the flight on the scene's clock,
// then the pause on the loop's.
TEST_P(SpeedTest, AnOpponentsCardFliesToItsSlotSoundsAndPausesBeforeTheNextSeat) {
  Fixture f;
  f.settings.setAnimationSpeed(GetParam());
  const PresenterTiming t = timingFor(GetParam(), false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  ASSERT_TRUE(dealt.isReady());

  Trick trick;
  trick.addPlay(1, card(2));
  // Noted before the step starts, as the flight must begin where the card lay in the opponent's
  // fan.
  const std::map<int, Vec2> from = f.positions({2});
  Task<void> played = f.presenter.cardPlayed(1, card(2), trick);
  EXPECT_EQ(f.sounds, 1);
  EXPECT_EQ(f.zone(2), Zone::trick);
  EXPECT_TRUE(f.sprite(2).isFaceUp());
  EXPECT_EQ(f.table.turn(), 1);
  // The card is the trick's first play, so it goes to slot 0 of the centre row of three.
  f.expectHalfWay(from, Fixture::all({2}, f.table.centerSlot(3, 0)), t.cardMoveSeconds);
  EXPECT_EQ(f.table.turn(), 1) << "still on its way";
  f.table.scene().advance(t.cardMoveSeconds / 2);
  EXPECT_EQ(f.sprite(2).position(), f.table.centerSlot(3, 0));
  EXPECT_EQ(f.table.turn(), 2) << "the next seat is marked once the card has arrived";
  // The pause counts from the card's arrival. At normal speed the step is still waiting after 399
  // ms and done after 400 ms, which pins the length from both sides.
  f.loop.advance(t.movePause - 1ms);
  EXPECT_FALSE(played.isReady());
  f.loop.advance(1ms);
  EXPECT_TRUE(played.isReady());
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedTest,
                         ::testing::Values(AnimationSpeed::slow, AnimationSpeed::normal, AnimationSpeed::fast,
                                           AnimationSpeed::instant));

TEST(TablePresenter, TheHumansCardGoesFromTheHandToItsSlotWithoutTheOpponentsSound) {
  Fixture f;
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Trick trick;
  trick.addPlay(1, card(2));
  trick.addPlay(0, card(1));
  Task<void> played = f.presenter.cardPlayed(0, card(1), trick);
  EXPECT_EQ(f.sounds, 0) << "the human's card sounds when the session accepts it";
  EXPECT_EQ(f.zone(1), Zone::trick);
  // Seven cards were dealt to the hand and one has left it.
  EXPECT_EQ(f.table.sprites(Zone::human).size(), 6u);
  f.settle();
  ASSERT_TRUE(played.isReady());
  EXPECT_EQ(f.sprite(1).position(), f.table.centerSlot(3, 1));
  // A trick card's priority is 300 plus its order. This is the second play, so its order is 1 and
  // it lies over the card played first.
  EXPECT_EQ(f.sprite(1).priority(), 301);
}

// Online the player's card flies as soon as it is chosen; the server's word of it, arriving mid-flight,
// neither restarts the flight nor sounds, yet its step still sets the trick, waits for the card and
// pauses before the next seat. A card forgotten by a resync is moved by its step as usual.
TEST(TablePresenter, TheOwnCardMovedAheadIsNotMovedAgainByItsStep) {
  for (const bool cleared : {false, true}) {
    Fixture f;
    const PresenterTiming t = f.presenter.timing();
    Task<void> dealt = f.presenter.deal(f.someDeal());
    // The second argument is the card's place in the trick. Seat 2 leads below and seat 0 plays
    // second, hence order 1 and slot 1.
    f.presenter.playOwnCardAhead(card(1), 1);
    EXPECT_EQ(f.zone(1), Zone::trick);
    EXPECT_EQ(f.sprite(1).order(), 1);
    EXPECT_EQ(f.table.sprites(Zone::human).size(), 6u);
    EXPECT_EQ(f.sounds, 0) << "the session sounded the accepted card";
    f.table.scene().advance(t.cardMoveSeconds / 2);
    if (cleared) f.presenter.clearOwnCardAhead();
    EXPECT_EQ(f.presenter.ownCardAhead(), cleared ? std::nullopt : std::optional<Card>(card(1)));

    Trick trick;
    trick.addPlay(2, card(3));
    trick.addPlay(0, card(1));
    Task<void> played = f.presenter.cardPlayed(0, card(1), trick);
    // The two cases part here. An untouched first flight has now had both its halves and is in the
    // slot; after the clearing, the step began a new full-length move from half-way, and half of
    // that is not enough to arrive.
    f.table.scene().advance(t.cardMoveSeconds / 2);
    EXPECT_EQ(f.sprite(1).position() == f.table.centerSlot(3, 1), !cleared)
        << (cleared ? "moved afresh by its step" : "the first flight went on to its end");
    // Enough for the restarted move to end as well, so from here on both cases must look the same.
    f.table.scene().advance(t.cardMoveSeconds);
    EXPECT_EQ(f.sprite(1).position(), f.table.centerSlot(3, 1));
    EXPECT_EQ(f.presenter.ownCardAhead(), std::nullopt);
    EXPECT_EQ(f.table.turn(), 1);
    EXPECT_FALSE(played.isReady()) << "the pause before the next seat";
    f.loop.advance(t.movePause);
    EXPECT_TRUE(played.isReady());
    EXPECT_EQ(f.sounds, 0);
  }
}

// Seat 0 holds 1, 4, 7, 10, 13, 16, 19 and seat 1 holds 2, 5, 8, 11, 14, 17, 20.
TEST(TablePresenter, TheHandsACardLeavesCloseUpWithTheCardsMoveAndAtOnceInFastForward) {
  Fixture f;
  const double seconds = f.presenter.timing().cardMoveSeconds;
  Task<void> dealt = f.presenter.deal(f.someDeal());
  const std::vector<int> rest{4, 7, 10, 13, 16, 19};
  const std::map<int, Vec2> from = f.positions(rest);
  Trick trick;
  trick.addPlay(0, card(1));
  Task<void> played = f.presenter.cardPlayed(0, card(1), trick);
  std::map<int, Vec2> to;
  // Asked after the step has taken card 1 out of the hand, so these are already the places of a
  // hand of six.
  for (int n : rest) to[n] = f.table.restingPosition(f.sprite(n));
  // Guards the check that follows: if the closer layout left card 4 where it was, a hand that
  // never moved could pass.
  EXPECT_NE(to.at(4), from.at(4));
  f.expectHalfWay(from, to, seconds);
  f.table.scene().advance(seconds / 2);
  for (int n : rest) EXPECT_EQ(f.sprite(n).position(), to.at(n)) << n;

  // An opponent's fan closes up the same way.
  const std::vector<int> fan{5, 8, 11, 14, 17, 20};
  // Lets the first step's pause run out and the cards come to rest, so that the fan's starting
  // positions are not taken in the middle of a move.
  f.settle();
  const std::map<int, Vec2> fanFrom = f.positions(fan);
  trick.addPlay(1, card(2));
  Task<void> second = f.presenter.cardPlayed(1, card(2), trick);
  std::map<int, Vec2> fanTo;
  for (int n : fan) fanTo[n] = f.table.restingPosition(f.sprite(n));
  f.expectHalfWay(fanFrom, fanTo, seconds);

  f.settle();
  f.presenter.setFastForward(true);
  Trick next;
  next.addPlay(0, card(4));
  Task<void> replayed = f.presenter.cardPlayed(0, card(4), next);
  EXPECT_TRUE(replayed.isReady());
  EXPECT_FALSE(f.table.scene().isAnimating());
  // Neither clock has moved since the step began, so the remaining cards must have been set down
  // directly at their places.
  for (int n : {7, 10, 13, 16, 19}) EXPECT_EQ(f.sprite(n).position(), f.table.restingPosition(f.sprite(n))) << n;
}

// The table learns the trick from the steps and the agreements from the session.
TEST(TablePresenter, APressedCardThatMayNotBePlayedIsToldWhyByTheTrickAndTheSessionsRules) {
  struct Case {
    TableRules rules;
    int pressed;
    i18n::Text reason;
  };
  // The king of diamonds is led in both cases. Card 7 is refused for not following the diamonds;
  // card 1 is refused under the agreement because it does not beat the winning card.
  for (const Case& c : {Case{kDefaultRules, 7, i18n::Text::playRefusedFollowDiamonds},
                        Case{kDefaultRules.withAgreements(true, std::nullopt), 1, i18n::Text::playRefusedBeatWinning}}) {
    Fixture f(c.rules);
    f.settings.setTapToClear(false);
    Task<void> dealt = f.presenter.deal(f.someDeal());
    Task<void> started = f.presenter.trickStart(1, 0);
    Trick trick;
    trick.addPlay(1, card(2));  // the king of diamonds
    Task<void> led = f.presenter.cardPlayed(1, card(2), trick);
    f.settle();
    ASSERT_TRUE(led.isReady());
    CardList hand;
    // The legal cards are worked out from the hand as it lies on the table, which keeps the
    // question put to the turn in step with what can be pressed.
    for (const CardSprite* held : f.table.sprites(Zone::human)) hand.push_back(held->card());
    Task<Card> asked = f.turn.ask(legalCards(hand, trick, c.rules), f.stop.get_token());
    // Close to the card's left edge, because where hand cards overlap hitTest() picks the one
    // further right.
    const Vec2 on = f.sprite(c.pressed).position() + Vec2{5, 40};
    f.table.pressDown(on);
    f.table.release(on);
    EXPECT_EQ(f.table.status(), i18n::text(i18n::Language::english, c.reason));
    // An unplayable card is never lifted, so the release has nothing to play and the question
    // stays open.
    EXPECT_FALSE(asked.isReady());
  }
}

TEST(TablePresenter, AfterTheThirdCardNobodyIsMarkedUntilTheWinner) {
  Fixture f;
  f.settings.setTapToClear(false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Trick trick;
  trick.addPlay(0, card(1));
  trick.addPlay(1, card(2));
  trick.addPlay(2, card(3));
  // Only the third play is run as a step. The first two exist in the trick alone, which shows that
  // the step takes the state of the trick from its argument.
  Task<void> played = f.presenter.cardPlayed(2, card(3), trick);
  f.settle();
  ASSERT_TRUE(played.isReady());
  EXPECT_EQ(f.table.turn(), std::nullopt);
}

TEST(TablePresenter, ATrickStaysForTheTrickEndPauseThenFliesToTheWinnerAndAZeroTrickGetsNoLine) {
  struct Case {
    int points;
    const char* line;
  };
  for (const Case& c : {Case{14, "Ann takes 14"}, Case{0, ""}}) {
    Fixture f;
    f.settings.setTapToClear(false);
    f.settings.setAnimationSpeed(AnimationSpeed::fast);
    Task<void> dealt = f.presenter.deal(f.someDeal());
    // Puts the cards straight into the centre row instead of playing them; the order n - 1 gives
    // cards 1, 2 and 3 the slots 0, 1 and 2.
    for (int n : {1, 2, 3}) f.table.setZone(card(n), Zone::trick, n - 1);
    f.table.relayout();
    Task<void> won = f.presenter.trickWon(1, c.points);
    EXPECT_EQ(f.table.turn(), 1);
    EXPECT_EQ(f.table.plate(1).points(), c.points);
    EXPECT_EQ(f.table.status(), c.line);
    EXPECT_EQ(f.clears, 0);
    const std::map<int, Vec2> onTheFelt = f.positions({1, 2, 3});
    // One millisecond short of the fast trick-end pause of 600 ms, so the cards may not have
    // started yet.
    f.loop.advance(599ms);
    EXPECT_FALSE(f.table.scene().isAnimating()) << "still on the felt during the pause";
    f.loop.advance(1ms);
    EXPECT_EQ(f.table.status(), "");
    f.expectHalfWay(onTheFelt, Fixture::all({1, 2, 3}, f.table.pileTarget(1)),
                    timingFor(AnimationSpeed::fast, false).cardMoveSeconds);
    f.settle();
    EXPECT_TRUE(won.isReady());
    for (int n : {1, 2, 3}) EXPECT_EQ(f.zone(n), Zone::gone);
  }
}

TEST(TablePresenter, WithTapToClearATrickWaitsForOk) {
  Fixture f;
  f.settings.setTapToClear(true);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  for (int n : {1, 2, 3}) f.table.setZone(card(n), Zone::trick, n - 1);
  f.table.relayout();
  Task<void> won = f.presenter.trickWon(0, 4);
  // Runs both clocks dry: the step that is still unfinished afterwards can only be waiting for the
  // OK, not for a timer.
  f.settle();
  EXPECT_EQ(f.clears, 1);
  EXPECT_FALSE(won.isReady());
  for (int n : {1, 2, 3}) EXPECT_EQ(f.zone(n), Zone::trick) << "on the felt until OK";
  f.clearing->complete();
  // complete() resumes the step before it returns, so the sweep to the pile has already begun
  // here.
  EXPECT_TRUE(f.table.scene().isAnimating());
  f.settle();
  EXPECT_TRUE(won.isReady());
  for (int n : {1, 2, 3}) EXPECT_EQ(f.zone(n), Zone::gone);
}

TEST(TablePresenter, AnOpponentRefusingTheWidowGetsItsPointsAtOnceAndARefuseBadgeUntilTheFirstTrick) {
  Fixture f;
  f.settings.setTapToClear(false);
  const PresenterTiming t = timingFor(f.settings.animationSpeed(), false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> decided = f.presenter.widowDecision(2, false, 21);
  EXPECT_EQ(f.table.plate(2).points(), 21);
  EXPECT_EQ(f.table.badge(2).text(), "Refuse");
  EXPECT_TRUE(f.table.badge(2).isRefusal());
  EXPECT_EQ(f.table.owner(), 2);
  EXPECT_EQ(f.table.status(), "Bob refuses the widow");
  // The widow pops up face down in a centre row of three...
  for (int n : {22, 23, 24}) {
    EXPECT_EQ(f.zone(n), Zone::flight);
    EXPECT_FALSE(f.sprite(n).isFaceUp());
    EXPECT_EQ(f.sprite(n).scale().x, 0) << "the pop starts from nothing";
  }
  f.table.scene().advance(t.sweepInSeconds);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.sprite(22 + i).position(), f.table.centerSlot(3, i));
  // ...then goes to seat 2's pile.
  f.settle();
  ASSERT_TRUE(decided.isReady());
  for (int n : {22, 23, 24}) {
    EXPECT_EQ(f.zone(n), Zone::gone);
    // A gone card's x is goneX whichever pile it went to, so its resting height is what tells that
    // it went to seat 2.
    EXPECT_EQ(f.sprite(n).restingY(), f.table.pileTarget(2).y);
  }

  // The second argument is the trick's index. Index 1 is tried first, while the badge is still up,
  // to show that the start of trick 0 clears it and not just any trick start.
  Task<void> second = f.presenter.trickStart(1, 1);
  EXPECT_TRUE(f.table.badge(2).isVisible()) << "the badge stays through the round's first trick start only";
  Task<void> first = f.presenter.trickStart(1, 0);
  EXPECT_FALSE(f.table.badge(2).isVisible());
}

TEST(TablePresenter, TheHumanTakingTheWidowFliesItFromWhereItLiesIntoTheHandFaceUp) {
  Fixture f;
  const PresenterTiming t = timingFor(f.settings.animationSpeed(), false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> owner = f.presenter.widowOwner(0, CardList{card(22), card(23), card(24)});
  EXPECT_TRUE(f.table.widowFaceUp());
  for (int n : {22, 23, 24}) EXPECT_TRUE(f.sprite(n).isFaceUp());
  EXPECT_EQ(f.table.status(), "You hold the Jack of clubs");
  EXPECT_EQ(f.table.turn(), 0);
  f.settle();
  const std::map<int, Vec2> lying = f.positions({22, 23, 24});
  Task<void> decided = f.presenter.widowDecision(0, true, 21);
  EXPECT_EQ(f.clears, 0) << "no clearing before the human's own take-in";
  for (int n : {22, 23, 24}) {
    EXPECT_EQ(f.zone(n), Zone::flight);
    EXPECT_TRUE(f.sprite(n).isFaceUp());
    // The flight zone alone would give 500. The step raises the cards to 600, over anything else
    // in flight.
    EXPECT_EQ(f.sprite(n).priority(), 600);
  }
  f.table.scene().advance(t.cardMoveSeconds / 2);
  // The cards' places in the hand are only known once they have arrived, so the half-way points
  // are noted now and compared after settling.
  const std::map<int, Vec2> halfWay = f.positions({22, 23, 24});
  f.settle();
  ASSERT_TRUE(decided.isReady());
  const double k = scene::Curve::easeOutCubic().at(0.5);
  for (int n : {22, 23, 24}) {
    EXPECT_EQ(f.zone(n), Zone::human);
    EXPECT_TRUE(f.sprite(n).isFaceUp());
    // From where the widow card lay to its place in the hand.
    const Vec2 expected = lying.at(n) + (f.sprite(n).position() - lying.at(n)) * k;
    EXPECT_NEAR(halfWay.at(n).x, expected.x, 1e-6) << n;
    EXPECT_NEAR(halfWay.at(n).y, expected.y, 1e-6) << n;
  }
  // The seven cards dealt and the three of the widow.
  EXPECT_EQ(f.table.sprites(Zone::human).size(), 10u);
  EXPECT_EQ(f.table.plate(0).points(), 0) << "a taken widow scores when it is put back";
  EXPECT_EQ(f.table.owner(), 0);
}

// The language changes mid-round: the shown line and badge, kept as what they say, and the plates are
// written again in the new language and names; what is cleared stays cleared.
TEST(TablePresenter, ALanguageChangeWritesTheShownLineBadgesAndNamesAgain) {
  Fixture f;
  f.settings.setTapToClear(false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> decided = f.presenter.widowDecision(2, false, 21);
  ASSERT_EQ(f.table.status(), "Bob refuses the widow");
  // The step is still waiting when the language changes, so this also shows that rewriting the
  // texts does not disturb a running step.
  f.presenter.setLanguage(i18n::Language::russian, {"Вы", "Аня", "Боб"});
  EXPECT_EQ(f.table.status(), "Боб отказывается от прикупа");
  EXPECT_EQ(f.table.badge(2).text(), "Отказ");
  EXPECT_TRUE(f.table.badge(2).isRefusal());
  EXPECT_FALSE(f.table.badge(1).isVisible());
  EXPECT_EQ(f.table.seatName(1), "Аня");
  f.settle();
  ASSERT_TRUE(decided.isReady());

  // The next lines come in Russian; an empty banner and cleared badges stay so across a change.
  Task<void> first = f.presenter.trickStart(1, 0);
  Task<void> scored = f.presenter.roundScored(RoundRecord{1, true, 71, 49, {}, {}});
  EXPECT_EQ(f.statusDuringResult, "Аня один: 71 — пара: 49");
  f.settle();
  f.presenter.setLanguage(i18n::Language::english, {"You", "Ann", "Bob"});
  EXPECT_EQ(f.table.status(), "");
  EXPECT_FALSE(f.table.badge(2).isVisible());
  EXPECT_EQ(f.table.seatName(0), "You");
}

TEST(TablePresenter, AnOpponentsPutBackIsCountedAndSweptAfterClearing) {
  Fixture f;
  f.settings.setTapToClear(true);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> put = f.presenter.discard(1, CardList{card(2), card(5), card(8)}, 9);
  EXPECT_EQ(f.table.plate(1).points(), 9);
  EXPECT_EQ(f.table.status(), "Ann puts three back");
  f.settle();
  EXPECT_EQ(f.clears, 1);
  for (int n : {2, 5, 8}) EXPECT_EQ(f.zone(n), Zone::flight) << "shown in the centre until cleared";
  f.clearing->complete();
  f.settle();
  ASSERT_TRUE(put.isReady());
  for (int n : {2, 5, 8}) EXPECT_EQ(f.zone(n), Zone::gone);
  EXPECT_EQ(f.table.status(), "");
}

TEST(TablePresenter, FastForwardAppliesEveryStepAtOnceWithoutSoundLessonOrWaits) {
  Fixture f;
  f.settings.setTapToClear(true);
  f.presenter.setFastForward(true);
  std::vector<Task<void>> steps;
  steps.push_back(f.presenter.deal(f.someDeal()));
  steps.push_back(f.presenter.widowOwner(1, std::nullopt));
  steps.push_back(f.presenter.widowDecision(1, false, 10));
  steps.push_back(f.presenter.roles(1));
  steps.push_back(f.presenter.trickStart(1, 0));
  Trick trick;
  // Seat 1 leads, then 2, then 0, and card seat + 1 belongs to that seat in someDeal(): cards 2, 3
  // and 1 are played.
  for (int seat : {1, 2, 0}) {
    trick.addPlay(seat, card(seat + 1));
    steps.push_back(f.presenter.cardPlayed(seat, card(seat + 1), trick));
  }
  steps.push_back(f.presenter.trickWon(1, 13));
  // Nothing has moved either clock up to here, so a step that waited even for a zero-length timer
  // would show as unfinished.
  for (Task<void>& step : steps) EXPECT_TRUE(step.isReady());
  EXPECT_FALSE(f.table.scene().isAnimating()) << "every move was made at once";
  for (int n : {1, 2, 3, 22, 23, 24}) EXPECT_EQ(f.zone(n), Zone::gone);
  f.presenter.playHumanCardSound();
  EXPECT_EQ(f.sounds, 0);
  EXPECT_EQ(f.dealsShown, 0);
  EXPECT_EQ(f.clears, 0);
  // Seat 1 has 10 from the refused widow and 13 from the trick.
  EXPECT_EQ(f.table.plate(1).points(), 23);
  // A won trick's line is flashed instead of held.
  EXPECT_EQ(f.table.status(), "Ann takes 13");
  f.loop.advance(1100ms);
  EXPECT_EQ(f.table.status(), "");

  // The end of fast-forward lays the table out once in its final state.
  CardSprite& hand = f.sprite(4);
  const Vec2 rest = hand.position();
  // Pushed out of place by hand, so that a new layout shows itself by bringing the card back.
  hand.setPosition({5, 5});
  f.presenter.setFastForward(false);
  EXPECT_EQ(hand.position(), rest);
  hand.setPosition({5, 5});
  f.presenter.setFastForward(false);
  EXPECT_EQ(hand.position(), (Vec2{5, 5})) << "only when it ends";
  f.presenter.playHumanCardSound();
  EXPECT_EQ(f.sounds, 1);
}

TEST(TablePresenter, TheSessionsStopEndsTheWaitingStepAndLeavesNoTimerBehind) {
  for (const char* waitingFor : {"move", "pause"}) {
    Fixture f;
    f.settings.setTapToClear(false);
    Task<void> dealt = f.presenter.deal(f.someDeal());
    Trick trick;
    trick.addPlay(1, card(2));
    // Counted before the step, since the table may have a timer of its own; only the step's timer
    // must be gone after the stop.
    const std::size_t timers = f.loop.pendingTimers();
    Task<void> played = f.presenter.cardPlayed(1, card(2), trick);
    if (std::string(waitingFor) == "pause") f.table.scene().advance(1);  // the card has arrived
    ASSERT_FALSE(played.isReady()) << waitingFor;
    // Seat 1 while the card is in flight and seat 2 during the pause, so the comparison below
    // holds for either wait.
    const std::optional<int> marked = f.table.turn();
    f.stop.request_stop();
    ASSERT_TRUE(played.isReady()) << waitingFor;
    EXPECT_THROW(played.result(), StopSignal) << waitingFor;
    EXPECT_EQ(f.loop.pendingTimers(), timers) << waitingFor << ": the pause's timer went with it";
    // Time enough for the abandoned flight to end. If its arrival still resumed the step, the mark
    // would move on to seat 2.
    f.table.scene().advance(1);
    EXPECT_EQ(f.table.turn(), marked) << waitingFor << ": nothing of the step runs after the stop";
  }
}

TEST(TablePresenter, ADealResetsPointsOwnerAndBadgesAndShowsTheLessonHook) {
  Fixture f;
  f.settings.setTapToClear(false);
  Task<void> first = f.presenter.deal(f.someDeal());
  Task<void> refused = f.presenter.widowDecision(2, false, 21);
  f.settle();
  ASSERT_TRUE(refused.isReady());
  Task<void> again = f.presenter.deal(f.someDeal());
  EXPECT_EQ(f.presenter.points(), (SeatPoints{0, 0, 0}));
  for (int seat = 0; seat < 3; ++seat) EXPECT_EQ(f.table.plate(seat).points(), 0) << seat;
  EXPECT_EQ(f.table.owner(), std::nullopt);
  EXPECT_FALSE(f.table.tally().isVisible());
  EXPECT_FALSE(f.table.badge(2).isVisible());
  EXPECT_EQ(f.table.sprites(Zone::widow).size(), 3u);
  // The hook runs once for each deal, not once for the session.
  EXPECT_EQ(f.dealsShown, 2);
}

TEST(TablePresenter, TheRoundResultWaitsForTheSessionThenClearsTheLine) {
  Fixture f;
  RoundRecord record{1, true, 71, 49, {0, 0, 0}, {0, 0, 0}};
  Task<void> scored = f.presenter.roundScored(record);
  EXPECT_TRUE(scored.isReady());
  EXPECT_EQ(f.statusDuringResult, "Ann alone: 71 — pair: 49");
  EXPECT_EQ(f.table.status(), "");
}

TEST(TablePresenter, TheTablePlaysIntoTheAttachedSessionsTurnUntilItIsDetached) {
  Fixture f;
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<Card> asked = f.turn.ask({card(4)}, f.stop.get_token());
  EXPECT_EQ(f.table.playable(), CardSet::of({card(4)}));
  // With nothing focused, next goes to the first playable card, here the only one, and lifts it;
  // activate then plays it into the turn.
  EXPECT_TRUE(f.table.handleKey(TableKey::next));
  EXPECT_TRUE(f.table.handleKey(TableKey::activate));
  ASSERT_TRUE(asked.isReady());
  EXPECT_EQ(asked.result(), card(4));

  Task<Card> next = f.turn.ask({card(7)}, f.stop.get_token());
  f.presenter.detach();
  EXPECT_TRUE(f.table.playable().empty());
  EXPECT_FALSE(f.table.handleKey(TableKey::next));
  // Detaching only takes the table off the turn. The question itself is not answered or cancelled
  // by it.
  EXPECT_FALSE(next.isReady());
}

}  // namespace
}  // namespace tamrik::table
