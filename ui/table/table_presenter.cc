#include "ui/table/table_presenter.h"

#include <utility>

#include "base/errors.h"
#include "base/stop.h"

namespace tamrik::table {

namespace {

// Waits for every move; they are already under way, so they run at once.
Task<void> allOf(std::vector<Task<void>> moves) {
  for (Task<void>& move : moves) co_await std::move(move);
}

Task<void> answerOf(Future<void> done) { co_await done; }

// How a card looks while the presenter moves it.
struct CardLook {
  bool faceUp = true;
  std::optional<double> scale = 1.0;  // 1 = full size; none leaves the scale to the layout
  bool dimmed = false;
  double shadowOpacity = 0.7;
};

void setLook(TableScene& table, Card card, CardLook look) {
  CardSprite* sprite = table.sprite(card);
  if (!sprite) return;
  sprite->setFaceUp(look.faceUp);
  if (look.scale) sprite->setScale(*look.scale);
  sprite->setDimmed(look.dimmed);
  sprite->setShadowOpacity(look.shadowOpacity);
}

CardList cardsIn(const TableScene& table, Zone zone) {
  CardList cards;
  for (const CardSprite* sprite : table.sprites(zone)) cards.push_back(sprite->card());
  return cards;
}

scene::Vec2 positionOf(const TableScene& table, Card card) {
  const CardSprite* sprite = table.sprite(card);
  return sprite ? sprite->position() : scene::Vec2{};
}

scene::Vec2 restingPositionOf(const TableScene& table, Card card) {
  const CardSprite* sprite = table.sprite(card);
  return sprite ? table.restingPosition(*sprite) : scene::Vec2{};
}

}  // namespace

PresenterTiming timingFor(AnimationSpeed speed, bool fastForward) {
  if (fastForward) return {0.005, 0, 0, Duration{0}, Duration{0}};
  struct Row {
    double v;
    int movePause;
    int trickEndPause;
  };
  constexpr std::array<Row, 4> kRows{{{1.6, 500, 1500}, {1.3, 400, 1200}, {0.65, 200, 600}, {0.05, 60, 180}}};
  const Row& row = kRows[static_cast<int>(speed)];
  return {row.v, 0.28 * row.v, 0.2 * row.v, Duration{row.movePause}, Duration{row.trickEndPause}};
}

TablePresenter::TablePresenter(EventLoop& loop, TableScene& table, const AppSettings& settings,
                               i18n::Language language)
    : loop_(loop), table_(table), settings_(settings), log_(language, {}) {}

void TablePresenter::setLanguage(i18n::Language language, const SeatNames& names) {
  log_.setLanguage(language);
  renameSeats(names);
}

void TablePresenter::renameSeats(const SeatNames& names) {
  session_.names = names;
  for (int seat = 0; seat < 3; ++seat) {
    log_.setName(seat, names[seat]);
    table_.setSeatName(seat, names[seat]);
  }
  table_.setStatus(log_.shownText());
  showBadges();
}

void TablePresenter::writeLine(std::optional<LogLine> line) {
  log_.show(line);
  table_.setStatus(log_.shownText());
}

void TablePresenter::showBadges() {
  for (int seat : {1, 2}) {
    if (const std::optional<SeatBadgeText> badge = log_.badge(seat)) table_.setBadge(seat, badge->text, badge->refused);
  }
}

void TablePresenter::clearBadges() {
  log_.clearBadges();
  table_.clearBadges();
}

PresenterTiming TablePresenter::timing() const { return timingFor(settings_.animationSpeed(), fastForward()); }

void TablePresenter::attach(Session session) {
  session_ = std::move(session);
  for (int seat = 0; seat < 3; ++seat) {
    log_.setName(seat, session_.names[seat]);
    table_.setSeatName(seat, session_.names[seat]);
  }
  table_.setRules(session_.rules);
  table_.followTurn(session_.turn);
}

void TablePresenter::detach() {
  table_.followTurn(nullptr);
  Session none;
  none.names = session_.names;
  session_ = std::move(none);
}

void TablePresenter::setFastForward(bool on) {
  if (fastForward_ == on) return;
  fastForward_ = on;
  // The end of a replay shows the table once in its final state.
  if (!on) table_.relayout();
}

void TablePresenter::playHumanCardSound() {
  if (!fastForward() && cardSound) cardSound();
}

Task<void> TablePresenter::pause(Duration delay) {
  if (fastForward() || delay <= Duration{0}) co_return;
  // The timer belongs to this frame, so a stop that ends the wait also cancels the timer: none is left
  // pending on the loop for a match that is gone.
  auto done = std::make_shared<Promise<void>>();
  const Timer timer = loop_.startTimer(delay, [done] { done->complete(); });
  Task<void> waiting = untilStopped(answerOf(done->future()), session_.stop);
  co_await std::move(waiting);
}

Task<void> TablePresenter::together(std::vector<Task<void>> moves) {
  if (moves.empty()) co_return;
  Task<void> waiting = untilStopped(allOf(std::move(moves)), session_.stop);
  co_await std::move(waiting);
}

Task<void> TablePresenter::waitForClearing() {
  if (fastForward() || !settings_.tapToClear() || !session_.clearTrick) co_return;
  Task<void> clearing = session_.clearTrick();
  co_await std::move(clearing);
}

void TablePresenter::mark(std::optional<int> seat) { table_.setTurn(seat); }

void TablePresenter::refreshCounters() {
  table_.setSeatPoints(points_);
  if (owner_) {
    const int soloist = points_[*owner_];
    table_.setRoundTally(soloist, points_[0] + points_[1] + points_[2] - soloist, true);
  } else {
    table_.setRoundTally(0, 0, false);
  }
}

Task<void> TablePresenter::deal(Deal dealt) {
  // Step 1. A fresh round: no points, no owner, no badges.
  points_ = {0, 0, 0};
  owner_.reset();
  table_.setOwner(std::nullopt);
  clearBadges();
  refreshCounters();
  // Step 2. The cards appear in place, without a dealing animation.
  table_.deal(dealt.hands, dealt.widow);
  table_.setTrick({});
  // Step 3. The lesson may follow a deal the player saw.
  if (!fastForward() && session_.dealShown) session_.dealShown();
  co_return;
}

Task<void> TablePresenter::widowOwner(int seat, std::optional<CardList>) {
  if (seat == 0) table_.setWidowFaceUp(true);
  mark(seat);
  writeLine(LogLine{LogLine::Message::widowOwner, seat});
  Task<void> pausing = pause(timing().movePause);
  co_await std::move(pausing);
}

Task<void> TablePresenter::widowDecision(int seat, bool taken, int points) {
  // Step 1. An opponent's badge.
  if (seat != 0) {
    log_.showBadge(seat, taken);
    showBadges();
  }
  // Step 2. The line, and the owner from now on (the round tally shows).
  writeLine(LogLine{taken ? LogLine::Message::widowTaken : LogLine::Message::widowRefused, seat});
  owner_ = seat;
  table_.setOwner(seat);
  refreshCounters();

  const CardList widow = cardsIn(table_, Zone::widow);
  if (taken) {
    // Step 3. The widow flies into the seat's hand: learn where each card will rest, then fly it there
    // from where it lies now.
    if (seat != 0) {
      Task<void> clearing = waitForClearing();
      co_await std::move(clearing);
    }
    std::vector<scene::Vec2> from;
    for (Card card : widow) from.push_back(positionOf(table_, card));
    for (Card card : widow) table_.setZone(card, seatZone(seat), 100);
    // The hand opens up for them as they fly.
    table_.layoutHands(timing().cardMoveSeconds);
    std::vector<scene::Vec2> to;
    for (Card card : widow) to.push_back(restingPositionOf(table_, card));
    const bool faceUp = seat == 0 && table_.widowFaceUp();
    std::vector<Task<void>> moves;
    for (std::size_t i = 0; i < widow.size(); ++i) {
      table_.setZone(widow[i], Zone::flight, 0);
      table_.setPriority(widow[i], 600);
      setLook(table_, widow[i], CardLook{faceUp, 1.0, false, 0.7});
      moves.push_back(table_.moveCard(widow[i], to[i], timing().cardMoveSeconds, from[i]));
    }
    Task<void> flying = together(std::move(moves));
    co_await std::move(flying);
    for (Card card : widow) {
      table_.setZone(card, seatZone(seat), 100);
      setLook(table_, card, CardLook{seat == 0, std::nullopt, false, 0.7});
    }
    table_.layoutHands();
    table_.relayout();
  } else {
    // Step 4. A refused widow still counts to the seat; it is swept to its pile.
    points_[seat] += points;
    refreshCounters();
    Task<void> sweeping = sweep(widow, seat, seat != 0 ? BeforeSweep::waitForClearing : BeforeSweep::pause);
    co_await std::move(sweeping);
  }
  // Step 5.
  Task<void> pausing = pause(timing().movePause);
  co_await std::move(pausing);
}

Task<void> TablePresenter::discard(int seat, std::optional<CardList> cards, int points) {
  writeLine(LogLine{LogLine::Message::putBack, seat});
  points_[seat] += points;
  refreshCounters();
  // Cards the table was not shown: the last three of the seat's face-down cards stand for them.
  CardList swept;
  if (cards) {
    swept = *cards;
  } else {
    const CardList hand = cardsIn(table_, seatZone(seat));
    for (std::size_t i = hand.size() >= 3 ? hand.size() - 3 : 0; i < hand.size(); ++i) swept.push_back(hand[i]);
  }
  Task<void> sweeping = sweep(swept, seat, seat != 0 ? BeforeSweep::waitForClearing : BeforeSweep::pause);
  co_await std::move(sweeping);
  writeLine(std::nullopt);
  Task<void> pausing = pause(timing().movePause);
  co_await std::move(pausing);
}

Task<void> TablePresenter::sweep(CardList cards, int seat, BeforeSweep before) {
  const PresenterTiming time = timing();
  // The cards pop up face down in a centre row of their own...
  std::vector<Task<void>> arriving;
  for (Card card : cards) {
    table_.setZone(card, Zone::flight, 0);
    table_.setPriority(card, 500);
    setLook(table_, card, CardLook{false, 1.0, false, 0.7});
    arriving.push_back(table_.popCard(card, time.sweepInSeconds));
  }
  table_.layoutHands(time.cardMoveSeconds);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    arriving.push_back(table_.moveCard(cards[i], table_.centerSlot(static_cast<int>(cards.size()), static_cast<int>(i)),
                                       time.sweepInSeconds, std::nullopt));
  }
  Task<void> shown = together(std::move(arriving));
  co_await std::move(shown);
  // ...wait as the caller says...
  Task<void> waiting = before == BeforeSweep::waitForClearing ? waitForClearing() : pause(timing().movePause);
  co_await std::move(waiting);
  // ...and fly to the seat's pile, where they leave the table.
  std::vector<Task<void>> leaving;
  for (Card card : cards) {
    leaving.push_back(table_.moveCard(card, table_.pileTarget(seat), timing().cardMoveSeconds, std::nullopt));
  }
  Task<void> gone = together(std::move(leaving));
  co_await std::move(gone);
  for (Card card : cards) table_.setZone(card, Zone::gone, 0);
  table_.relayout();
}

Task<void> TablePresenter::roles(int soloist) {
  owner_ = soloist;
  table_.setOwner(soloist);
  writeLine(std::nullopt);
  refreshCounters();
  co_return;
}

Task<void> TablePresenter::trickStart(int leader, int trickIndex) {
  if (trickIndex == 0) clearBadges();
  table_.setTrick(Trick{leader, {}});
  mark(leader);
  co_return;
}

Task<void> TablePresenter::flyToTrick(Card card, int order) {
  table_.cancelPress();
  table_.setZone(card, Zone::trick, order);
  table_.setPriority(card, 300 + order);
  setLook(table_, card, CardLook{true, 1.0, false, 0.7});
  table_.layoutHands(timing().cardMoveSeconds);
  return table_.moveCard(card, table_.centerSlot(3, order), timing().cardMoveSeconds, std::nullopt);
}

void TablePresenter::playOwnCardAhead(Card card, int position) {
  ownCardAhead_ = card;
  ownFlight_ = flyToTrick(card, position);
}

void TablePresenter::clearOwnCardAhead() {
  ownCardAhead_.reset();
  ownFlight_ = Task<void>();
}

Task<void> TablePresenter::cardPlayed(int seat, Card card, Trick trick) {
  // Step 1.
  mark(seat);
  // Step 2. The card goes to its slot of the trick row, and the hand it left closes up over the same
  // time (so the step's wait for the card covers the hand too). The player's card moved ahead is on
  // its way there already.
  table_.setTrick(trick);
  std::vector<Task<void>> moves;
  if (seat == 0 && ownCardAhead_ == card) {
    ownCardAhead_.reset();
    moves.push_back(std::exchange(ownFlight_, Task<void>()));
  } else {
    if (seat != 0 && !fastForward() && cardSound) cardSound();
    const int order = trick.plays.empty() ? 0 : static_cast<int>(trick.plays.size()) - 1;
    moves.push_back(flyToTrick(card, order));
  }
  Task<void> arriving = together(std::move(moves));
  co_await std::move(arriving);
  // Step 3. The next seat's turn, unless the trick is complete (then nobody until the winner).
  if (trick.plays.size() < 3) {
    mark((seat + 1) % 3);
    Task<void> pausing = pause(timing().movePause);
    co_await std::move(pausing);
  } else {
    mark(std::nullopt);
  }
}

Task<void> TablePresenter::trickWon(int seat, int points) {
  // Step 1.
  points_[seat] += points;
  mark(seat);
  refreshCounters();
  // Step 2. A trick worth nothing gets no line.
  if (points > 0) {
    if (fastForward()) {
      log_.show(std::nullopt);
      table_.flashStatus(log_.trickWon(seat, points));
    } else {
      writeLine(LogLine{LogLine::Message::trickWon, seat, points});
    }
  }
  // Step 3. The trick stays on the felt: until cleared by hand, or for the trick-end pause.
  if (!fastForward()) {
    Task<void> waiting = settings_.tapToClear() && session_.clearTrick ? waitForClearing() : pause(timing().trickEndPause);
    co_await std::move(waiting);
    writeLine(std::nullopt);
  }
  // Step 4. Gather it to the winner.
  const CardList cards = cardsIn(table_, Zone::trick);
  std::vector<Task<void>> moves;
  for (Card card : cards) {
    moves.push_back(table_.moveCard(card, table_.pileTarget(seat), timing().cardMoveSeconds, std::nullopt));
  }
  Task<void> gathering = together(std::move(moves));
  co_await std::move(gathering);
  for (Card card : cards) table_.setZone(card, Zone::gone, 0);
  table_.relayout();
}

Task<void> TablePresenter::roundFinished() {
  mark(std::nullopt);
  co_return;
}

Task<void> TablePresenter::roundScored(RoundRecord record) {
  writeLine(LogLine{LogLine::Message::roundScored, record.soloistSeat, record.soloistPoints, record.pairPoints});
  if (session_.roundResult) {
    Task<void> result = session_.roundResult(record);
    co_await std::move(result);
  }
  writeLine(std::nullopt);
}

}  // namespace tamrik::table
