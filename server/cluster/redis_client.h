// RedisClient: the server's connection to the Redis that the instances of a cluster share. hiredis
// runs on threads of the client's own (one for commands, one for the subscription); replies, messages
// and changes of status are posted to the game loop, where everything of the cluster runs. While Redis
// is unreachable the client reconnects by itself (after 100 ms, doubling up to 1 s).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_loop.h"
#include "base/listeners.h"
#include "base/task.h"

namespace tamrik::server::cluster {

// Where Redis is, read from --redis: redis://[[user]:password@]host[:port][/db] (port 6379, db 0 by
// default; a literal IPv6 host in brackets) or unix:///path/to/socket[?db=N]. The password is a
// secret: it is sent to Redis (AUTH) and never logged nor shown.
struct RedisAddress {
  std::string host;  // empty for a Unix socket
  std::uint16_t port = 6379;
  std::string socketPath;  // set for a Unix socket
  std::string user;        // empty: the default user
  std::string password;    // empty: no AUTH
  int database = 0;

  // The address for a log line: the URL without its user and password.
  std::string forLog() const;
  friend bool operator==(const RedisAddress&, const RedisAddress&) = default;
};

// Throws ArgumentError("--redis", why) for a URL it cannot use.
RedisAddress parseRedisUrl(std::string_view url);

// One reply, as Redis sent it.
struct RedisReply {
  enum class Kind : std::uint8_t { nil, integer, string, status, error, array };
  Kind kind = Kind::nil;
  std::int64_t integer = 0;
  std::string text;  // string, status and error replies
  std::vector<RedisReply> elements;

  bool isError() const { return kind == Kind::error; }
  bool isNil() const { return kind == Kind::nil; }
  friend bool operator==(const RedisReply&, const RedisReply&) = default;
};

// The connection's state, as listeners hear it.
enum class RedisStatus : std::uint8_t { connecting, connected, disconnected };

class RedisClient {
 public:
  // Starts connecting at once. `name` names the client in log lines (and in Redis's CLIENT LIST).
  // `subscribeTo`, when set, is a channel whose messages are handed to `onMessage` on the loop, in
  // order, over a second connection that resubscribes after every reconnection.
  RedisClient(EventLoop& loop, RedisAddress address, std::string name, std::optional<std::string> subscribeTo = {},
              std::function<void(std::string message)> onMessage = {});
  // Stops both threads; commands still waiting fail with StopSignal.
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // Sends one command (each argument binary-safe) behind every command sent before it, pipelined on
  // one connection, and completes on the loop with its reply (an error reply is a reply, not an
  // exception). A command is sent at least once: one sent when the connection dropped is sent again,
  // in order, once it is back, so it must be safe to repeat; while Redis is unreachable it waits. A
  // reply that takes longer than 2 s counts as a lost connection, so no blocking commands (BLPOP...).
  Task<RedisReply> command(std::vector<std::string> arguments);
  // PUBLISH without waiting: at most once, dropped while the connection is down.
  void publish(std::string channel, std::string message);

  // The command connection's state, and the subscription's (connected once it is subscribed; always
  // disconnected without `subscribeTo`). The subscription drops messages published while it was down:
  // a listener of its status hears that. An idle command connection that Redis closed is noticed at
  // the next command. The client outlives the Subscriptions it hands out.
  RedisStatus status() const;
  RedisStatus subscriptionStatus() const;
  Subscription onStatus(std::function<void(RedisStatus)> listener);
  Subscription onSubscriptionStatus(std::function<void(RedisStatus)> listener);

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tamrik::server::cluster
