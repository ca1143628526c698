// A TableStore in memory whose writes become durable only when the test lets them, one by one and in
// the order they were made, so that a test sees what the lobby sends before and after a write lands.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/promise.h"
#include "server/lobby/table_store.h"

namespace tamrik::server::testing {

class MemoryTableStore final : public TableStore {
 public:
  struct LoggedEntry {
    int index = 0;
    int round = 0;
    LoggedDecision decision;
  };

  // ---- TableStore

  std::optional<std::string> newCode() override {
    if (!codesReady) return std::nullopt;
    return "TAB" + std::to_string(100 + nextCode_++);
  }
  void save(const StoredTable& table) override {
    pending_.push_back([this, table] { tables[table.code] = table; });
  }
  void afterSaved(const std::string& code, std::function<void()> then) override {
    pending_.push_back([this, code, then = std::move(then)] {
      if (!lost.contains(code)) then();
    });
  }
  Task<bool> appendDecision(const std::string& code, int index, int round, LoggedDecision decision) override {
    auto durable = std::make_shared<Promise<bool>>();
    pending_.push_back([this, code, durable, entry = LoggedEntry{index, round, std::move(decision)}] {
      if (lost.contains(code)) {
        durable->complete(false);
        return;
      }
      // The store's own check: an index other than the next one is a gap or a duplicate.
      std::vector<LoggedEntry>& log = logs[code];
      if (entry.index != static_cast<int>(log.size())) outOfOrder.push_back(code + " " + std::to_string(entry.index));
      log.push_back(entry);
      durable->complete(true);
    });
    return awaitDurable(durable->future());
  }
  void remove(const std::string& code) override {
    pending_.push_back([this, code] {
      tables.erase(code);
      logs.erase(code);
      removed.push_back(code);
    });
  }
  void quickTable(const std::string& code, const TableRules&, bool open) override {
    pending_.push_back([this, code, open] { quickListing.push_back(code + (open ? " open" : " closed")); });
  }

  // ---- For the test

  // Makes the oldest write durable; false when none is waiting.
  bool completeNext() {
    if (pending_.empty()) return false;
    std::function<void()> write = std::move(pending_.front());
    pending_.pop_front();
    write();
    return true;
  }
  // Makes every write durable, those made meanwhile too.
  void completeAll() {
    while (completeNext()) {
    }
  }
  std::size_t pendingWrites() const { return pending_.size(); }

  // The table as another server would load it: the stored table with its decisions by round.
  StoredTable load(const std::string& code) const {
    StoredTable table = tables.at(code);
    if (!table.match) return table;
    auto found = logs.find(code);
    if (found == logs.end()) return table;
    for (const LoggedEntry& entry : found->second) {
      table.match->rounds.resize(std::max<std::size_t>(table.match->rounds.size(), entry.round + 1));
      table.match->rounds[entry.round].push_back(entry.decision);
    }
    return table;
  }

  bool codesReady = true;
  std::set<std::string> lost;  // tables another server owns now: their writes are refused
  std::map<std::string, StoredTable> tables;
  std::map<std::string, std::vector<LoggedEntry>> logs;
  std::vector<std::string> outOfOrder;
  std::vector<std::string> removed;
  std::vector<std::string> quickListing;  // "CODE open" or "CODE closed", in order

 private:
  static Task<bool> awaitDurable(Future<bool> durable) { co_return co_await durable; }

  int nextCode_ = 0;
  std::deque<std::function<void()>> pending_;
};

}  // namespace tamrik::server::testing
