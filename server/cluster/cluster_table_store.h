// ClusterTableStore: the lobby's TableStore over the cluster's Redis. It keeps a small pool of codes
// reserved for this instance, so that opening a table needs no wait; issues the lobby's writes at once,
// in the order they are made (the Redis client keeps that order on its one connection); and reports a
// table another instance has taken to `lost` (posted on the loop, once for each loss).
//
// A write that Redis answers with an error (it is loading after a restart, out of memory, ...) is sent
// again after a pause (100 ms, doubling up to 1 s) until it is answered: a decision is never dropped,
// and a save the lobby waits for (afterSaved) is made. A repeated save or quick-match change is the
// table's latest one, and is dropped once a later one of its kind has been made.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "base/listeners.h"
#include "server/cluster/cluster_store.h"
#include "server/lobby/table_store.h"

namespace tamrik::server::cluster {

class ClusterTableStore final : public TableStore {
 public:
  // On `loop`, which outlives the store, as `store` does. Starts reserving codes at once.
  ClusterTableStore(EventLoop& loop, ClusterStore& store, std::function<void(const std::string& code)> lost,
                    int poolSize = 8);
  // Writes still under way are answered as Redis answers them, but nothing more is sent or reported.
  ~ClusterTableStore() override;
  ClusterTableStore(const ClusterTableStore&) = delete;
  ClusterTableStore& operator=(const ClusterTableStore&) = delete;

  std::optional<std::string> newCode() override;
  void save(const StoredTable& table) override;
  // `then` runs when the last save of `code` made so far is stored (posted at once when none is under
  // way); never when the table is lost first.
  void afterSaved(const std::string& code, std::function<void()> then) override;
  // True once stored; false when the table is lost (or the store went first).
  Task<bool> appendDecision(const std::string& code, int index, int round, LoggedDecision decision) override;
  void remove(const std::string& code) override;
  void quickTable(const std::string& code, const TableRules& rules, bool open) override;

  // Tops the code pool up (also after each newCode); call when Redis is reachable again. A reservation
  // that Redis answers with an error is not tried again before the next call.
  void refill();
  // Whether a code is ready now; listeners hear when one becomes ready after none was.
  bool codeReady() const;
  Subscription onCodeReady(std::function<void()> listener);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tamrik::server::cluster
