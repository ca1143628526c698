// The server's one port: it accepts TCP (or TLS) connections, reads one HTTP request on each, and
// either upgrades it to a WebSocket whose frames go to a ConnectionHandler, or answers it as plain
// HTTP (see http_routes.h). Every connection runs on a strand of its own on the given io_context, which
// any number of threads may run.
//
// Per WebSocket connection: text frames only (a binary frame closes it with 1003), at most
// kMaxFrameBytes per message (beyond, Beast closes with 1009), at most `framesPerSecond` frames with a
// burst of as many (beyond, 1008 and the error "flood" in the metrics), pings after half the idle time
// and a drop when nothing came back by the idle time. Connections beyond the limits, in total or from
// one address, are answered 503 and counted as the error "too_many_connections".
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/client_link.h"
#include "server/metrics.h"

namespace tamrik::server {

// 8192 characters of up to four UTF-8 bytes each, and a little: the character count itself is the
// game side's check.
constexpr std::size_t kMaxFrameBytes = 4 * 8192 + 64;

struct TlsFiles {
  std::string certificateChain;  // PEM
  std::string privateKey;        // PEM
};

struct ListenerConfig {
  std::string host = "127.0.0.1";  // a literal of either family, or a name (its first address is used)
  std::uint16_t port = 8765;
  std::optional<TlsFiles> tls;
  int maxConnections = 20000;
  int maxConnectionsPerAddress = 64;
  int framesPerSecond = 20;
  std::chrono::milliseconds idleTimeout{120000};
  // For a TLS handshake and an HTTP request, and for a WebSocket opening or closing handshake.
  std::chrono::milliseconds handshakeTimeout{10000};
  // How long stop() waits for clients to answer their close frames before it cuts them off.
  std::chrono::milliseconds stopLimit{1500};
};

// The listener could not start; what() says why, for the operator.
class StartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Listener {
 public:
  // Loads the TLS files and binds the address; throws StartError when either fails. `handler` and
  // `metrics` must outlive the io_context's last run.
  Listener(boost::asio::io_context& io, ListenerConfig config, ConnectionHandler& handler, Metrics& metrics);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The address bound (with the port the kernel picked for port 0).
  boost::asio::ip::tcp::endpoint endpoint() const;

  // Starts accepting. Safe from any thread.
  void start();

  // Stops accepting, answers /healthz with 503 on connections already reading a request, and closes
  // every WebSocket with 1001 going away. Calls `stopped` once, on an I/O thread, when every connection
  // has ended or, at the latest, shortly after the stop limit, having cut off those left. Safe from any
  // thread; a second call is ignored.
  void stop(std::function<void()> stopped);

  struct Hub;

 private:
  std::shared_ptr<Hub> hub_;
};

}  // namespace tamrik::server
