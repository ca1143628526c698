// ClusterStore: what the instances of a cluster share in Redis, and the only code that knows its keys.
//   tamrik:instances        set of instance ids that have run
//   tamrik:lease:{id}       present while instance {id} lives (renewed every second, expires by itself)
//   tamrik:dir:{code}       the id of the instance that owns table {code}
//   tamrik:owned:{id}       set of the codes instance {id} owns
//   tamrik:table:{code}     the StoredTable without its decisions (JSON text)
//   tamrik:log:{code}       list of the match's decisions, one JSON entry per decision, in order
//   tamrik:quick:{rules}    sorted set of open quick-match tables by opening order, per rules
//   tamrik:quickorder       counter whose increments give the quick-match tables their opening order
//   tamrik:to:{id}          pub/sub channel of frames relayed to instance {id}
// Every write for a table is fenced by its owner: a script checks that tamrik:dir:{code} names this
// instance, so an instance that lost a table (it stalled, another claimed it) cannot change it. A
// claim is one script too, so that two instances never own one table. The scripts go by EVAL, text
// and all: after a restart Redis knows no script, and an EVALSHA answered NOSCRIPT would have to be
// sent again behind later commands, out of their order.
//
// Every call is made on the game loop. An error reply is logged (one line) and reported: unavailable,
// false, none or an empty list.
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
#include "server/cluster/stored_text.h"
#include "server/lobby/stored_table.h"
#include "server/match/table_record.h"

namespace tamrik::server::cluster {

// What a claim of a table found.
enum class ClaimOutcome : std::uint8_t {
  mine,            // this instance owns it already
  ownedElsewhere,  // a live instance owns it: `owner`
  claimed,         // its owner was gone (or none was recorded): this instance owns it now
  noTable,         // no table has this code
  unavailable,     // Redis answered with an error; logged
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
  // opened a table is deleted (noTable). A claim the Redis client sent again after a reconnection may
  // answer mine for the table it has just claimed; so may a code this instance reserved and has not
  // opened.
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
  Task<WriteOutcome> remove(std::string code);

  // ---- Quick match
  // Opens the table for quick match (behind every table opened before it, on any instance; one open
  // already keeps its place) or closes it (fenced).
  Task<WriteOutcome> setQuick(std::string code, TableRules rules, bool open);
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

// The key part that tells tables of different rules apart: hex SHA-256 of the rules' JSON text.
std::string rulesKey(const TableRules& rules);

// A new instance id: 16 lower-case hex digits of random bytes.
std::string newInstanceId();

}  // namespace tamrik::server::cluster
