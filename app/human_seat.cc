/*
 * Ties the human seat to a table: one function fills the session record with the match's names,
 * stop, turn and hooks, the others await the put-back and the card. Both waits take the match's
 * stop, so a stopped match leaves through their exception and the lines after the wait never run.
 */
#include "app/human_seat.h"

#include <string>
#include <utility>

#include "base/errors.h"

namespace tamrik {

MatchTableView::Session tableSession(const SeatNames& names, StopToken stop, HumanTurn& turn, const TableRules& rules,
                                     MatchPrompts& prompts, std::function<Task<void>(RoundRecord)> roundResult) {
  MatchTableView::Session session;
  session.names = names;
  session.stop = stop;
  session.turn = &turn;
  session.rules = rules;
  session.clearTrick = [&prompts, stop] { return prompts.askClearTrick(stop); };
  session.roundResult = std::move(roundResult);
  return session;
}

Task<CardList> askPutBack(MatchPrompts& prompts, CardList hand, int count, StopToken stop) {
  Task<CardList> asking = prompts.askDiscard(hand, count, std::move(stop));
  CardList cards = co_await std::move(asking);
  // The check follows the wait: two cards confirmed for a count of 3 throw here, and the caller
  // gets no list.
  if (cards.size() != static_cast<std::size_t>(count)) {
    throw ArgumentError("cards", "expected " + std::to_string(count));
  }
  co_return cards;
}

Task<Card> askCard(HumanTurn& turn, MatchTableView& view, CardList legal, StopToken stop) {
  Task<Card> playing = turn.ask(legal, std::move(stop));
  const Card card = co_await std::move(playing);
  // Played while the match runs (a stop would have ended the wait): the card-play feedback.
  view.playHumanCardSound();
  co_return card;
}

}  // namespace tamrik
