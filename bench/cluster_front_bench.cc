// What the relay between the instances of a cluster adds to an answer: two instances, each on a loop
// and thread of its own, share a redis-server on a Unix socket; a table is opened on the first. A
// client of the first (local) and a client of the second (its frames relayed to the first over Redis
// pub/sub and the answers relayed back) each ask for the table again, one frame at a time, and wait
// for the lobby's answer. The median and 99th percentile of the round trips are reported as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/manual_loop.h"
#include "online/protocol/codec.h"
#include "server/cluster/cluster_front.h"
#include "server/cluster/testing/redis_server.h"
#include "server/lobby/lobby.h"
#include "server/lobby/match_at_table.h"

namespace tamrik::server::cluster {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::RedisServer;

// A client connection that a waiting thread can read.
class WaitingLink final : public ClientLink {
 public:
  explicit WaitingLink(ConnectionId id) : id_(id) {}
  ConnectionId id() const override { return id_; }
  const std::string& address() const override { return address_; }
  void send(std::string frame) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
    arrived_.notify_all();
  }
  void close(CloseReason) override {}

  // The next frame, or none within 5 s.
  std::optional<std::string> next() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, 5s, [&] { return !frames_.empty(); })) return std::nullopt;
    std::string frame = std::move(frames_.front());
    frames_.erase(frames_.begin());
    return frame;
  }

 private:
  const ConnectionId id_;
  const std::string address_ = "127.0.0.1";
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> frames_;
};

// One instance, run by a thread of its own whose loop clock follows real time.
class Instance {
 public:
  explicit Instance(const RedisAddress& address)
      : id_(newInstanceId()),
        redis_(loop_, address, "bench-" + id_, ClusterStore::channelOf(id_),
               [this](std::string message) {
                 if (front_) front_->relayed(std::move(message));
               }),
        store_(redis_, id_),
        tables_(loop_, store_, [](const std::string&) {}),
        lobby_(loop_, metrics_, tableMatchLauncher(loop_, {}), LobbyLimits{}, LobbyStorage{&tables_, {}}),
        front_(std::make_unique<ClusterFront>(loop_, lobby_, store_, tables_, redis_)),
        thread_([this] { run(); }) {}

  ~Instance() {
    stop_ = true;
    thread_.join();
    front_.reset();
  }

  ClusterFront& front() { return *front_; }

 private:
  void run() {
    const Clock::time_point started = Clock::now();
    while (!stop_) {
      loop_.waitForThreadPosts(5ms);
      const auto real = std::chrono::duration_cast<Duration>(Clock::now() - started);
      if (real > loop_.now()) loop_.advance(real - loop_.now());
    }
  }

  ManualLoop loop_;
  Metrics metrics_;
  const std::string id_;
  RedisClient redis_;
  ClusterStore store_;
  ClusterTableStore tables_;
  Lobby lobby_;
  std::unique_ptr<ClusterFront> front_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// The answer to one frame of `link`, sent through `front`; false when none came.
bool roundTrip(ClusterFront& front, WaitingLink& link, const online::ClientMessage& message) {
  front.received(link.id(), online::encodeClientMessage(message));
  return link.next().has_value();
}

// range(0) = 0: the client is on the table's instance; 1: on the other one, relayed.
void BM_AnswerToAFrame(benchmark::State& state) {
  if (!RedisServer::available()) return state.SkipWithError(RedisServer::kMissing);
  RedisServer redis;
  Instance owner(redis.address());
  Instance other(redis.address());
  auto host = std::make_shared<WaitingLink>(1);
  owner.front().opened(host);
  owner.front().received(host->id(), online::encodeClientMessage(online::CreateRoom{"Ann", 1, {}}));
  std::optional<std::string> code;
  while (!code) {
    const std::optional<std::string> frame = host->next();
    if (!frame) return state.SkipWithError("the table did not open");
    const online::ServerMessage message = online::decodeServerMessage(*frame);
    if (const auto* room = std::get_if<online::RoomState>(&message)) code = room->code;
  }
  Instance& at = state.range(0) == 0 ? owner : other;
  auto client = std::make_shared<WaitingLink>(2);
  at.front().opened(client);
  const online::JoinRoom join{*code, "Bob"};
  // Seated (a token and the table), and everyone hears of it: then every repeat is answered with the
  // table alone.
  if (!roundTrip(at.front(), *client, join) || !client->next()) return state.SkipWithError("Bob was not seated");

  std::vector<double> micros;
  for (auto _ : state) {
    const Clock::time_point sent = Clock::now();
    if (!roundTrip(at.front(), *client, join)) return state.SkipWithError("no answer");
    const std::chrono::duration<double> took = Clock::now() - sent;
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  const auto percentile = [&](double share) { return micros[static_cast<std::size_t>(share * (micros.size() - 1))]; };
  state.counters["p50_us"] = percentile(0.5);
  state.counters["p99_us"] = percentile(0.99);
}
BENCHMARK(BM_AnswerToAFrame)->ArgName("relayed")->Arg(0)->Arg(1)->UseManualTime()->Iterations(5000);

}  // namespace
}  // namespace tamrik::server::cluster
