// DecisionJournal: where a table's match makes each decision durable before it applies it, so that
// another server can rebuild the match from its record after this one is gone. A match without a
// journal (the standalone server) applies every decision at once.
#pragma once

#include "base/task.h"
#include "server/match/table_record.h"

namespace tamrik::server {

class DecisionJournal {
 public:
  virtual ~DecisionJournal() = default;
  // Stores `decision`, the `index`-th of the match (counted from 0 over the whole match) and made in
  // round `round` (from 0). Completes with true once it is durable, or with false when this server no
  // longer owns the table: the match then stops where it is, without applying it, and sends nothing
  // more. Called once per index, in order; the next call comes only after this one completed.
  virtual Task<bool> append(int index, int round, LoggedDecision decision) = 0;
};

}  // namespace tamrik::server
