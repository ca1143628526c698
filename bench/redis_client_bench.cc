// Speed of the cluster's Redis client against a redis-server of its own on a Unix socket: one command
// awaited at a time, many pipelined, and a message from one instance's client to another's channel
// (the relay's hop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/manual_loop.h"
#include "bench/shared_redis.h"
#include "server/cluster/redis_client.h"
#include "server/cluster/testing/loop_pump.h"

namespace tamrik::server::cluster {
namespace {

using namespace std::chrono_literals;
using testing::pumpUntil;
using testing::RedisServer;

// Only one command is ever in flight: the next GET is issued after the previous reply is ready, so
// the figure is latency, not throughput.
void BM_CommandRoundTrip(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  ManualLoop loop;
  RedisClient client(loop, sharedRedis()->address(), "bench");
  for (auto _ : state) {
    Task<RedisReply> reply = client.command({"GET", "bench:key"});
    if (!pumpUntil(loop, [&] { return reply.isReady(); })) return state.SkipWithError("Redis did not answer");
    benchmark::DoNotOptimize(reply.result());
  }
}
// Wall-clock time is used because the server works in another process, and this thread's CPU time
// would leave out the wait for it.
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

void BM_PipelinedCommands(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  ManualLoop loop;
  RedisClient client(loop, sharedRedis()->address(), "bench");
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // The tasks live in the vector until the batch is answered, and building and freeing them is
    // part of the measured time.
    std::vector<Task<RedisReply>> replies;
    replies.reserve(count);
    for (std::size_t i = 0; i < count; ++i) replies.push_back(client.command({"INCR", "bench:counter"}));
    // Waiting for the last reply stands for the whole batch because Redis answers the commands of
    // one connection in the order they were sent.
    if (!pumpUntil(loop, [&] { return replies.back().isReady(); })) return state.SkipWithError("Redis did not answer");
  }
  // Counts commands rather than batches: 10 iterations at 256 give 2560 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PipelinedCommands)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

// `range(0)` messages of 200 bytes (a frame's size) published, then all of them heard.
void BM_PublishToAnotherClient(benchmark::State& state) {
  if (sharedRedis() == nullptr) return state.SkipWithError(RedisServer::kMissing);
  ManualLoop loop;
  // Declared before the receiver, whose callback holds a reference to it, so it is destroyed after
  // the receiver.
  std::size_t heard = 0;
  RedisClient receiver(loop, sharedRedis()->address(), "bench-receiver", "tamrik:to:bench",
                       [&](const std::string&) { ++heard; });
  RedisClient sender(loop, sharedRedis()->address(), "bench-sender");
  Task<RedisReply> ready = sender.command({"PING"});
  // Redis does not keep published messages for later subscribers, so the subscription must be up
  // before the first publish, or the count below would never be reached.
  if (!pumpUntil(loop, [&] { return ready.isReady() && receiver.subscriptionStatus() == RedisStatus::connected; })) {
    return state.SkipWithError("Redis did not answer");
  }
  const std::string message(200, 'f');
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // Restarting from zero is sound because the previous iteration ended only once all its
    // messages were heard.
    heard = 0;
    for (std::size_t i = 0; i < count; ++i) sender.publish("tamrik:to:bench", message);
    if (!pumpUntil(loop, [&] { return heard == count; })) return state.SkipWithError("a message was lost");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PublishToAnotherClient)->Arg(1)->Arg(256)->UseRealTime();

}  // namespace
}  // namespace tamrik::server::cluster
