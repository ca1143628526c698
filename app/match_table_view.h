// The table as a match session drives it: the match steps (MatchObserver) plus what the session
// running on it hands over. One view serves the successive sessions of a screen, local or online.
#pragma once

#include <functional>

#include "app/match_prompts.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/match_events.h"
#include "core/table_rules.h"

namespace tamrik {

class MatchTableView : public MatchObserver {
 public:
  // What a session gives the table it runs on.
  struct Session {
    SeatNames names;
    // The session's stop: once it is requested every wait of a step (a move, a pause) fails with
    // StopSignal.
    StopToken stop;
    // The human's card play: the table's presses and keys play into it. Owned by the session.
    HumanTurn* turn = nullptr;
    // The match's agreements, by which the table tells why a pressed card may not be played.
    TableRules rules = kDefaultRules;
    std::function<Task<void>()> clearTrick;               // the clear-trick wait (tap to clear)
    std::function<Task<void>(RoundRecord)> roundResult;   // after the round-result line is set
    std::function<void()> dealShown;                      // a deal was shown, not fast-forwarding
  };

  // Puts a session on the table: shows its seat names on the plates and keeps the rest until detach().
  virtual void attach(Session session) = 0;
  // Takes the session off the table: no hooks, no stop, no turn any more (the names stay shown).
  virtual void detach() = 0;
  // New names for the seats of the session on the table: the plates and the next lines use them.
  virtual void renameSeats(const SeatNames& names) = 0;
  // Fast-forward: every step completes at once, silently. Turning it off lays the table out once in
  // its final state.
  virtual void setFastForward(bool on) = 0;
  // The sound of the human's card being accepted (silent in fast-forward or with sound off).
  virtual void playHumanCardSound() = 0;
};

}  // namespace tamrik
