// The seam between the server's network side and its game side. The network side owns the connections
// and reports what happens on them to a ConnectionHandler; the game side holds each connection as a
// ClientLink, through which it sends frames and closes. Either side may call from any thread: the
// network side calls the handler on its I/O threads, and the game side's implementation hands the work
// to its own loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tamrik::server {

using ConnectionId = std::uint64_t;

// Why the game side closes a connection; the close frame's code follows from it.
enum class CloseReason : std::uint8_t {
  policy,     // kept sending bad frames or flooded: 1008 policy violation
  goingAway,  // the server is stopping: 1001 going away
};

// One client connection as the game side holds it. Thread-safe. Once the connection is closed, sends
// and closes are dropped; the link itself stays safe to hold.
class ClientLink {
 public:
  virtual ~ClientLink() = default;
  virtual ConnectionId id() const = 0;
  // The peer's IP address as text, for the log.
  virtual const std::string& address() const = 0;
  // Queues one text frame behind the frames sent before it.
  virtual void send(std::string frame) = 0;
  // Sends the frames already queued, then a close frame, and ends the connection.
  virtual void close(CloseReason reason) = 0;
};

// What the network side reports about its connections, in order per connection: opened, any number of
// received, then closed exactly once (also when the game side closed it).
class ConnectionHandler {
 public:
  virtual ~ConnectionHandler() = default;
  virtual void opened(std::shared_ptr<ClientLink> link) = 0;
  // One complete text frame, as received (its length is not yet checked).
  virtual void received(ConnectionId id, std::string frame) = 0;
  virtual void closed(ConnectionId id) = 0;
};

}  // namespace tamrik::server
