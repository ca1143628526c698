// The command line of tamrik-loadtest, read into one value. The generator talks to a server on this
// machine only: a host other than a loopback name or address is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamrik::loadtest {

// human: every answer after a think time of 0.5 to 2 s; flat: every answer at once.
enum class Pace : std::uint8_t { human, flat };

struct ServerAddress {
  std::string host;  // "127.0.0.1", "::1" or "localhost"
  std::uint16_t port = 0;
  friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

struct LoadOptions {
  int tables = 0;
  int durationSeconds = 0;
  std::optional<ServerAddress> server;  // exactly one of server and spawnPath is set
  // With server: where the tables' two guests connect (another instance of a cluster than the host's,
  // so that their frames are relayed); absent: the server.
  std::optional<ServerAddress> guestServer;
  std::optional<std::string> spawnPath;
  std::optional<int> serverPid;  // with server: whose memory to read
  int pinCores = 0;              // with spawnPath: run the server on cores 0 .. pinCores-1; 0 unpinned
  std::optional<std::string> serverLog;  // with spawnPath: the server's output goes here, else nowhere
  std::vector<std::string> serverArgs;    // with spawnPath: the words after "--", passed on to the server
  Pace pace = Pace::human;
  int idleConnections = 0;
  bool json = false;
  friend bool operator==(const LoadOptions&, const LoadOptions&) = default;
};

// Reads the arguments after the program name; the words after a "--" are the spawned server's. Fails with cli::UsageError (exit status 2) on anything
// but a complete, consistent command line.
LoadOptions parseLoadOptions(const std::vector<std::string>& args);

// "HOST:PORT" or "[::1]:PORT", refused unless HOST is 127.0.0.1, ::1 or localhost and PORT is 1-65535.
ServerAddress parseServerAddress(const std::string& text);

}  // namespace tamrik::loadtest
