// RedisServer: a redis-server of a test's own, run as a child process in a fresh temporary folder and
// listening on a Unix socket there only (no TCP port, so tests never clash). Its data is kept in an
// append-only file, so that stop() then start() brings back what was written (a Redis restart); kill()
// is the SIGKILL of a crash. The destructor stops it and removes the folder. Not thread-safe.
//
// Tests skip when the program is missing:
//   if (!RedisServer::available()) GTEST_SKIP() << RedisServer::kMissing;
#pragma once

#include <sys/types.h>

#include <string>

#include "server/cluster/redis_client.h"

namespace tamrik::server::cluster::testing {

class RedisServer {
 public:
  static constexpr const char* kMissing = "redis-server is not installed (scripts/setup installs it)";

  // Whether redis-server is on PATH.
  static bool available();

  // Starts the server and waits (at most 5 s) until it answers; throws std::runtime_error when it does
  // not, with the end of its log. A `password` sets requirepass.
  explicit RedisServer(std::string password = {});
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // The socket, with the password when one is set.
  RedisAddress address() const;
  // "unix://<folder>/redis.sock" (no password: pass that with address()).
  std::string url() const;
  const std::string& folder() const { return folder_; }
  bool running() const { return pid_ > 0; }

  // Starts it again on the same folder and socket, after stop() or kill(); waits as the constructor.
  void start();
  // SIGTERM and waits for the end (SIGKILL after 5 s): Redis writes its append-only file first.
  void stop();
  // SIGKILL and waits for the end.
  void kill();
  // SIGSTOP: Redis hangs, its connections stay open and unanswered; SIGCONT goes on.
  void pause();
  void resume();

 private:
  void waitUntilAnswering();
  void reap(int signal);

  const std::string password_;
  std::string folder_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace tamrik::server::cluster::testing
