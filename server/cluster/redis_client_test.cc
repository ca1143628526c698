/*
 * Drives a client against a RedisServer that the tests stop, start, pause and resume, and checks
 * replies, order, reconnection, subscription, shutdown and login. What the client posts from its
 * threads runs only while a test pumps its ManualLoop, so pumpUntil and the helpers built on it,
 * awaited and answer, carry each test forward. Between pumps no reply or status reaches the test,
 * which lets it queue commands and register listeners first. Without a usable Redis the tests
 * skip.
 */
#include "server/cluster/redis_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "server/cluster/testing/redis_server.h"

namespace tamrik::server::cluster {

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to stay
// in RedisReply's own namespace, not the unnamed one below. Arrays recurse: one holding 1 and
// "two" prints as array(integer(1) string("two") ).
void PrintTo(const RedisReply& reply, std::ostream* out) {
  // Indexed by the value of Kind, so the names must keep the enum's order.
  constexpr const char* kKinds[] = {"nil", "integer", "string", "status", "error", "array"};
  *out << kKinds[static_cast<int>(reply.kind)] << "(";
  if (reply.kind == RedisReply::Kind::integer) *out << reply.integer;
  if (!reply.text.empty()) *out << '"' << reply.text << '"';
  for (const RedisReply& element : reply.elements) {
    PrintTo(element, out);
    *out << " ";
  }
  *out << ")";
}

namespace {

using namespace std::chrono_literals;
using testing::RedisServer;

RedisReply text(RedisReply::Kind kind, std::string text) {
  RedisReply reply;
  reply.kind = kind;
  reply.text = std::move(text);
  return reply;
}
RedisReply bulk(std::string value) { return text(RedisReply::Kind::string, std::move(value)); }
RedisReply status(std::string value) { return text(RedisReply::Kind::status, std::move(value)); }
RedisReply number(std::int64_t value) {
  RedisReply reply;
  reply.kind = RedisReply::Kind::integer;
  reply.integer = value;
  return reply;
}
RedisReply array(std::vector<RedisReply> elements) {
  RedisReply reply;
  reply.kind = RedisReply::Kind::array;
  reply.elements = std::move(elements);
  return reply;
}

// Runs what the client's threads post until `done`, for at most 10 s of real time.
bool pumpUntil(ManualLoop& loop, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The condition is tested before the clock, so one that already holds succeeds at once, even
  // past the deadline.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.waitForThreadPosts(50ms);
  }
  return true;
}

// Throws instead of asserting, since GoogleTest's ASSERT macros need a function that returns void.
// A task that failed rethrows its exception from result().
RedisReply awaited(ManualLoop& loop, Task<RedisReply>& task) {
  if (!pumpUntil(loop, [&] { return task.isReady(); })) throw std::runtime_error("no reply within 10 s");
  return task.result();
}
RedisReply answer(ManualLoop& loop, RedisClient& client, std::vector<std::string> command) {
  Task<RedisReply> task = client.command(std::move(command));
  return awaited(loop, task);
}

// The log lines written meanwhile, from any thread.
class CapturedLog {
 public:
  bool contains(const std::string& part) const {
    const std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  // Declared last so that the mutex and the lines exist before the first call and outlive the
  // sink, which other threads may be calling until it is destroyed.
  log::ScopedSink sink_{[this](log::Level, std::string_view line) {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }};
};

class RedisClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
    redis_.emplace();
  }

  // Optional because a skip in SetUp returns before a server is made; the test body does not run
  // then.
  std::optional<RedisServer> redis_;
  ManualLoop loop_;
};

TEST_F(RedisClientTest, AnswersEachKindOfReply) {
  struct Case {
    std::vector<std::string> command;
    RedisReply reply;
  };
  // The cases run in order on one database and build on each other: INCR of "k" is an error
  // because the first case stored "v" there. A missing string is nil, while a missing list is an
  // empty array.
  const std::vector<Case> cases = {
      {{"SET", "k", "v"}, status("OK")},
      {{"GET", "k"}, bulk("v")},
      {{"GET", "missing"}, RedisReply()},
      {{"INCR", "n"}, number(1)},
      {{"INCR", "k"}, text(RedisReply::Kind::error, "ERR value is not an integer or out of range")},
      {{"RPUSH", "list", "a", "b", "c"}, number(3)},
      {{"LRANGE", "list", "0", "-1"}, array({bulk("a"), bulk("b"), bulk("c")})},
      {{"LRANGE", "missing", "0", "-1"}, array({})},
      {{"EVAL", "return {1, 'two', {3}, redis.call('GET', KEYS[1])}", "1", "k"},
       array({number(1), bulk("two"), array({number(3)}), bulk("v")})},
      {{"EVAL", "return redis.status_reply('FINE')", "0"}, status("FINE")},
  };
  RedisClient client(loop_, redis_->address(), "kinds");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front() + " " + c.command[1]);
    EXPECT_EQ(answer(loop_, client, c.command), c.reply);
  }
}

// The parameters are taken by value so that they live in the coroutine's frame until the reply
// arrives. Answers are therefore noted in the order of completion.
Task<void> noteWhenAnswered(Task<RedisReply> reply, std::shared_ptr<std::vector<std::int64_t>> answers) {
  const RedisReply answered = co_await std::move(reply);
  answers->push_back(answered.integer);
}

TEST_F(RedisClientTest, PipelinedCommandsCompleteInTheOrderTheyWereSent) {
  constexpr int kCommands = 2000;
  RedisClient client(loop_, redis_->address(), "pipeline");
  auto answers = std::make_shared<std::vector<std::int64_t>>();
  std::vector<Task<void>> waits;
  // All 2000 are sent without pumping the loop. INCR returns the count after its own increment, so
  // the command sent first must answer 1 and the last 2000; a swap in sending or in completing
  // shows in the list.
  for (int i = 0; i < kCommands; ++i) waits.push_back(noteWhenAnswered(client.command({"INCR", "counter"}), answers));
  ASSERT_TRUE(pumpUntil(loop_, [&] { return answers->size() == kCommands; }));
  std::vector<std::int64_t> expected;
  for (int i = 1; i <= kCommands; ++i) expected.push_back(i);
  EXPECT_EQ(*answers, expected);
}

TEST_F(RedisClientTest, ArgumentsAndRepliesAreBinarySafe) {
  std::string value;
  // 8192 bytes are 32 rounds of all 256 byte values, including NUL, CR and LF.
  for (int i = 0; i < 8192; ++i) value += static_cast<char>(i % 256);
  // The explicit length keeps the NUL and what follows it; from the literal alone the string would
  // end at "k".
  const std::string key("k\0ey", 4);
  RedisClient client(loop_, redis_->address(), "binary");
  EXPECT_EQ(answer(loop_, client, {"SET", key, value}), status("OK"));
  EXPECT_EQ(answer(loop_, client, {"GET", key}), bulk(value));
  // Had the key been cut at its NUL, the value would be found here.
  EXPECT_EQ(answer(loop_, client, {"GET", "k"}), RedisReply());
}

TEST_F(RedisClientTest, ACommandSentWhileRedisIsDownCompletesOnceItIsBack) {
  RedisClient client(loop_, redis_->address(), "restart");
  std::vector<RedisStatus> statuses;
  // Registered before the loop is first pumped, so the first connected is heard too.
  const Subscription heard = client.onStatus([&](RedisStatus status) { statuses.push_back(status); });
  EXPECT_EQ(answer(loop_, client, {"SET", "before", "kept"}), status("OK"));

  redis_->stop();
  // This must come before the wait below: an idle command connection notices its loss only when a
  // command is sent.
  Task<RedisReply> waiting = client.command({"GET", "before"});
  ASSERT_TRUE(pumpUntil(loop_, [&] { return client.status() == RedisStatus::disconnected; }));
  EXPECT_FALSE(waiting.isReady());

  redis_->start();
  EXPECT_EQ(awaited(loop_, waiting), bulk("kept"));
  // Exactly three changes: attempts that fail while Redis is down do not report disconnected
  // again.
  EXPECT_EQ(statuses, (std::vector{RedisStatus::connected, RedisStatus::disconnected, RedisStatus::connected}));
}

TEST_F(RedisClientTest, AHungRedisCountsAsLostAndTheCommandCompletesOnceItAnswers) {
  const CapturedLog log;
  RedisClient client(loop_, redis_->address(), "hung");
  EXPECT_EQ(answer(loop_, client, {"SET", "k", "v"}), status("OK"));

  // A paused Redis leaves the connection open, so only the 2 s limit on replies can reveal the
  // loss, well within the 10 s of pumpUntil.
  redis_->pause();
  Task<RedisReply> waiting = client.command({"GET", "k"});
  ASSERT_TRUE(pumpUntil(loop_, [&] { return client.status() == RedisStatus::disconnected; }));
  EXPECT_FALSE(waiting.isReady());
  EXPECT_TRUE(log.contains("redis: connection lost: Redis did not answer within 2 s"));

  redis_->resume();
  EXPECT_EQ(awaited(loop_, waiting), bulk("v"));
  EXPECT_EQ(client.status(), RedisStatus::connected);
}

TEST_F(RedisClientTest, TheSubscriptionHearsItsChannelInOrderAlsoAfterARestart) {
  const std::string channel = "tamrik:to:test";
  std::vector<std::string> received;
  RedisClient client(loop_, redis_->address(), "subscriber", channel,
                     [&](std::string message) { received.push_back(std::move(message)); });
  std::vector<RedisStatus> statuses;
  const Subscription heard = client.onSubscriptionStatus([&](RedisStatus status) { statuses.push_back(status); });
  std::vector<std::string> expected;
  // Adds to what is expected, so the second comparison covers all 200 messages, those from before
  // the restart included.
  const auto publishSome = [&](const std::string& prefix) {
    for (int i = 0; i < 100; ++i) {
      expected.push_back(prefix + std::to_string(i));
      client.publish(channel, expected.back());
      // Left out of the expected messages: if the subscription delivered it, the comparison would
      // fail.
      if (i == 50) client.publish("tamrik:to:another", "not for this instance");
    }
  };

  // The subscription has a connection of its own, so its being up does not mean that a publish
  // gets through; the PING after it settles that.
  ASSERT_TRUE(pumpUntil(loop_, [&] { return client.subscriptionStatus() == RedisStatus::connected; }));
  EXPECT_EQ(answer(loop_, client, {"PING"}), status("PONG"));  // publishes are dropped until connected
  publishSome("before ");
  ASSERT_TRUE(pumpUntil(loop_, [&] { return received.size() == expected.size(); }));
  EXPECT_EQ(received, expected);

  redis_->stop();
  redis_->start();
  ASSERT_TRUE(pumpUntil(loop_, [&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector{RedisStatus::connected, RedisStatus::disconnected, RedisStatus::connected}));
  // The command connection may not have noticed the restart yet. The PING brings the loss to light
  // and is answered once the connection is back, so the publishes after it are not dropped.
  EXPECT_EQ(answer(loop_, client, {"PING"}), status("PONG"));
  publishSome("after ");
  ASSERT_TRUE(pumpUntil(loop_, [&] { return received.size() == expected.size(); }));
  EXPECT_EQ(received, expected);
}

TEST_F(RedisClientTest, DestroyingTheClientFailsItsWaitingCommandsWithStopSignal) {
  enum class Redis { blockingTheCommand, stopped, hung };
  for (const Redis state : {Redis::blockingTheCommand, Redis::stopped, Redis::hung}) {
    SCOPED_TRACE(static_cast<int>(state));
    if (state == Redis::stopped) redis_->stop();
    // The previous round left the server stopped, so it has to run again before it can be paused.
    if (state == Redis::hung) {
      redis_->start();
      redis_->pause();
    }
    auto client = std::make_unique<RedisClient>(loop_, redis_->address(), "destroyed");
    std::vector<Task<RedisReply>> waiting;
    // BLPOP with timeout 0 waits for a push that never comes, and holds up the GET behind it. With
    // Redis running, that keeps both commands unanswered when the client is destroyed.
    waiting.push_back(client->command({"BLPOP", "never", "0"}));
    waiting.push_back(client->command({"GET", "k"}));
    if (state == Redis::blockingTheCommand) {
      ASSERT_TRUE(pumpUntil(loop_, [&] { return client->status() == RedisStatus::connected; }));
    }
    client.reset();
    for (Task<RedisReply>& task : waiting) {
      // The loop is not pumped after the reset, so the tasks must have failed by the time the
      // destructor returns.
      ASSERT_TRUE(task.isReady());
      EXPECT_THROW(task.result(), StopSignal);
    }
  }
}

TEST(RedisClientAuthTest, LogsInWithPasswordOrUserAndReportsAWrongPasswordWithoutLoggingIt) {
  if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
  const CapturedLog log;
  RedisServer redis("s3cret-pass");
  ManualLoop loop;
  RedisClient admin(loop, redis.address(), "admin");
  EXPECT_EQ(answer(loop, admin, {"ACL", "SETUSER", "alice", "on", ">alice-pass", "~*", "&*", "+@all"}), status("OK"));

  RedisAddress alice = redis.address();
  alice.user = "alice";
  alice.password = "alice-pass";
  alice.database = 2;
  RedisClient aliceClient(loop, alice, "alice");
  EXPECT_EQ(answer(loop, aliceClient, {"SET", "where", "two"}), status("OK"));
  // Nil here shows that the other client's SET went to database 2 and not to the default one.
  EXPECT_EQ(answer(loop, admin, {"GET", "where"}), RedisReply());  // on database 0

  RedisAddress wrong = redis.address();
  wrong.password = "wr0ng-pass";
  RedisClient refused(loop, wrong, "refused");
  Task<RedisReply> waiting = refused.command({"PING"});
  // A refused login is treated like a lost connection: the command stays waiting instead of
  // failing.
  ASSERT_TRUE(pumpUntil(loop, [&] { return refused.status() == RedisStatus::disconnected; }));
  EXPECT_FALSE(waiting.isReady());
  EXPECT_TRUE(log.contains("authentication failed"));
  // Two of these are only the beginnings of passwords, so a shortened one is caught as well. The
  // user's is given whole because its first part is also a client name, which log lines may
  // contain.
  for (const std::string secret : {"s3cret", "alice-pass", "wr0ng"}) EXPECT_FALSE(log.contains(secret)) << secret;
}

}  // namespace
}  // namespace tamrik::server::cluster
