// ClusterFront: the game side of one instance of a cluster. Any instance accepts any connection; the
// front sends each connection's frames to the lobby of the instance that owns its table: its own
// lobby, or another instance's through Redis pub/sub (relayed there, the connection is one of that
// lobby's clients, and the owner's frames come back the same way). It keeps this instance's lease,
// claims the tables of instances whose lease expired and hands them to its lobby, and closes the
// relayed connections of an instance that is gone, so that their clients rejoin where the table is now.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/event_loop.h"
#include "server/client_link.h"
#include "server/cluster/cluster_store.h"
#include "server/cluster/cluster_table_store.h"
#include "server/cluster/redis_client.h"
#include "server/lobby/lobby.h"

namespace tamrik::server::cluster {

struct LeaseTimes {
  std::chrono::milliseconds renewEvery{1000};
  std::chrono::milliseconds lease{2500};       // an instance is gone this long after its last renewal
  std::chrono::milliseconds checkEvery{250};   // how often the leases of the others are looked at
  // After Redis comes back, this long before claiming anything: the others renew first.
  std::chrono::milliseconds settleAfterReconnect{3000};
};

class ClusterFront final : public ConnectionHandler {
 public:
  // All on `loop`; every reference outlives the front. `redis` delivers the messages of this
  // instance's channel to relayed().
  ClusterFront(EventLoop& loop, Lobby& lobby, ClusterStore& store, ClusterTableStore& tables, RedisClient& redis,
               LeaseTimes times = {});
  ~ClusterFront() override;

  // ConnectionHandler: callable from any thread; the work is posted to the loop.
  void opened(std::shared_ptr<ClientLink> link) override;
  void received(ConnectionId id, std::string frame) override;
  void closed(ConnectionId id) override;

  // On the loop: one message of this instance's relay channel.
  void relayed(std::string message);
  // On the loop: stops renewing and claiming; the lobby's shutdown closes the connections.
  void shutdown();

 private:
  class Core;
  std::shared_ptr<Core> core_;
  LoopPoster poster_;
};

}  // namespace tamrik::server::cluster
