/*
 * Fetches a table's stored text and its decision log from Redis with blocking hiredis calls, and
 * works on the result in memory. readStoredTable opens a connection of its own on each call, and
 * misplacedEntries and recordOf need nothing but what it returned. Smart pointers own the
 * connection and the replies, so an exception midway frees them.
 */
#include "server/cluster/testing/stored_tables.h"

#include <hiredis/hiredis.h>

#include <memory>
#include <stdexcept>

namespace tamrik::server::cluster::testing {
namespace {

struct ContextFree {
  void operator()(redisContext* context) const { redisFree(context); }
};
struct ReplyFree {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

Reply command(redisContext* context, const char* format, const std::string& key) {
  Reply reply(static_cast<redisReply*>(redisCommand(context, format, key.c_str())));
  if (!reply) throw std::runtime_error(std::string("Redis did not answer: ") + context->errstr);
  if (reply->type == REDIS_REPLY_ERROR) throw std::runtime_error("Redis answered " + std::string(reply->str));
  return reply;
}

}  // namespace

StoredLog readStoredTable(const RedisAddress& address, const std::string& code) {
  const std::unique_ptr<redisContext, ContextFree> context(redisConnectUnixWithTimeout(address.socketPath.c_str(), {5, 0}));
  // hiredis returns null only when it cannot allocate a context; a failed connection comes back as
  // a context with err set, so both are tested.
  if (!context || context->err) throw std::runtime_error("cannot reach Redis at " + address.socketPath);
  if (!address.password.empty()) command(context.get(), "AUTH %s", address.password);
  StoredLog log;
  const Reply table = command(context.get(), "GET %s", "tamrik:table:" + code);
  // A missing key answers nil, which leaves log.table empty instead of throwing.
  if (table->type == REDIS_REPLY_STRING) log.table = storedTableFromText(std::string_view(table->str, table->len));
  const Reply entries = command(context.get(), "LRANGE %s 0 -1", "tamrik:log:" + code);
  for (std::size_t i = 0; i < entries->elements; ++i) {
    const redisReply* entry = entries->element[i];
    log.entries.push_back(decisionEntryFromText(std::string_view(entry->str, entry->len)));
  }
  return log;
}

std::vector<int> misplacedEntries(const std::vector<DecisionEntry>& entries) {
  std::vector<int> misplaced;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Indexes 0, 2, 3 give positions 1 and 2: each entry is compared with its own position, not
    // with its neighbour.
    if (entries[i].index != static_cast<int>(i)) misplaced.push_back(static_cast<int>(i));
  }
  return misplaced;
}

TableRecord recordOf(const StoredLog& log) {
  TableRecord record = *log.table->match;
  record.rounds.clear();
  for (const DecisionEntry& entry : log.entries) {
    // Entries of rounds 0 and 2 alone give three rounds, with round 1 empty.
    if (entry.round >= static_cast<int>(record.rounds.size())) record.rounds.resize(static_cast<std::size_t>(entry.round) + 1);
    record.rounds[static_cast<std::size_t>(entry.round)].push_back(entry.decision);
  }
  return record;
}

}  // namespace tamrik::server::cluster::testing
