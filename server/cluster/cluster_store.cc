/*
 * Turns the operations on instances, tables and the quick-match queue into Redis commands, and the
 * replies into outcomes the game loop can act on. A typical call builds its keys with the helpers
 * at the top, sends one command or script, awaits the reply and passes it through failed(), which
 * logs a bad one. The store itself holds just the client and its own id: who owns a table is
 * decided in Redis, by scripts that are handed that id. A table's record and its decisions are
 * written apart, by save() and append(), and put together again by load().
 */
#include "server/cluster/cluster_store.h"

#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "server/cluster/store_scripts.h"
#include "server/lobby/secrets.h"

namespace tamrik::server::cluster {
namespace {

using namespace scripts;

// Must stay first: the two constants below are built from it at start-up, in the order they are
// defined.
const std::string kPrefix = "tamrik:";
const std::string kInstances = kPrefix + "instances";
const std::string kQuickOrder = kPrefix + "quickorder";

std::string leaseKey(std::string_view id) { return kPrefix + "lease:" + std::string(id); }
std::string ownedKey(std::string_view id) { return kPrefix + "owned:" + std::string(id); }
std::string dirKey(std::string_view code) { return kPrefix + "dir:" + std::string(code); }
std::string tableKey(std::string_view code) { return kPrefix + "table:" + std::string(code); }
std::string logKey(std::string_view code) { return kPrefix + "log:" + std::string(code); }
// The digest gives the key a fixed length, 13 characters of prefix and 64 of hex, however long the
// rules' text is.
std::string quickKey(const TableRules& rules) { return kPrefix + "quick:" + rulesKey(rules); }

// EVAL of `script` with its keys, then its arguments.
Task<RedisReply> eval(RedisClient& redis, std::string_view script, std::vector<std::string> keys,
                      std::vector<std::string> arguments) {
  // The count tells Redis where the keys end: two keys and one argument go out as EVAL, script,
  // "2", key, key, argument.
  std::vector<std::string> command{"EVAL", std::string(script), std::to_string(keys.size())};
  command.insert(command.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
  command.insert(command.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
  return redis.command(std::move(command));
}

// Whether `reply` is an error (or not of the `expected` kind); if so it is logged as the failure of `what`.
bool failed(const RedisReply& reply, RedisReply::Kind expected, std::string_view what) {
  // A nil reply is a failure too unless nil is expected, so a caller for whom nil is an ordinary
  // answer has to test for it first, as remove() does.
  if (reply.kind == expected) return false;
  const std::string why = reply.isError() ? reply.text : "an unexpected reply";
  log::error("cluster store: " + std::string(what) + " failed: " + why);
  return true;
}

// For scripts that answer with one integer: 1 means written, and any other integer means the fence
// refused the write.
WriteOutcome writeOutcome(const RedisReply& reply, std::string_view what) {
  if (failed(reply, RedisReply::Kind::integer, what)) return WriteOutcome::unavailable;
  return reply.integer == 1 ? WriteOutcome::stored : WriteOutcome::lost;
}

std::vector<std::string> texts(const RedisReply& reply) {
  std::vector<std::string> values;
  for (const RedisReply& element : reply.elements) values.push_back(element.text);
  return values;
}

// The decisions of a table's log as its record's rounds. The entries must be the indices 0, 1, ... in
// order; a match's first decision is made in round 0 and each round begins with one (the widow's), so
// an entry's round is its predecessor's or the next.
std::vector<std::vector<LoggedDecision>> roundsOf(const std::vector<RedisReply>& entries) {
  std::vector<std::vector<LoggedDecision>> rounds;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Throws FormatError on text it cannot read; load() catches that together with the errors
    // thrown here.
    DecisionEntry entry = decisionEntryFromText(entries[i].text);
    if (entry.index != static_cast<int>(i)) {
      throw FormatError("decision " + std::to_string(i) + " of the log holds index " + std::to_string(entry.index));
    }
    // The number of rounds begun so far. With rounds 0 and 1 begun it is 2: an entry of round 2
    // opens a new one, an entry of round 1 joins the last, and 0 or 3 is refused. The test for
    // empty rounds matters because next - 1 is then -1, and an entry of round -1 would otherwise
    // reach back() of an empty vector.
    const int next = static_cast<int>(rounds.size());
    if (entry.round == next) {
      rounds.emplace_back();
    } else if (rounds.empty() || entry.round != next - 1) {
      throw FormatError("decision " + std::to_string(i) + " of the log is of round " + std::to_string(entry.round) +
                        (rounds.empty() ? "" : " after round " + std::to_string(next - 1)));
    }
    rounds.back().push_back(std::move(entry.decision));
  }
  return rounds;
}

}  // namespace

// The client is held by reference, so it must outlive the store and any call still waiting for its
// reply.
ClusterStore::ClusterStore(RedisClient& redis, std::string instance) : redis_(redis), instance_(std::move(instance)) {}

// ---- Instances

Task<bool> ClusterStore::renewLease(std::chrono::milliseconds lease) {
  // The lease goes out in milliseconds: 60 seconds become "60000". Any integer reply counts as
  // success; its value is not looked at.
  Task<RedisReply> sent =
      eval(redis_, kRenewLease, {leaseKey(instance_), kInstances}, {instance_, std::to_string(lease.count())});
  const RedisReply reply = co_await std::move(sent);
  co_return !failed(reply, RedisReply::Kind::integer, "renewing the lease");
}

// A failed query gives the same empty list as a cluster without dead instances, so a caller simply
// finds nothing to take over.
Task<std::vector<std::string>> ClusterStore::deadInstances() {
  Task<RedisReply> sent = eval(redis_, kDeadInstances, {kInstances}, {instance_});
  const RedisReply reply = co_await std::move(sent);
  if (failed(reply, RedisReply::Kind::array, "listing the dead instances")) co_return std::vector<std::string>{};
  co_return texts(reply);
}

// The id is taken by value because it is needed again after the co_await, for the log line; a view
// could have lost its text by then.
Task<std::vector<std::string>> ClusterStore::tablesOf(std::string instance) {
  Task<RedisReply> sent = redis_.command({"SMEMBERS", ownedKey(instance)});
  const RedisReply reply = co_await std::move(sent);
  if (failed(reply, RedisReply::Kind::array, "listing the tables of " + instance)) co_return std::vector<std::string>{};
  co_return texts(reply);
}

Task<void> ClusterStore::forgetIfEmpty(std::string instance) {
  // The set of instances, the lease and the owned codes go to one script, which Redis runs without
  // other commands in between, so nothing can change between the check and the removal.
  Task<RedisReply> sent =
      eval(redis_, kForgetIfEmpty, {kInstances, leaseKey(instance), ownedKey(instance)}, {instance});
  const RedisReply reply = co_await std::move(sent);
  failed(reply, RedisReply::Kind::integer, "forgetting instance " + instance);
}

Task<bool> ClusterStore::alive(std::string id) {
  Task<RedisReply> sent = redis_.command({"EXISTS", leaseKey(id)});
  const RedisReply reply = co_await std::move(sent);
  // A failed lookup also answers false, so false does not prove that the lease has run out.
  co_return !failed(reply, RedisReply::Kind::integer, "looking up the lease of " + id) && reply.integer == 1;
}

// ---- Tables

Task<std::optional<std::string>> ClusterStore::reserveCode() {
  // A clash with a code in use is rare (six characters of 31): draw again until one is free.
  while (true) {
    // The predicate accepts any draw, since codes taken by other instances are known to Redis
    // alone. The script decides: 1 means the code is now ours, and another integer leads to a new
    // draw.
    std::string code = newTableCode([](std::string_view) { return false; });
    Task<RedisReply> sent =
        eval(redis_, kReserveCode, {dirKey(code), ownedKey(instance_), tableKey(code)}, {instance_, code});
    const RedisReply reply = co_await std::move(sent);
    // An error has to end the loop: a Redis that refuses all writes would otherwise be asked again
    // for ever.
    if (failed(reply, RedisReply::Kind::integer, "reserving a table code")) co_return std::nullopt;
    if (reply.integer == 1) co_return code;
  }
}

Task<Claim> ClusterStore::claim(std::string code) {
  Task<RedisReply> sent =
      eval(redis_, kClaim, {dirKey(code), tableKey(code), ownedKey(instance_), logKey(code)}, {instance_, code});
  const RedisReply reply = co_await std::move(sent);
  if (failed(reply, RedisReply::Kind::array, "claiming table " + code) || reply.elements.empty()) {
    co_return Claim{ClaimOutcome::unavailable, {}};
  }
  // The first element is a word naming what was found. A word other than the three tested here
  // means a live owner, whose id is the second element.
  const std::string& found = reply.elements[0].text;
  if (found == "mine") co_return Claim{ClaimOutcome::mine, {}};
  if (found == "claimed") co_return Claim{ClaimOutcome::claimed, {}};
  if (found == "none") co_return Claim{ClaimOutcome::noTable, {}};
  co_return Claim{ClaimOutcome::ownedElsewhere, reply.elements.size() == 2 ? reply.elements[1].text : ""};
}

Task<std::optional<StoredTable>> ClusterStore::load(std::string code) {
  Task<RedisReply> sent = eval(redis_, kLoad, {tableKey(code), logKey(code)}, {});
  const RedisReply reply = co_await std::move(sent);
  // The order of the tests matters: the elements are looked at only once the reply is known to be
  // an array of two, the record and the log.
  const bool shaped = !failed(reply, RedisReply::Kind::array, "loading table " + code) && reply.elements.size() == 2 &&
                      reply.elements[1].kind == RedisReply::Kind::array;
  if (!shaped || reply.elements[0].isNil()) co_return std::nullopt;
  // A FormatError from parsing the record, from the checks here or from roundsOf() ends in one log
  // line and in none.
  try {
    StoredTable table = storedTableFromText(reply.elements[0].text);
    if (table.code != code) throw FormatError("the record is of table " + table.code);
    std::vector<std::vector<LoggedDecision>> rounds = roundsOf(reply.elements[1].elements);
    if (!table.match && !rounds.empty()) throw FormatError("a table that was never dealt has decisions");
    // The saved record carries no decisions, so the match gets its rounds from the log here.
    if (table.match) table.match->rounds = std::move(rounds);
    co_return table;
  } catch (const FormatError& error) {
    log::error("cluster store: the record of table " + code + " is unreadable: " + error.what());
  }
  co_return std::nullopt;
}

// The table is a copy the coroutine owns, so its code is still there for the message after the
// reply.
Task<WriteOutcome> ClusterStore::save(StoredTable table) {
  Task<RedisReply> sent =
      eval(redis_, kSave, {dirKey(table.code), tableKey(table.code)}, {instance_, storedTableText(table)});
  const RedisReply reply = co_await std::move(sent);
  co_return writeOutcome(reply, "saving table " + table.code);
}

Task<WriteOutcome> ClusterStore::append(std::string code, int index, int round, LoggedDecision decision) {
  Task<RedisReply> sent = eval(redis_, kAppend, {dirKey(code), logKey(code)},
                               {instance_, std::to_string(index), decisionEntryText(index, round, decision)});
  const RedisReply reply = co_await std::move(sent);
  const std::string what = "appending decision " + std::to_string(index) + " of table " + code;
  if (failed(reply, RedisReply::Kind::array, what) || reply.elements.empty()) co_return WriteOutcome::unavailable;
  // 1 means stored, and -1 that the log has another length, which follows as the second element.
  // Appending index 3 to a log of 2 logs "the log holds 2 decisions" and returns lost, as a table
  // taken by another instance does, though that case logs nothing here.
  const std::int64_t answer = reply.elements[0].integer;
  if (answer == 1) co_return WriteOutcome::stored;
  if (answer == -1 && reply.elements.size() == 2) {
    log::error("cluster store: " + what + " refused: the log holds " + std::to_string(reply.elements[1].integer) +
               " decisions");
  }
  co_return WriteOutcome::lost;
}

Task<WriteOutcome> ClusterStore::remove(std::string code) {
  // The quick-match set to leave follows from the table's rules, so the record is read first.
  Task<RedisReply> read = redis_.command({"GET", tableKey(code)});
  // Reading first opens no gap in the fence: if the table is lost between the two commands, the
  // script still refuses the removal.
  const RedisReply record = co_await std::move(read);
  // Only an error stops here. A nil record, as of a code reserved but never opened, goes on to the
  // script with four keys instead of five.
  if (record.isError()) {
    failed(record, RedisReply::Kind::string, "reading table " + code + " to remove it");
    co_return WriteOutcome::unavailable;
  }
  std::vector<std::string> keys{dirKey(code), tableKey(code), logKey(code), ownedKey(instance_)};
  if (record.kind == RedisReply::Kind::string) {
    try {
      // This names the right queue only if setQuick() was given the same rules as the saved record
      // holds.
      keys.push_back(quickKey(storedTableFromText(record.text).settings.rules));
    } catch (const FormatError& error) {
      // An unreadable record does not keep the table from being removed; the script just gets no
      // quick-match key.
      log::error("cluster store: the record of table " + code + " is unreadable: " + error.what());
    }
  }
  Task<RedisReply> sent = eval(redis_, kRemove, std::move(keys), {instance_, code});
  const RedisReply reply = co_await std::move(sent);
  co_return writeOutcome(reply, "removing table " + code);
}

// ---- Quick match

Task<WriteOutcome> ClusterStore::setQuick(std::string code, TableRules rules, bool open) {
  Task<RedisReply> sent =
      eval(redis_, kSetQuick, {dirKey(code), quickKey(rules), kQuickOrder}, {instance_, code, open ? "1" : "0"});
  const RedisReply reply = co_await std::move(sent);
  co_return writeOutcome(reply, std::string(open ? "opening" : "closing") + " quick-match table " + code);
}

Task<std::optional<std::string>> ClusterStore::oldestQuick(TableRules rules) {
  // Ranks 0 to 0 are the one member with the lowest score, so the table opened first. A queue that
  // does not exist gives an empty array, hence none.
  Task<RedisReply> sent = redis_.command({"ZRANGE", quickKey(rules), "0", "0"});
  const RedisReply reply = co_await std::move(sent);
  if (failed(reply, RedisReply::Kind::array, "looking up a quick-match table") || reply.elements.empty()) {
    co_return std::nullopt;
  }
  co_return reply.elements[0].text;
}

// ---- Relay

std::string ClusterStore::channelOf(std::string_view instance) { return kPrefix + "to:" + std::string(instance); }

// No reply is awaited and nothing is reported: Redis drops a message for a channel without
// subscribers.
void ClusterStore::publish(std::string_view instance, std::string message) {
  redis_.publish(channelOf(instance), std::move(message));
}

std::string rulesKey(const TableRules& rules) {
  // The same digest as a session token's hash: SHA-256 in lower-case hex.
  return tokenHash(rules.toJson().dump());
}

std::string newInstanceId() {
  // A session token is 128 random bits in hex; half of one is 64 random bits.
  return newSessionToken().substr(0, 16);
}

}  // namespace tamrik::server::cluster
