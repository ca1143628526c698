// TableStore: where the lobby keeps its tables when several servers share them (cluster mode). The
// standalone server has none: its tables live in its memory only. Everything is called on the game
// loop; writes for one table reach the store in the order they were made.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/task.h"
#include "core/table_rules.h"
#include "server/lobby/stored_table.h"
#include "server/match/table_record.h"

namespace tamrik::server {

class TableStore {
 public:
  virtual ~TableStore() = default;

  // A code for a new table, unique across the cluster and already owned by this server; none while
  // none is ready (the store is unreachable): the lobby then refuses to open a table.
  virtual std::optional<std::string> newCode() = 0;

  // The table as it stands after a change of its seats, host or state (`match` without decisions: the
  // journal holds those). Fire and forget: a write this server may no longer make (another server
  // owns the table now) ends in tableLost instead.
  virtual void save(const StoredTable& table) = 0;
  // Runs `then` on the loop once every save of this table made so far is durable: the lobby sends a
  // session token, or deals, only after the table that knows it is stored. Not run if the table is
  // lost first.
  virtual void afterSaved(const std::string& code, std::function<void()> then) = 0;
  // The decision journal of this table's match (see DecisionJournal::append).
  virtual Task<bool> appendDecision(const std::string& code, int index, int round, LoggedDecision decision) = 0;
  // The table is gone for good: its code, record and decisions are deleted, its code freed.
  virtual void remove(const std::string& code) = 0;

  // A quick-match table with a free seat, still waiting for its deal, is `open`; it stops being one
  // when it fills, is dealt or removed. Any server seats quick-match players at the oldest open one.
  virtual void quickTable(const std::string& code, const TableRules& rules, bool open) = 0;
};

}  // namespace tamrik::server
