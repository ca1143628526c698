// Lobby: the game side of the server. It receives what happens on the connections (on the network's
// threads, handed to the game loop), reads each client frame, and runs the tables: opening them by code
// or quick match, seating, rejoining, starting and leaving, and the match at each table.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "base/event_loop.h"
#include "server/client_link.h"
#include "server/lobby/match_at_table.h"
#include "server/lobby/stored_table.h"
#include "server/lobby/table_store.h"
#include "server/metrics.h"

namespace tamrik::server {

struct LobbyLimits {
  std::size_t maxTables = 10000;
  // A connection that sends this many unreadable frames in a row, or within a minute, is closed.
  int badFramesInARow = 10;
  int badFramesPerMinute = 20;
  Duration keepFinished = std::chrono::minutes(10);    // a finished table waits this long for rejoins
  Duration keepUnattended = std::chrono::minutes(30);  // a table with no client for this long is removed
  Duration sweepEvery = std::chrono::minutes(1);
};

// Cluster mode: the store the lobby keeps its tables in, and how it rebuilds the match of a table it
// takes on from another server. The standalone server has neither.
struct LobbyStorage {
  TableStore* store = nullptr;  // outlives the lobby
  MatchRebuilder rebuild;
};

class Lobby final : public ConnectionHandler {
 public:
  // Everything runs on `loop`; `metrics` and `launch` must outlive the lobby.
  Lobby(EventLoop& loop, Metrics& metrics, MatchLauncher launch, LobbyLimits limits = {},
        LobbyStorage storage = {});
  ~Lobby() override;
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // ConnectionHandler: callable from any thread; the work is posted to the loop.
  void opened(std::shared_ptr<ClientLink> link) override;
  void received(ConnectionId id, std::string frame) override;
  void closed(ConnectionId id) override;

  // On the loop: closes every connection as going away and stops sweeping.
  void shutdown();

  // On the loop, cluster mode: takes `table` on from the store (claimed after its server was gone).
  // Its players' seats wait for their rejoins; a match in play is rebuilt from its record and goes on
  // from where the record ends. False, logged, when the record does not replay.
  bool adopt(StoredTable table);
  // On the loop, cluster mode: another server owns `code` now. The table is dropped here without a
  // word to the store, and the connections seated at it are closed (going away) so that their
  // clients rejoin it where it is now.
  void tableLost(const std::string& code);
  // On the loop: whether `code` is one of this lobby's tables.
  bool hasTable(const std::string& code) const;

 private:
  class Core;
  std::shared_ptr<Core> core_;
  LoopPoster poster_;
};

}  // namespace tamrik::server
