// ClusterTableStore: the lobby's TableStore over the cluster's Redis. It keeps a small pool of codes
// reserved for this instance, so that opening a table needs no wait; issues the lobby's writes in
// order; and reports a table another instance has taken to `lost` (on the loop).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/listeners.h"
#include "server/cluster/cluster_store.h"
#include "server/lobby/table_store.h"

namespace tamrik::server::cluster {

class ClusterTableStore final : public TableStore {
 public:
  ClusterTableStore(ClusterStore& store, std::function<void(const std::string& code)> lost, int poolSize = 8);
  ~ClusterTableStore() override;

  std::optional<std::string> newCode() override;
  void save(const StoredTable& table) override;
  void afterSaved(const std::string& code, std::function<void()> then) override;
  Task<bool> appendDecision(const std::string& code, int index, int round, LoggedDecision decision) override;
  void remove(const std::string& code) override;
  void quickTable(const std::string& code, const TableRules& rules, bool open) override;

  // Tops the code pool up (also after each newCode); call when Redis is reachable again.
  void refill();
  // Whether a code is ready now; listeners hear when one becomes ready after none was.
  bool codeReady() const;
  Subscription onCodeReady(std::function<void()> listener);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tamrik::server::cluster
