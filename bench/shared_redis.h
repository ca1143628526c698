// The Redis the cluster's benchmarks run against: one server for the whole run, started on first use;
// none when redis-server is not installed.
#pragma once

#include <memory>

#include "server/cluster/testing/redis_server.h"

namespace tamrik::server::cluster {

inline testing::RedisServer* sharedRedis() {
  static const std::unique_ptr<testing::RedisServer> server =
      testing::RedisServer::available() ? std::make_unique<testing::RedisServer>() : nullptr;
  return server.get();
}

}  // namespace tamrik::server::cluster
