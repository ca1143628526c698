// The clients of a load run, on one io_context served by a few threads: idle connections that only
// hold their WebSocket open, and tables of three clients that open a room, join it, deal and play
// legal random moves until the run stops. Every connection goes to one loopback endpoint; to an IPv4
// one, each connection comes from an address of its own in 127.0.0.0/8, as players come from theirs,
// so that a server's limit of connections per address applies as it would to them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/loadtest/load_options.h"
#include "tools/loadtest/load_report.h"

namespace tamrik::loadtest {

class LoadRun {
 public:
  // `address` must name a loopback host (parseServerAddress has checked it), and so must
  // `guestAddress`, where the tables' guests connect when it is given. `seed` draws the moves and
  // think times.
  LoadRun(const ServerAddress& address, Pace pace, int threads, std::uint64_t seed,
          const std::optional<ServerAddress>& guestAddress = {});
  ~LoadRun();
  LoadRun(const LoadRun&) = delete;
  LoadRun& operator=(const LoadRun&) = delete;

  // Opens `count` idle connections, at most a few hundred upgrades at a time, and returns once each
  // is up or has failed, or after `limit`.
  void openIdle(int count, std::chrono::milliseconds limit);
  // Opens `tables` tables of three clients; they play until stop().
  void startTables(int tables);
  // Connections whose upgrade completed and that are still open.
  int connectionsHeld() const;
  // Ends the play: no new answer or match, every connection closed; returns once all are closed or
  // after `drain`. Idempotent.
  void stop(std::chrono::milliseconds drain);
  // REQUIRES: stop() was called.
  ClientFigures figures() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The source address of the `index`-th IPv4 connection: 127.0.0.1, 127.0.0.2, ... 127.0.0.254,
// 127.0.1.1, ..., never an address ending in 0 or 255; it repeats after some 16.6 million.
std::string sourceAddress(int index);

// The status of GET `target` from the server, or 0 when no response came within `limit`.
int httpStatus(const ServerAddress& address, const std::string& target, std::chrono::milliseconds limit);

}  // namespace tamrik::loadtest
