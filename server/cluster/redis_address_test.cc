/*
 * Runs parseRedisUrl over two tables of URLs, with no server needed. Accepted URLs are compared
 * with addresses built by the small helpers and with their log form; refused ones must throw an
 * ArgumentError that names the option and keeps the password out of its text.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "server/cluster/redis_client.h"

namespace tamrik::server::cluster {
namespace {

// The defaults are what a URL without port or database must give, so a row names only what its URL
// sets.
RedisAddress tcp(std::string host, std::uint16_t port = 6379, int database = 0) {
  RedisAddress address;
  address.host = std::move(host);
  address.port = port;
  address.database = database;
  return address;
}
RedisAddress unixSocket(std::string path, int database = 0) {
  RedisAddress address;
  address.socketPath = std::move(path);
  address.database = database;
  return address;
}
RedisAddress withSecret(RedisAddress address, std::string user, std::string password) {
  address.user = std::move(user);
  address.password = std::move(password);
  return address;
}

struct UrlCase {
  std::string url;
  RedisAddress address;
  std::string forLog;
};

TEST(RedisUrl, ReadsEachFormAndLogsItWithoutUserOrPassword) {
  // The rows with a user or password expect a log form without either. "us@r:a@b@host" pins the
  // split at the last '@', and "p%40ss%3Aword" the decoding of both separators.
  const std::vector<UrlCase> cases = {
      {"redis://localhost", tcp("localhost"), "redis://localhost:6379"},
      {"redis://10.0.0.7:6380/3", tcp("10.0.0.7", 6380, 3), "redis://10.0.0.7:6380/3"},
      {"redis://redis.example.org/", tcp("redis.example.org"), "redis://redis.example.org:6379"},
      {"redis://:secret@host", withSecret(tcp("host"), "", "secret"), "redis://host:6379"},
      {"redis://user:secret@[::1]:6380/2", withSecret(tcp("::1", 6380, 2), "user", "secret"), "redis://[::1]:6380/2"},
      {"redis://:p%40ss%3Aword@host", withSecret(tcp("host"), "", "p@ss:word"), "redis://host:6379"},
      {"redis://us@r:a@b@host", withSecret(tcp("host"), "us@r", "a@b"), "redis://host:6379"},
      {"unix:///run/redis/redis.sock", unixSocket("/run/redis/redis.sock"), "unix:///run/redis/redis.sock"},
      {"unix:///tmp/r.sock?db=3", unixSocket("/tmp/r.sock", 3), "unix:///tmp/r.sock?db=3"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    const RedisAddress address = parseRedisUrl(c.url);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(address.forLog(), c.forLog);
  }
}

TEST(RedisUrl, RefusesWhatItCannotUseWithoutRepeatingThePassword) {
  // Several rows sit just past a limit: port 0 and 65536, and a bare "/" as socket path. "%-1" and
  // "host:-1" hold a sign that a number parser could accept, and "[host]" has letters that are not
  // hex digits.
  const std::vector<std::string> refused = {
      "",
      "localhost:6379",
      "http://host",
      "rediss://host",
      "redis://",
      "redis://:secret@",
      "redis://:6379",
      "redis://host:",
      "redis://host:0",
      "redis://host:65536",
      "redis://host:12x",
      "redis://host:-1",
      "redis://host/x",
      "redis://host/-1",
      "redis://host/1/2",
      "redis://host/99999999999",
      "redis://host?db=1",
      "redis://::1:6379",
      "redis://[::1",
      "redis://[::1]x",
      "redis://[host]:1",
      "redis://ho st",
      "redis://secret@host",
      "redis://user:@host",
      "redis://:secret%4@host",
      "redis://:secret%zz@host",
      "redis://:secret%-1@host",
      "unix://",
      "unix://relative.sock",
      "unix:///",
      "unix:///tmp/r.sock?database=1",
      "unix:///tmp/r.sock?db=",
      "unix:///tmp/r.sock?db=x",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    try {
      parseRedisUrl(url);
      // Reached only when nothing was thrown. It does not end the test, so the remaining URLs are
      // still tried.
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.argument(), "--redis");
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tamrik::server::cluster
