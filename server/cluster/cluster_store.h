// ClusterStore: what the instances of a cluster share in Redis, and the only code that knows its keys.
//   tamrik:instances        set of instance ids that have run
//   tamrik:lease:{id}       present while instance {id} lives (renewed every second, expires by itself)
//   tamrik:dir:{code}       the id of the instance that owns table {code}
//   tamrik:owned:{id}       set of the codes instance {id} owns
//   tamrik:table:{code}     the StoredTable without its decisions (JSON text)
//   tamrik:log:{code}       list of the match's decisions, one JSON entry per decision, in order
//   tamrik:quick:{rules}    sorted set of open quick-match tables by opening order, per rules
//   tamrik:to:{id}          pub/sub channel of frames relayed to instance {id}
// Every write for a table is fenced by its owner: a script checks that tamrik:dir:{code} names this
// instance, so an instance that lost a table (it stalled, another claimed it) cannot change it. A
// claim is one script too, so that two instances never own one table.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task.h"
#include "core/table_rules.h"
#include "server/cluster/redis_client.h"
#include "server/lobby/stored_table.h"
#include "server/match/table_record.h"

namespace tamrik::server::cluster {

// What a claim of a table found.
enum class ClaimOutcome : std::uint8_t {
  mine,            // this instance owns it already
  ownedElsewhere,  // a live instance owns it: `owner`
  claimed,         // its owner was gone (or none was recorded): this instance owns it now
  noTable,         // no table has this code
};
struct Claim {
  ClaimOutcome outcome = ClaimOutcome::noTable;
  std::string owner;  // for ownedElsewhere
};

// The result of a fenced write.
enum class WriteOutcome : std::uint8_t {
  stored,
  lost,         // another instance owns the table now (or it was removed)
  unavailable,  // Redis answered with an error; logged
};

class ClusterStore {
 public:
  // `instance` is this instance's id (newInstanceId()).
  ClusterStore(RedisClient& redis, std::string instance);

  const std::string& instance() const { return instance_; }

  // ---- Instances
  // Sets this instance's lease to expire after `lease` and records the instance.
  Task<bool> renewLease(std::chrono::milliseconds lease);
  // The recorded instances whose lease has expired (this one never among them).
  Task<std::vector<std::string>> deadInstances();
  // The codes an instance owns.
  Task<std::vector<std::string>> tablesOf(std::string instance);
  // Forgets a dead instance once it owns nothing any more.
  Task<void> forgetIfEmpty(std::string instance);
  // Whether instance `id` holds a lease now.
  Task<bool> alive(std::string id);

  // ---- Tables
  // A fresh code owned by this instance (no record yet); none when Redis could not be asked.
  Task<std::optional<std::string>> reserveCode();
  // Who owns `code`, claiming it when its owner is gone. A code reserved by a dead instance that never
  // opened a table is deleted (noTable).
  Task<Claim> claim(std::string code);
  // The table as stored, decisions included; none when there is no record; a record that cannot be
  // read is logged and counts as none.
  Task<std::optional<StoredTable>> load(std::string code);
  // Fenced writes: the StoredTable's decisions (match->rounds) are not written by save().
  Task<WriteOutcome> save(StoredTable table);
  // Appends the `index`-th decision: stored when the log held `index` entries (or already holds this
  // very entry at `index`, so a repeated command is harmless), lost when another instance owns the
  // table, or when the log is at another length (logged as an error: it would leave a gap or a
  // duplicate).
  Task<WriteOutcome> append(std::string code, int index, int round, LoggedDecision decision);
  // Deletes the table's record, log, directory entry and quick-match entry (fenced).
  Task<void> remove(std::string code);

  // ---- Quick match
  Task<void> setQuick(std::string code, TableRules rules, bool open);
  // The oldest open quick-match table with these rules, if any.
  Task<std::optional<std::string>> oldestQuick(TableRules rules);

  // ---- Relay
  // The pub/sub channel of an instance.
  static std::string channelOf(std::string_view instance);
  void publish(std::string_view instance, std::string message);

 private:
  RedisClient& redis_;
  const std::string instance_;
};

// The stored forms. Readers throw FormatError for a text they cannot use.
std::string storedTableText(const StoredTable& table);  // match->rounds left out
StoredTable storedTableFromText(std::string_view text);
std::string decisionEntryText(int index, int round, const LoggedDecision& decision);
struct DecisionEntry {
  int index = 0;
  int round = 0;
  LoggedDecision decision;
  friend bool operator==(const DecisionEntry&, const DecisionEntry&) = default;
};
DecisionEntry decisionEntryFromText(std::string_view text);
// The key part that tells tables of different rules apart: hex SHA-256 of the rules' JSON text.
std::string rulesKey(const TableRules& rules);

// A new instance id: 16 lower-case hex digits of random bytes.
std::string newInstanceId();

}  // namespace tamrik::server::cluster
