// The online match session: the owner of one match played at a table of the game server. The server
// runs the match, so no MatchRunner and no generator exist here: the network driver calls the table's
// steps and puts the server's questions to the player through this session, which answers them as
// the human seat of a local match does (the widow and put-back panels, the card play). It holds what
// the screen shows beside the table: the seat names, the marks and, once the match is over, its result.
//
// Unlike a local session it takes no snapshot, offers no undo, writes no saved match and shows no
// lesson. It is stopped like a local session when its screen closes: a question still open fails with
// StopSignal. UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/match_prompts.h"
#include "app/match_table_view.h"
#include "base/promise.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/match_events.h"
#include "core/table_rules.h"

namespace tamrik {

class OnlineMatchSession {
 public:
  // `changed` redraws the screen (marks, names or result changed).
  OnlineMatchSession(TableRules rules, SeatNames names, std::function<void()> changed);
  OnlineMatchSession(const OnlineMatchSession&) = delete;
  OnlineMatchSession& operator=(const OnlineMatchSession&) = delete;
  // Stops the session and takes it off its table.
  ~OnlineMatchSession();

  // Puts the session on its table (names, hooks, stop and turn); loaded() completes.
  // REQUIRES: called once; `view` and `prompts` outlive the session.
  void attach(MatchTableView& view, MatchPrompts& prompts);
  // Completes once the session is on its table (at once when it already is); fails with StopSignal
  // when the session is stopped first.
  Task<void> loaded();
  // The table the session is on; null before attach.
  MatchTableView* view() const { return view_; }

  // The human seat's questions, as in a local match. Each fails with StopSignal once the session is
  // stopped, or when asked before the session is on its table.
  Task<bool> takeWidow(WidowRequest request);
  Task<CardList> discard(DiscardRequest request);  // exactly rules.widowSize cards
  Task<Card> play(PlayRequest request);            // one of request.legal
  HumanTurn& humanTurn() { return turn_; }

  // Every wait of the session fails with StopSignal at once; idempotent.
  void stop();
  bool stopped() const { return stop_.stop_requested(); }
  StopToken stopToken() const { return stop_.get_token(); }

  const TableRules& rules() const { return rules_; }
  const SeatNames& names() const { return names_; }
  // Renames one seat (local seat numbers) and updates its plate; false when the name is unchanged.
  bool renameSeat(int seat, std::string name);
  const SeatMarks& marks() const { return marks_; }
  void setMarks(SeatMarks marks);
  const std::optional<MatchResult>& result() const { return result_; }
  void setResult(MatchResult result);
  // Asks the screen to redraw.
  void refresh();

 private:
  MatchTableView::Session onTable();
  Task<void> roundResult(RoundRecord record);

  TableRules rules_;
  SeatNames names_;
  std::function<void()> changed_;
  MatchTableView* view_ = nullptr;
  MatchPrompts* prompts_ = nullptr;
  Promise<void> attached_;
  StopSource stop_;
  HumanTurn turn_;
  SeatMarks marks_{};
  std::optional<MatchResult> result_;
};

}  // namespace tamrik
