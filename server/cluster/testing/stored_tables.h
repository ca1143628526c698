// What the cluster's Redis holds of a table, read directly (hiredis, synchronously) by the system
// tests, to check a finished match's decision log against what its players saw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/cluster/redis_client.h"
#include "server/cluster/stored_text.h"
#include "server/lobby/stored_table.h"

namespace tamrik::server::cluster::testing {

struct StoredLog {
  std::optional<StoredTable> table;  // none when Redis has no record of the code
  std::vector<DecisionEntry> entries;  // tamrik:log:{code}, in order
};

// Reads table `code` from the Redis at `address` (a Unix socket). Throws std::runtime_error when
// Redis cannot be reached, FormatError for a text that does not read.
StoredLog readStoredTable(const RedisAddress& address, const std::string& code);

// The indexes at which the log breaks its order: entry i must have index i (no gap, no duplicate).
std::vector<int> misplacedEntries(const std::vector<DecisionEntry>& entries);

// The match's record: the stored table's match with the log's decisions as its rounds.
// REQUIRES: log.table and log.table->match.
TableRecord recordOf(const StoredLog& log);

}  // namespace tamrik::server::cluster::testing
