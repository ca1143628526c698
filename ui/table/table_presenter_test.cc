#include "ui/table/table_presenter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/manual_loop.h"

namespace tamrik::table {
namespace {

using namespace std::chrono_literals;

Card card(int number) { return kDeck[number - 1]; }

// A table that records what the presenter does. Moves and pops take their time on the loop.
class RecordingTable final : public PresenterTable {
 public:
  explicit RecordingTable(ManualLoop& loop) : loop_(loop) {}

  struct Move {
    Card card;
    scene::Vec2 target;
    double seconds;
    std::optional<scene::Vec2> from;
  };
  std::vector<std::string> log;
  std::vector<Move> moves;
  std::vector<std::pair<Card, double>> pops;
  std::map<int, Zone> zones;  // by card number
  std::map<int, int> orders;
  std::map<int, scene::Vec2> positions;
  std::map<int, CardLook> looks;
  std::optional<int> turn;
  std::optional<int> owner;
  SeatPoints seatPoints{};
  std::map<int, std::pair<std::string, bool>> badges;
  std::optional<std::string> status;
  std::string flashed;
  bool widowUp = false;
  int relayouts = 0;

  void deal(const std::array<CardList, 3>& hands, const CardList& widow) override {
    log.push_back("deal");
    zones.clear();
    for (int seat = 0; seat < 3; ++seat) {
      for (std::size_t i = 0; i < hands[seat].size(); ++i) put(hands[seat][i], seatZone(seat), static_cast<int>(i));
    }
    for (std::size_t i = 0; i < widow.size(); ++i) put(widow[i], Zone::widow, static_cast<int>(i));
    widowUp = false;
    status.reset();
  }
  bool widowFaceUp() const override { return widowUp; }
  void setWidowFaceUp(bool faceUp) override { widowUp = faceUp; }
  CardList cardsIn(Zone zone) const override {
    std::vector<std::pair<int, int>> found;  // order, number
    for (const auto& [number, z] : zones) {
      if (z == zone) found.emplace_back(orders.at(number), number);
    }
    std::sort(found.begin(), found.end());
    CardList cards;
    for (const auto& [order, number] : found) cards.push_back(card(number));
    return cards;
  }
  scene::Vec2 cardPosition(Card c) const override { return positions.at(c.number()); }
  scene::Vec2 restingPosition(Card c) const override {
    return {static_cast<double>(static_cast<int>(zones.at(c.number()))) * 1000 + orders.at(c.number()) * 10, 0};
  }
  void setZone(Card c, Zone zone, int order) override {
    zones[c.number()] = zone;
    orders[c.number()] = order;
  }
  void setPriority(Card, int) override {}
  void setLook(Card c, CardLook look) override { looks[c.number()] = look; }
  void layoutHands() override {
    for (int seat = 0; seat < 3; ++seat) {
      int order = 0;
      for (Card c : cardsIn(seatZone(seat))) orders[c.number()] = order++;
    }
  }
  void relayout() override { ++relayouts; }
  Task<void> moveCard(Card c, scene::Vec2 target, double seconds, std::optional<scene::Vec2> from) override {
    moves.push_back({c, target, seconds, from});
    log.push_back("move " + std::to_string(c.number()));
    Task<void> waiting = take(seconds);
    co_await std::move(waiting);
    positions[c.number()] = target;
  }
  Task<void> popCard(Card c, double seconds) override {
    pops.emplace_back(c, seconds);
    Task<void> waiting = take(seconds);
    co_await std::move(waiting);
  }
  scene::Vec2 centerSlot(int count, int index) const override { return {count * 100.0 + index, 50}; }
  scene::Vec2 pileTarget(int seat) const override { return {-1.0 - seat, -1}; }
  void setPlayable(CardSet) override {}
  void dropLifted() override {}
  void setSeatName(int seat, std::string name) override { log.push_back("name " + std::to_string(seat) + " " + name); }
  void setTurn(std::optional<int> seat) override { turn = seat; }
  void setOwner(std::optional<int> seat) override { owner = seat; }
  void setSeatPoints(const SeatPoints& points) override { seatPoints = points; }
  void setRoundTally(int, int, bool) override {}
  void setBadge(int seat, std::string text, bool refused) override { badges[seat] = {text, refused}; }
  void clearBadges() override { badges.clear(); }
  void setStatus(std::optional<std::string> text) override {
    status = text;
    if (text) log.push_back("status " + *text);
  }
  void flashStatus(std::string text) override { flashed = text; }

 private:
  void put(Card c, Zone zone, int order) {
    zones[c.number()] = zone;
    orders[c.number()] = order;
    positions[c.number()] = {static_cast<double>(c.number()), 7};
  }
  Task<void> take(double seconds) {
    if (seconds <= 0) co_return;
    auto done = std::make_shared<Promise<void>>();
    timers_.push_back(loop_.startTimer(Duration{static_cast<long>(seconds * 1000 + 0.5)}, [done] {
      if (!done->isAnswered()) done->complete();
    }));
    Future<void> finished = done->future();
    co_await finished;
  }

  ManualLoop& loop_;
  std::vector<Timer> timers_;
};

struct Fixture {
  Fixture() : settings(store), table(loop), presenter(loop, table, settings, i18n::Language::english) {
    presenter.cardSound = [this] { ++sounds; };
    MatchTableView::SessionHooks hooks;
    hooks.clearTrick = [this]() -> Task<void> { return clearTrick(); };
    hooks.roundResult = [this](RoundRecord) -> Task<void> { return roundResult(); };
    hooks.dealShown = [this] { ++dealsShown; };
    presenter.attachSession(hooks, {"You", "Ann", "Bob"}, stop.get_token());
  }
  Task<void> clearTrick() {
    ++clears;
    clearing = std::make_shared<Promise<void>>();
    Future<void> done = clearing->future();
    co_await done;
  }
  Task<void> roundResult() {
    ++results;
    co_return;
  }
  // A deal where seat s holds cards 1+s, 4+s, ... and the widow is 22, 23, 24.
  Deal someDeal() {
    Deal dealt;
    for (int i = 0; i < 21; ++i) dealt.hands[i % 3].push_back(card(i + 1));
    dealt.widow = {card(22), card(23), card(24)};
    return dealt;
  }

  ManualLoop loop;
  MemoryPreferenceStore store;
  AppSettings settings;
  RecordingTable table;
  StopSource stop;  // the session's
  TablePresenter presenter;
  std::shared_ptr<Promise<void>> clearing;
  int sounds = 0;
  int clears = 0;
  int results = 0;
  int dealsShown = 0;
};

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
    EXPECT_DOUBLE_EQ(t.cardMoveSeconds, 0.28 * c.v);
    EXPECT_DOUBLE_EQ(t.sweepInSeconds, 0.2 * c.v);
    EXPECT_EQ(t.movePause, Duration{c.movePause});
    EXPECT_EQ(t.trickEndPause, Duration{c.trickEndPause});
    EXPECT_EQ(timingFor(c.speed, true), (PresenterTiming{0.005, 0, 0, Duration{0}, Duration{0}}));
  }
}

class SpeedTest : public ::testing::TestWithParam<AnimationSpeed> {};

TEST_P(SpeedTest, AnOpponentsCardFliesToItsSlotSoundsAndPausesBeforeTheNextSeat) {
  Fixture f;
  f.settings.setAnimationSpeed(GetParam());
  const PresenterTiming t = timingFor(GetParam(), false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  ASSERT_TRUE(dealt.isReady());

  Trick trick;
  trick.addPlay(1, card(2));
  Task<void> played = f.presenter.cardPlayed(1, card(2), trick);
  EXPECT_EQ(f.sounds, 1);
  ASSERT_EQ(f.table.moves.size(), 1u);
  EXPECT_EQ(f.table.moves[0].target, f.table.centerSlot(3, 0));
  EXPECT_DOUBLE_EQ(f.table.moves[0].seconds, t.cardMoveSeconds);
  EXPECT_EQ(f.table.zones[2], Zone::trick);
  const Duration move{static_cast<long>(t.cardMoveSeconds * 1000 + 0.5)};
  f.loop.advance(move);
  EXPECT_EQ(f.table.turn, 2) << "the next seat is marked once the card has arrived";
  f.loop.advance(t.movePause - 1ms);
  EXPECT_FALSE(played.isReady());
  f.loop.advance(1ms);
  EXPECT_TRUE(played.isReady());
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedTest,
                         ::testing::Values(AnimationSpeed::slow, AnimationSpeed::normal, AnimationSpeed::fast,
                                           AnimationSpeed::instant));

TEST(TablePresenter, AfterTheThirdCardNobodyIsMarkedUntilTheWinner) {
  Fixture f;
  f.settings.setTapToClear(false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Trick trick;
  trick.addPlay(0, card(1));
  trick.addPlay(1, card(2));
  trick.addPlay(2, card(3));
  Task<void> played = f.presenter.cardPlayed(2, card(3), trick);
  ASSERT_TRUE(f.loop.runUntilIdle());
  ASSERT_TRUE(played.isReady());
  EXPECT_EQ(f.table.turn, std::nullopt);
}

TEST(TablePresenter, ATrickStaysForTheTrickEndPauseThenFliesToTheWinnerAndAZeroTrickGetsNoLine) {
  struct Case {
    int points;
    bool line;
  };
  for (const Case& c : {Case{14, true}, Case{0, false}}) {
    Fixture f;
    f.settings.setTapToClear(false);
    f.settings.setAnimationSpeed(AnimationSpeed::fast);
    Task<void> dealt = f.presenter.deal(f.someDeal());
    for (int n : {1, 2, 3}) f.table.setZone(card(n), Zone::trick, n - 1);
    f.table.log.clear();
    Task<void> won = f.presenter.trickWon(1, c.points);
    EXPECT_EQ(f.table.turn, 1);
    EXPECT_EQ(f.table.seatPoints[1], c.points);
    EXPECT_EQ(f.table.status.has_value(), c.line);
    if (c.line) {
      EXPECT_EQ(*f.table.status, "Ann takes 14");
    }
    EXPECT_EQ(f.clears, 0);
    f.loop.advance(599ms);
    EXPECT_TRUE(f.table.moves.empty()) << "still on the felt during the pause";
    f.loop.advance(1ms);
    ASSERT_EQ(f.table.moves.size(), 3u);
    for (const auto& move : f.table.moves) EXPECT_EQ(move.target, f.table.pileTarget(1));
    EXPECT_FALSE(f.table.status.has_value());
    ASSERT_TRUE(f.loop.runUntilIdle());
    EXPECT_TRUE(won.isReady());
    for (int n : {1, 2, 3}) EXPECT_EQ(f.table.zones[n], Zone::gone);
  }
}

TEST(TablePresenter, WithTapToClearATrickWaitsForOk) {
  Fixture f;
  f.settings.setTapToClear(true);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  for (int n : {1, 2, 3}) f.table.setZone(card(n), Zone::trick, n - 1);
  Task<void> won = f.presenter.trickWon(0, 4);
  ASSERT_TRUE(f.loop.runUntilIdle());
  EXPECT_EQ(f.clears, 1);
  EXPECT_TRUE(f.table.moves.empty());
  EXPECT_FALSE(won.isReady());
  f.clearing->complete();
  ASSERT_TRUE(f.loop.runUntilIdle());
  EXPECT_TRUE(won.isReady());
  EXPECT_EQ(f.table.moves.size(), 3u);
}

TEST(TablePresenter, AnOpponentRefusingTheWidowGetsItsPointsAtOnceAndARefuseBadgeUntilTheFirstTrick) {
  Fixture f;
  f.settings.setTapToClear(false);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> decided = f.presenter.widowDecision(2, false, 21);
  EXPECT_EQ(f.table.seatPoints[2], 21);
  EXPECT_EQ(f.table.badges[2], (std::pair<std::string, bool>{"Refuse", true}));
  EXPECT_EQ(f.table.owner, 2);
  EXPECT_EQ(*f.table.status, "Bob refuses the widow");
  ASSERT_TRUE(f.loop.runUntilIdle());
  ASSERT_TRUE(decided.isReady());
  // The widow popped into a centre row of three, face down, then went to seat 2's pile.
  ASSERT_EQ(f.table.pops.size(), 3u);
  for (int n : {22, 23, 24}) {
    EXPECT_EQ(f.table.zones[n], Zone::gone);
    EXPECT_FALSE(f.table.looks[n].faceUp);
    EXPECT_EQ(f.table.positions[n], f.table.pileTarget(2));
  }
  EXPECT_EQ(f.table.moves[0].target, f.table.centerSlot(3, 0));

  Task<void> second = f.presenter.trickStart(1, 1);
  EXPECT_EQ(f.table.badges.size(), 1u) << "the badge stays through the round's first trick start only";
  Task<void> first = f.presenter.trickStart(1, 0);
  EXPECT_TRUE(f.table.badges.empty());
}

TEST(TablePresenter, TheHumanTakingTheWidowFliesItFromWhereItLiesIntoTheHandFaceUp) {
  Fixture f;
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> owner = f.presenter.widowOwner(0, CardList{card(22), card(23), card(24)});
  EXPECT_TRUE(f.table.widowUp);
  EXPECT_EQ(*f.table.status, "You hold the Jack of clubs");
  ASSERT_TRUE(f.loop.runUntilIdle());
  Task<void> decided = f.presenter.widowDecision(0, true, 21);
  EXPECT_EQ(f.clears, 0) << "no clearing before the human's own take-in";
  ASSERT_EQ(f.table.moves.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const RecordingTable::Move& move = f.table.moves[i];
    EXPECT_EQ(move.from, (scene::Vec2{22.0 + i, 7})) << "from where the widow card lay";
    EXPECT_EQ(move.target.x, 7 * 10.0 + i * 10) << "to its place after the seven cards of the hand";
    EXPECT_TRUE(f.table.looks[22 + i].faceUp);
  }
  ASSERT_TRUE(f.loop.runUntilIdle());
  ASSERT_TRUE(decided.isReady());
  for (int n : {22, 23, 24}) EXPECT_EQ(f.table.zones[n], Zone::human);
  EXPECT_EQ(f.table.seatPoints[0], 0) << "a taken widow scores when it is put back";
}

TEST(TablePresenter, AnOpponentsPutBackIsCountedAndSweptAfterClearing) {
  Fixture f;
  f.settings.setTapToClear(true);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> put = f.presenter.discard(1, CardList{card(2), card(5), card(8)}, 9);
  EXPECT_EQ(f.table.seatPoints[1], 9);
  EXPECT_EQ(*f.table.status, "Ann puts three back");
  ASSERT_TRUE(f.loop.runUntilIdle());
  EXPECT_EQ(f.clears, 1);
  f.clearing->complete();
  ASSERT_TRUE(f.loop.runUntilIdle());
  ASSERT_TRUE(put.isReady());
  for (int n : {2, 5, 8}) EXPECT_EQ(f.table.zones[n], Zone::gone);
  EXPECT_FALSE(f.table.status.has_value());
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
  for (int seat : {1, 2, 0}) {
    trick.addPlay(seat, card(seat + 1));
    steps.push_back(f.presenter.cardPlayed(seat, card(seat + 1), trick));
  }
  steps.push_back(f.presenter.trickWon(1, 13));
  for (Task<void>& step : steps) EXPECT_TRUE(step.isReady());
  f.presenter.playHumanCardSound();
  EXPECT_EQ(f.sounds, 0);
  EXPECT_EQ(f.dealsShown, 0);
  EXPECT_EQ(f.clears, 0);
  EXPECT_EQ(f.table.flashed, "Ann takes 13") << "a won trick's line is flashed instead";
  for (const auto& move : f.table.moves) EXPECT_EQ(move.seconds, 0);

  const int relayouts = f.table.relayouts;
  f.presenter.setFastForward(false);
  EXPECT_EQ(f.table.relayouts, relayouts + 1) << "the end of fast-forward lays the table out once";
  f.presenter.playHumanCardSound();
  EXPECT_EQ(f.sounds, 1);
}

TEST(TablePresenter, TheSettingsFastReplayFlagAlsoFastForwards) {
  Fixture f;
  f.settings.setFastReplay(true);
  Task<void> dealt = f.presenter.deal(f.someDeal());
  Task<void> owner = f.presenter.widowOwner(1, std::nullopt);
  EXPECT_TRUE(owner.isReady());
  EXPECT_EQ(f.dealsShown, 0);
}

TEST(TablePresenter, TheSessionsStopEndsTheWaitingStepWithStopSignal) {
  struct Case {
    const char* what;
    bool tapToClear;
  };
  for (const Case& c : {Case{"pause", false}, Case{"move", false}}) {
    Fixture f;
    f.settings.setTapToClear(c.tapToClear);
    Task<void> dealt = f.presenter.deal(f.someDeal());
    Trick trick;
    trick.addPlay(1, card(2));
    Task<void> played = f.presenter.cardPlayed(1, card(2), trick);
    if (std::string(c.what) == "pause") f.loop.advance(500ms);  // the card has arrived
    ASSERT_FALSE(played.isReady()) << c.what;
    f.stop.request_stop();
    ASSERT_TRUE(played.isReady()) << c.what;
    EXPECT_THROW(played.result(), StopSignal) << c.what;
    EXPECT_TRUE(f.loop.runUntilIdle());
  }
}

TEST(TablePresenter, ADealResetsPointsOwnerAndBadgesAndShowsTheLessonHook) {
  Fixture f;
  f.settings.setTapToClear(false);
  Task<void> first = f.presenter.deal(f.someDeal());
  Task<void> refused = f.presenter.widowDecision(2, false, 21);
  ASSERT_TRUE(f.loop.runUntilIdle());
  Task<void> again = f.presenter.deal(f.someDeal());
  EXPECT_EQ(f.presenter.points(), (SeatPoints{0, 0, 0}));
  EXPECT_EQ(f.table.seatPoints, (SeatPoints{0, 0, 0}));
  EXPECT_EQ(f.table.owner, std::nullopt);
  EXPECT_TRUE(f.table.badges.empty());
  EXPECT_EQ(f.dealsShown, 2);
}

TEST(TablePresenter, TheRoundResultWaitsForTheSessionThenClearsTheLine) {
  Fixture f;
  RoundRecord record{1, true, 71, 49, {0, 0, 0}, {0, 0, 0}};
  Task<void> scored = f.presenter.roundScored(record);
  EXPECT_TRUE(scored.isReady());
  EXPECT_EQ(f.results, 1);
  EXPECT_NE(std::find(f.table.log.begin(), f.table.log.end(), "status Ann alone: 71 — pair: 49"), f.table.log.end());
  EXPECT_FALSE(f.table.status.has_value());
}

TEST(TablePresenter, ACardAlreadyMovedByTheDriverIsNotMovedAgain) {
  Fixture f;
  Task<void> dealt = f.presenter.deal(f.someDeal());
  f.presenter.setPendingOwnPlay(card(1));
  Trick trick;
  trick.addPlay(0, card(1));
  Task<void> played = f.presenter.cardPlayed(0, card(1), trick);
  EXPECT_TRUE(f.table.moves.empty());
  EXPECT_EQ(f.sounds, 0);
  ASSERT_TRUE(f.loop.runUntilIdle());
  EXPECT_TRUE(played.isReady());
}

}  // namespace
}  // namespace tamrik::table
