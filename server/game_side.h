// The game side of tamrik-server: the ConnectionHandler that answers the clients' frames. Its calls
// come on the network's I/O threads; it runs the game on `loop`, the server's game thread, and is
// destroyed on that thread once the loop has stopped.
#pragma once

#include <memory>

#include "base/event_loop.h"
#include "server/client_link.h"
#include "server/metrics.h"
#include "server/server_options.h"

namespace tamrik::server {

std::unique_ptr<ConnectionHandler> makeGameSide(const ServerOptions& options, EventLoop& loop, Metrics& metrics);

}  // namespace tamrik::server
