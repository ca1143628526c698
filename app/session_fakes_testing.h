// Stand-ins for a match session's table and panels, for the sessions' tests on a ManualLoop: a view
// that records every step, and prompts that the test (or a policy) answers.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/match_prompts.h"
#include "app/match_table_view.h"
#include "base/errors.h"
#include "base/manual_loop.h"
#include "base/promise.h"
#include "base/stop.h"
#include "base/task.h"

namespace tamrik::fakes {

template <typename T>
inline Task<T> answerOf(Future<T> answer) {
  co_return co_await answer;
}

// The presenter's stand-in: records every step, optionally takes time on the loop (a wait that the
// session's stop ends, as the presenter's do), and calls the session's hooks the way the presenter does.
class FakeView final : public MatchTableView {
 public:
  explicit FakeView(ManualLoop& loop) : loop_(loop) {}

  struct Step {
    std::string what;
    bool fastForward;
  };
  std::vector<Step> steps;
  std::vector<Deal> deals;
  std::vector<RoundRecord> records;
  Session session;  // the attached one
  std::function<void(HumanTurn&)> playAsked;  // the session asks the human for a card
  bool fastForward = false;
  bool tapToClear = false;
  Duration stepTime{0};
  std::string failAt;  // a step that fails with a runtime error
  int stoppedSteps = 0;
  int humanSounds = 0;

  void attach(Session attached) override {
    session = std::move(attached);
    // As the table does: it follows the session's turn.
    HumanTurn* turn = session.turn;
    turn->onChanged = [this, turn] {
      if (turn->isPending() && playAsked) playAsked(*turn);
    };
  }
  void detach() override {
    session.turn->onChanged = nullptr;
    Session none;
    none.names = session.names;
    session = std::move(none);
  }
  void renameSeats(const SeatNames& names) override { session.names = names; }
  void setFastForward(bool on) override { fastForward = on; }
  void playHumanCardSound() override { ++humanSounds; }

  Task<void> deal(Deal dealt) override {
    deals.push_back(dealt);
    co_await step("deal");
    if (!fastForward && session.dealShown) session.dealShown();
  }
  Task<void> widowOwner(int seat, std::optional<CardList>) override {
    co_await step("widowOwner " + std::to_string(seat));
  }
  Task<void> widowDecision(int seat, bool taken, int) override {
    co_await step("widowDecision " + std::to_string(seat) + (taken ? " take" : " refuse"));
  }
  Task<void> discard(int seat, std::optional<CardList>, int) override {
    co_await step("discard " + std::to_string(seat));
  }
  Task<void> roles(int soloist) override { co_await step("roles " + std::to_string(soloist)); }
  Task<void> trickStart(int leader, int index) override {
    co_await step("trickStart " + std::to_string(leader) + " " + std::to_string(index));
  }
  Task<void> cardPlayed(int seat, Card card, Trick) override {
    co_await step("card " + std::to_string(seat) + " " + std::to_string(card.number()));
  }
  Task<void> trickWon(int seat, int) override {
    co_await step("trickWon " + std::to_string(seat));
    if (tapToClear && !fastForward) {
      Task<void> clearing = session.clearTrick();
      co_await std::move(clearing);
    }
  }
  Task<void> roundFinished() override { co_await step("roundFinished"); }
  Task<void> roundScored(RoundRecord record) override {
    records.push_back(record);
    co_await step("roundScored");
    Task<void> result = session.roundResult(record);
    co_await std::move(result);
  }

 private:
  Task<void> step(std::string what) {
    steps.push_back({what, fastForward});
    if (what.rfind(failAt, 0) == 0 && !failAt.empty()) throw std::runtime_error("table broke at " + what);
    if (fastForward || stepTime == Duration{0}) co_return;
    Task<void> waiting = untilStopped(sleepFor(loop_, stepTime), session.stop);
    try {
      co_await std::move(waiting);
    } catch (const StopSignal&) {
      ++stoppedSteps;
      throw;
    }
  }

  ManualLoop& loop_;
};

// The weakest of `cards` (by card number).
inline Card firstOf(CardSet cards) {
  for (Card card : kDeck) {
    if (cards.contains(card)) return card;
  }
  throw std::logic_error("no card");
}

// The panels' stand-in, and the player. Questions are answered by the test, or at once by a policy
// while `autoUntil` human decisions have not been reached (a card is then played into the turn, posted
// to the loop as a press would come). An open question closes when its stop is requested, as the
// table's panels do.
class FakePrompts final : public MatchPrompts {
 public:
  explicit FakePrompts(ManualLoop& loop) : loop_(loop) {}

  std::function<void(Card)> play;  // plays a card into the current session's turn
  int autoUntil = 0;               // human decisions answered automatically
  bool takeWidow = true;
  int decisions = 0;               // human questions asked (widow, put-back, play)
  std::string open;                // the open question: "widow", "discard", "play", "clear", "round", ""
  CardList widow;
  CardSet playable;
  int stops = 0;                   // questions closed by their stop
  int roundResults = 0;
  bool holdRoundResult = false;    // the round summary stays up until answerRound()

  Task<bool> askWidow(CardList cards, StopToken stop) override {
    ++decisions;
    widow = cards;
    if (decisions <= autoUntil) co_return takeWidow;
    Task<bool> answer = question("widow", widowAnswer_, std::move(stop));
    co_return co_await std::move(answer);
  }
  Task<CardList> askDiscard(CardList selectable, int count, StopToken stop) override {
    ++decisions;
    CardList chosen;
    for (int i = 0; i < count; ++i) chosen.push_back(selectable[i]);
    if (decisions <= autoUntil) co_return chosen;
    Task<CardList> answer = question("discard", discardAnswer_, std::move(stop));
    co_return co_await std::move(answer);
  }
  Task<void> askClearTrick(StopToken stop) override {
    Task<void> answer = question("clear", clearAnswer_, std::move(stop));
    co_await std::move(answer);
  }
  Task<void> showRoundResult(RoundRecord, SeatNames, StopToken stop) override {
    ++roundResults;
    if (!holdRoundResult) co_return;
    Task<void> answer = question("round", roundAnswer_, std::move(stop));
    co_await std::move(answer);
  }
  // The table shows a play: the human is asked for a card.
  void playAsked(const HumanTurn& turn) {
    ++decisions;
    playable = turn.playable();
    if (decisions <= autoUntil && play) {
      loop_.post([this, card = firstOf(playable)] { play(card); });
    } else {
      open = "play";
    }
  }

  void answerWidow(bool take) {
    open.clear();
    std::exchange(widowAnswer_, nullptr)->complete(take);
  }
  void answerDiscard(CardList cards) {
    open.clear();
    std::exchange(discardAnswer_, nullptr)->complete(cards);
  }
  void answerClear() {
    open.clear();
    std::exchange(clearAnswer_, nullptr)->complete();
  }
  void answerRound() {
    open.clear();
    std::exchange(roundAnswer_, nullptr)->complete();
  }

 private:
  template <typename T>
  Task<T> question(std::string name, std::shared_ptr<Promise<T>>& slot, StopToken stop) {
    open = std::move(name);
    slot = std::make_shared<Promise<T>>();
    return closedOnStop(untilStopped(answerOf(slot->future()), std::move(stop)));
  }
  template <typename T>
  Task<T> closedOnStop(Task<T> waiting) {
    try {
      co_return co_await std::move(waiting);
    } catch (const StopSignal&) {
      open.clear();
      ++stops;
      throw;
    }
  }

  ManualLoop& loop_;
  std::shared_ptr<Promise<bool>> widowAnswer_;
  std::shared_ptr<Promise<CardList>> discardAnswer_;
  std::shared_ptr<Promise<void>> clearAnswer_;
  std::shared_ptr<Promise<void>> roundAnswer_;
};

}  // namespace tamrik::fakes
