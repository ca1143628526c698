// What a load run measured, and its two printed forms: a table for a reader and JSON for a script.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/json.h"
#include "tools/loadtest/latency_stats.h"

namespace tamrik::loadtest {

// The server's resident memory, in KiB, at three moments of the run.
struct ServerMemory {
  std::int64_t beforeConnections = 0;
  std::int64_t idle = 0;     // once the idle connections are up, before any table plays
  std::int64_t playing = 0;  // the highest reading while the tables play
  int idleConnections = 0;     // connections held at the idle reading
  int playingConnections = 0;  // connections held at the playing reading
};

// What the clients saw, read when the run has stopped.
struct ClientFigures {
  int peakConnections = 0;
  std::int64_t framesIn = 0;  // counted from startTables to stop
  std::int64_t framesOut = 0;
  int matchesFinished = 0;
  LatencySummary latencyMs;
  // The tables' guests' answers alone, when they connected elsewhere than the host (--guest-server).
  std::optional<LatencySummary> guestLatencyMs;
  std::map<std::string, int> errorFrames;
  int connectionFailures = 0;
  int unexpectedCloses = 0;
  int badFrames = 0;
  int unanswerableRequests = 0;
};

struct LoadReport {
  int tables = 0;
  double playSeconds = 0;  // how long the tables played
  int connectionsAtEnd = 0;  // held when the play time ended
  ClientFigures clients;
  std::optional<ServerMemory> memory;  // absent when no server process was known
  std::string serverExit;  // spawned server: how it stopped; empty otherwise
  bool serverExitClean = true;

  bool anyError() const;
};

// Bytes per connection from two readings in KiB; 0 without connections.
double perConnectionBytes(std::int64_t kib, std::int64_t baseKib, int connections);

std::string formatTable(const LoadReport& report);
Json reportJson(const LoadReport& report);

}  // namespace tamrik::loadtest
