// The driver's stand-ins for its tests: a table that keeps where each card lies (the four places, the
// trick and the piles) and records every step, and panels that answer from a script.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/match_prompts.h"
#include "app/match_table_view.h"
#include "base/manual_loop.h"
#include "base/promise.h"
#include "base/stop.h"
#include "online/driver/network_match_driver.h"

namespace tamrik::online::fakes {

// Where the fake table keeps a card: the four places of CardPlace, then the trick and the piles.
enum class Spot { seat0, seat1, seat2, widow, trick, gone };

// The table and the observer of its steps in one object. A step method moves its cards at once,
// when it is called, and then hands its text to step(), which records it and may fail or wait; a
// failed step has therefore already changed the table.
class FakeTable final : public OnlineTable, public MatchTableView {
 public:
  explicit FakeTable(ManualLoop& loop) : loop_(loop) {}

  struct Step {
    std::string what;
    bool fastForward;
  };
  std::vector<Step> steps_;
  std::vector<RoundRecord> records;
  Session session;
  bool fastForward = false;
  Duration stepTime{0};          // a step not fast-forwarded waits this long on the loop
  std::string failAt;            // a step starting with this fails
  std::optional<int> glow;
  std::vector<std::pair<Card, int>> ownAhead;  // playOwnCardAhead calls
  int aheadCleared = 0;
  int ownCardsMoved = 0;         // cardPlayed of seat 0 that moved the card
  std::function<void(HumanTurn&)> playAsked;

  // --- OnlineTable
  MatchObserver& steps() override { return *this; }
  CardList cardsAt(CardPlace place) const override { return spots_[static_cast<int>(place)]; }
  // Exchanges the two cards where they lie, so each spot keeps its number of cards.
  void swapCards(Card a, Card b) override {
    Card* first = find(a);
    Card* second = find(b);
    if (!first || !second) throw std::logic_error("no such card on the table");
    std::swap(*first, *second);
  }
  void setTurnGlow(std::optional<int> seat) override { glow = seat; }
  void setFastForward(bool on) override { fastForward = on; }
  // Puts the card in the trick now and remembers it, so that cardPlayed() does not move it a
  // second time; the position is only recorded.
  void playOwnCardAhead(Card card, int position) override {
    ownAhead.emplace_back(card, position);
    pendingOwn_ = card;
    moveTo(card, Spot::trick);
  }
  // Only forgets that the card is pending; it stays where it lies until a later step or deal()
  // moves it.
  void clearOwnCardAhead() override {
    ++aheadCleared;
    pendingOwn_.reset();
  }

  // --- MatchTableView
  void attach(Session attached) override {
    session = std::move(attached);
    HumanTurn* turn = session.turn;
    // The hook holds this table and the turn, so detach() clears it before the session is let go.
    turn->onChanged = [this, turn] {
      if (turn->isPending() && playAsked) playAsked(*turn);
    };
  }
  void detach() override {
    if (session.turn) session.turn->onChanged = nullptr;
    session = Session{};
  }
  void renameSeats(const SeatNames& names) override { session.names = names; }
  void playHumanCardSound() override {}

  // --- The steps
  Task<void> deal(Deal dealt) override {
    for (auto& spot : spots_) spot.clear();
    for (int seat = 0; seat < 3; ++seat) spots_[seat] = dealt.hands[seat];
    spots_[3] = dealt.widow;
    return step("deal");
  }
  Task<void> widowOwner(int seat, std::optional<CardList> widow) override {
    widowShown = widow;
    return step("widowOwner " + std::to_string(seat));
  }
  Task<void> widowDecision(int seat, bool taken, int points) override {
    // A copy, since moveTo() changes the widow's own list during the loop.
    const CardList widow = spots_[3];
    for (Card card : widow) moveTo(card, taken ? static_cast<Spot>(seat) : Spot::gone);
    return step("widowDecision " + std::to_string(seat) + (taken ? " take " : " refuse ") + std::to_string(points));
  }
  Task<void> discard(int seat, std::optional<CardList> cards, int points) override {
    std::string what = "discard " + std::to_string(seat);
    // value() throws when no cards are given, so even a hidden put-back must name some. Seat 1
    // putting back cards 4, 9 and 20 for 11 points is recorded as "discard 1 4 9 20 = 11".
    for (Card card : cards.value()) {
      moveTo(card, Spot::gone);
      what += " " + std::to_string(card.number());
    }
    return step(what + " = " + std::to_string(points));
  }
  Task<void> roles(int soloist) override { return step("roles " + std::to_string(soloist)); }
  Task<void> trickStart(int leader, int index) override {
    return step("trickStart " + std::to_string(leader) + " " + std::to_string(index));
  }
  Task<void> cardPlayed(int seat, Card card, Trick trick) override {
    // Looked up before any move. An own card played ahead already lies in the trick and is noted
    // as such.
    playedFrom.emplace_back(card, spotOf(card));
    if (seat == 0 && pendingOwn_ == card) {
      pendingOwn_.reset();
    } else {
      if (seat == 0) ++ownCardsMoved;
      moveTo(card, Spot::trick);
    }
    lastTrick = trick;
    return step("card " + std::to_string(seat) + " " + std::to_string(card.number()));
  }
  Task<void> trickWon(int seat, int points) override {
    for (Card card : CardList(spots_[4])) moveTo(card, Spot::gone);
    return step("trickWon " + std::to_string(seat) + " " + std::to_string(points));
  }
  Task<void> roundFinished() override { return step("roundFinished"); }
  Task<void> roundScored(RoundRecord record) override {
    records.push_back(record);
    return scored(record);
  }

  // Where a card lies now.
  Spot spotOf(Card card) const {
    for (int spot = 0; spot < 6; ++spot) {
      const CardList& cards = spots_[spot];
      if (std::find(cards.begin(), cards.end(), card) != cards.end()) return static_cast<Spot>(spot);
    }
    throw std::logic_error("card not on the table");
  }
  // Replaces the spot's cards without removing them elsewhere: a card left in two spots is found
  // in the lower-numbered one.
  void setSpot(Spot spot, CardList cards) { spots_[static_cast<int>(spot)] = cards; }
  std::vector<std::string> stepNames() const {
    std::vector<std::string> names;
    for (const Step& s : steps_) names.push_back(s.what);
    return names;
  }

  std::optional<CardList> widowShown;
  Trick lastTrick;
  std::vector<std::pair<Card, Spot>> playedFrom;  // each card played, and where it lay for its step

 private:
  // Hands the record to the session's roundResult only after the step has finished; a step that
  // fails skips it.
  Task<void> scored(RoundRecord record) {
    Task<void> recorded = step("roundScored");
    co_await std::move(recorded);
    if (session.roundResult) {
      Task<void> result = session.roundResult(record);
      co_await std::move(result);
    }
  }
  Task<void> step(std::string what) {
    // Recorded before the failure test, so a failed step is in the list too.
    steps_.push_back({what, fastForward});
    // A prefix test: "trick" fails trickStart as well as trickWon, and "card 1" only the cards of
    // seat 1.
    if (!failAt.empty() && what.rfind(failAt, 0) == 0) throw std::runtime_error("the table broke at " + what);
    if (fastForward || stepTime == Duration{0}) co_return;
    Task<void> waiting = untilStopped(sleepFor(loop_, stepTime), session.stop);
    co_await std::move(waiting);
  }
  // The pointer leads into the table's own list, so writing through it replaces the card there; it
  // holds only until that list changes.
  Card* find(Card card) {
    for (CardList& cards : spots_) {
      for (Card& held : cards) {
        if (held == card) return &held;
      }
    }
    return nullptr;
  }
  // Takes the card out of the first spot that holds it and appends it to the new one. A card that
  // lies nowhere is simply added.
  void moveTo(Card card, Spot spot) {
    for (CardList& cards : spots_) {
      auto at = std::find(cards.begin(), cards.end(), card);
      if (at != cards.end()) {
        CardList rest;
        for (Card held : cards) {
          if (held != card) rest.push_back(held);
        }
        cards = rest;
        break;
      }
    }
    spots_[static_cast<int>(spot)].push_back(card);
  }

  ManualLoop& loop_;
  std::array<CardList, 6> spots_;
  std::optional<Card> pendingOwn_;
};

// Panels that answer from a script of the answers to send, in order (an answer's card, cards or take);
// with the script empty, a question stays open until the test answers it.
class ScriptedPrompts final : public MatchPrompts {
 public:
  explicit ScriptedPrompts(ManualLoop& loop) : loop_(loop) {}

  std::deque<ClientMessage> script;
  int questions = 0;  // widow, put-back and play questions asked
  // Made afresh for each question left open; the test answers by fulfilling it. Null until the
  // first such question.
  std::shared_ptr<Promise<bool>> widow;
  std::shared_ptr<Promise<CardList>> putBack;

  // A scripted answer returns without waiting. Otherwise the promise is published first, so that
  // the test can reach it while the question waits.
  Task<bool> askWidow(CardList, StopToken stop) override {
    ++questions;
    if (auto* next = next_<TakeWidowAnswer>()) co_return next->take;
    widow = std::make_shared<Promise<bool>>();
    Task<bool> waiting = untilStopped(answer(widow->future()), stop);
    co_return co_await std::move(waiting);
  }
  Task<CardList> askDiscard(CardList, int, StopToken stop) override {
    ++questions;
    if (auto* next = next_<DiscardAnswer>()) co_return next->cards;
    putBack = std::make_shared<Promise<CardList>>();
    Task<CardList> waiting = untilStopped(answer(putBack->future()), stop);
    co_return co_await std::move(waiting);
  }
  // Neither this nor the round result counts as a question or uses up the script.
  Task<void> askClearTrick(StopToken) override { co_return; }
  Task<void> showRoundResult(RoundRecord, SeatNames, StopToken) override { co_return; }
  // The table asks for a card: the scripted one is played as a press would come, from the loop.
  void playAsked(HumanTurn& turn) {
    ++questions;
    if (auto* next = next_<PlayAnswer>()) {
      // Posted, so play() runs after the turn's onChanged callback has returned. The card is
      // copied because the next answer overwrites current_; the turn is held by reference and must
      // outlive the post.
      loop_.post([&turn, card = next->card] { turn.play(card); });
    }
  }

 private:
  template <typename T>
  static Task<T> answer(Future<T> future) {
    co_return co_await future;
  }
  template <typename Answer>
  const Answer* next_() {
    if (script.empty()) return nullptr;
    // The answer is taken off the script before its kind is checked, so a mismatch uses it up. The
    // pointer returned leads into current_ and holds until the next answer is taken.
    current_ = script.front();
    script.pop_front();
    const Answer* answer = std::get_if<Answer>(&current_);
    if (!answer) throw std::logic_error("the script holds another kind of answer");
    return answer;
  }

  ManualLoop& loop_;
  ClientMessage current_;
};

}  // namespace tamrik::online::fakes
