/*
 * Ties one server-run match to the local table view and its prompts. Questions go out through
 * takeWidow(), discard() and play(), which need attach() to have run and fail with StopSignal
 * otherwise. The view calls back through the round-result hook handed over in attach(). One stop
 * source ends the waits, and stopping is final.
 */
#include "app/online_match_session.h"

#include <utility>

#include "app/human_seat.h"
#include "base/errors.h"

namespace tamrik {

OnlineMatchSession::OnlineMatchSession(TableRules rules, SeatNames names, std::function<void()> changed)
    : rules_(std::move(rules)), names_(std::move(names)), changed_(std::move(changed)) {}

OnlineMatchSession::~OnlineMatchSession() {
  // Stopping comes first so open waits end; detaching then drops the hook that captures this
  // session.
  stop();
  if (view_) view_->detach();
}

MatchTableView::Session OnlineMatchSession::onTable() {
  // No deal-shown hook: an online match shows no lesson.
  return tableSession(names_, stop_.get_token(), turn_, rules_, *prompts_,
                      [this](RoundRecord record) { return roundResult(record); });
}

void OnlineMatchSession::attach(MatchTableView& view, MatchPrompts& prompts) {
  if (view_) throw StateError("the session is already on a table");
  view_ = &view;
  prompts_ = &prompts;
  view.attach(onTable());
  // Completed last, since a resumed waiter may ask a question at once and needs view_ and prompts_
  // set. A stop() before attach() has already answered the promise.
  if (!attached_.isAnswered()) attached_.complete();
}

Task<void> OnlineMatchSession::loaded() {
  if (stopped()) throw StopSignal();
  if (view_) co_return;
  Future<void> attached = attached_.future();
  co_await attached;
}

void OnlineMatchSession::stop() {
  if (stopped()) return;
  // Requested before the promise fails, so code resumed by that failure already sees stopped() as
  // true.
  stop_.request_stop();
  // Whoever waits for the table learns that it will never come.
  if (!attached_.isAnswered()) attached_.fail(StopSignal());
}

Task<bool> OnlineMatchSession::takeWidow(WidowRequest request) {
  if (stopped() || !prompts_) throw StopSignal();
  Task<bool> asking = prompts_->askWidow(request.widow, stop_.get_token());
  co_return co_await std::move(asking);
}

Task<CardList> OnlineMatchSession::discard(DiscardRequest request) {
  if (stopped() || !prompts_) throw StopSignal();
  Task<CardList> asking = askPutBack(*prompts_, request.hand, request.rules.widowSize, stop_.get_token());
  co_return co_await std::move(asking);
}

Task<Card> OnlineMatchSession::play(PlayRequest request) {
  if (stopped() || !view_) throw StopSignal();
  Task<Card> playing = askCard(turn_, *view_, request.legal, stop_.get_token());
  co_return co_await std::move(playing);
}

bool OnlineMatchSession::renameSeat(int seat, std::string name) {
  // at() throws for a seat outside 0 to 2, such as 3 or -1, so the plain index below stays in
  // range.
  if (names_.at(seat) == name) return false;
  names_[seat] = std::move(name);
  if (view_) view_->renameSeats(names_);
  return true;
}

// Only stores the marks; the screen redraws at the next refresh().
void OnlineMatchSession::setMarks(SeatMarks marks) { marks_ = marks; }

void OnlineMatchSession::setResult(MatchResult result) {
  // The final marks are the ones shown from now on.
  marks_ = result.marks;
  // Moved only after the marks were read from it.
  result_ = std::move(result);
}

void OnlineMatchSession::refresh() {
  if (changed_) changed_();
}

Task<void> OnlineMatchSession::roundResult(RoundRecord record) {
  if (stopped()) throw StopSignal();
  marks_ = record.marksAfter;
  refresh();
  // The names are passed by value, so a rename while the panel is open does not change its copy.
  Task<void> showing = prompts_->showRoundResult(record, names_, stop_.get_token());
  co_await std::move(showing);
}

}  // namespace tamrik
