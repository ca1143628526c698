// Speed of the cluster store's writes against a redis-server of its own on a Unix socket: a decision
// appended (the script that checks its index), awaited one at a time as a match makes them and many
// pipelined as many tables do; a table saved; and what sending a script's text with every EVAL costs
// beside EVALSHA, for a script of the append script's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/manual_loop.h"
#include "bench/shared_redis.h"
#include "server/cluster/cluster_store.h"
#include "server/cluster/store_scripts.h"
#include "server/cluster/testing/loop_pump.h"

namespace tamrik::server::cluster {
namespace {

using namespace std::chrono_literals;
using testing::pumpUntil;
using testing::RedisServer;

// A store of its own, owning a fresh table.
struct Owner {
  explicit Owner(ManualLoop& loop) : redis(loop, sharedRedis()->address(), "bench"), store(redis, newInstanceId()) {}

  bool open(ManualLoop& loop, StoredTable& table) {
    Task<std::optional<std::string>> reserved = store.reserveCode();
    if (!pumpUntil(loop, [&] { return reserved.isReady(); })) return false;
    table.code = reserved.result().value_or("");
    Task<WriteOutcome> saved = store.save(table);
    return pumpUntil(loop, [&] { return saved.isReady(); }) && saved.result() == WriteOutcome::stored;
  }

  RedisClient redis;
  ClusterStore store;
};

StoredTable benchTable() {
  StoredTable table;
  table.settings.kind = TableKind::quickMatch;
  table.state = TableState::playing;
  for (int seat = 0; seat < 3; ++seat) {
    table.seats[seat] = {true, false, "Player " + std::to_string(seat), std::string(64, 'a')};
  }
  table.grants = {{std::string(64, 'a'), 0, true}, {std::string(64, 'b'), 1, true}, {std::string(64, 'c'), 2, true}};
  TableRecord match;
  match.seed = 123456789;
  match.salt = std::string(32, 'f');
  for (int seat = 0; seat < 3; ++seat) match.seats[seat] = {"Player " + std::to_string(seat), true, {}};
  table.match = match;
  return table;
}

void BM_AppendAwaitedOneByOne(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  ManualLoop loop;
  Owner owner(loop);
  StoredTable table = benchTable();
  if (!owner.open(loop, table)) return state.SkipWithError("Redis did not answer");
  int index = 0;
  for (auto _ : state) {
    Task<WriteOutcome> appended = owner.store.append(table.code, index++, 0, {PlayDecision{cardOf(7)}, false});
    if (!pumpUntil(loop, [&] { return appended.isReady(); }) || appended.result() != WriteOutcome::stored) {
      return state.SkipWithError("an append was not stored");
    }
  }
}
BENCHMARK(BM_AppendAwaitedOneByOne)->UseRealTime();

// `range(0)` decisions of as many tables, all under way at once.
void BM_AppendPipelined(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  ManualLoop loop;
  Owner owner(loop);
  std::vector<StoredTable> tables(static_cast<std::size_t>(state.range(0)), benchTable());
  for (StoredTable& table : tables) {
    if (!owner.open(loop, table)) return state.SkipWithError("Redis did not answer");
  }
  int index = 0;
  for (auto _ : state) {
    std::vector<Task<WriteOutcome>> appended;
    appended.reserve(tables.size());
    for (const StoredTable& table : tables) {
      appended.push_back(owner.store.append(table.code, index, 0, {PlayDecision{cardOf(7)}, false}));
    }
    if (!pumpUntil(loop, [&] { return appended.back().isReady(); })) return state.SkipWithError("Redis did not answer");
    ++index;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendPipelined)->Arg(64)->Arg(1024)->UseRealTime();

void BM_SaveAwaited(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  ManualLoop loop;
  Owner owner(loop);
  StoredTable table = benchTable();
  if (!owner.open(loop, table)) return state.SkipWithError("Redis did not answer");
  for (auto _ : state) {
    Task<WriteOutcome> saved = owner.store.save(table);
    if (!pumpUntil(loop, [&] { return saved.isReady(); })) return state.SkipWithError("Redis did not answer");
  }
}
BENCHMARK(BM_SaveAwaited)->UseRealTime();

// The store's append script (about 400 bytes of text), by EVAL with its text each time (evalsha 0) or
// by EVALSHA once loaded (1); `pipelined` commands under way at once. The first call appends; every later one
// finds its entry there already, as a repeated append does: the same work each time.
void BM_ScriptTextOrDigest(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  const std::string script(scripts::kAppend);
  ManualLoop loop;
  RedisClient client(loop, sharedRedis()->address(), "bench");
  Task<RedisReply> loaded = client.command({"SCRIPT", "LOAD", script});
  Task<RedisReply> owned = client.command({"SET", "bench:dir", "me"});
  if (!pumpUntil(loop, [&] { return loaded.isReady() && owned.isReady(); })) return state.SkipWithError("no answer");
  const std::string digest = loaded.result().text;
  const bool byDigest = state.range(0) == 1;
  const auto count = static_cast<std::size_t>(state.range(1));
  const std::string entry = R"({"i":0,"r":0,"c":false,"d":{"t":"p","card":7}})";
  for (auto _ : state) {
    std::vector<Task<RedisReply>> replies;
    replies.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      replies.push_back(client.command({byDigest ? "EVALSHA" : "EVAL", byDigest ? digest : script, "2", "bench:dir",
                                        "bench:log", "me", "0", entry}));
    }
    if (!pumpUntil(loop, [&] { return replies.back().isReady(); })) return state.SkipWithError("no answer");
    if (replies.back().result().isError()) return state.SkipWithError(replies.back().result().text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_ScriptTextOrDigest)->ArgsProduct({{0, 1}, {1, 256}})->ArgNames({"evalsha", "pipelined"})->UseRealTime();

}  // namespace
}  // namespace tamrik::server::cluster
