// A small synchronous WebSocket and HTTP client for the server's integration tests: every call waits
// at most its time limit, so a test that goes wrong fails instead of hanging. Not thread-safe; one
// client per thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tamrik::server::testing {

using Limit = std::chrono::milliseconds;
constexpr Limit kDefaultLimit{5000};

struct ServerAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};

// wss:// when set: the server's certificate is checked against `caFile` and the host's name, or not
// at all when `insecure` (a self-signed certificate one does not hold).
struct ClientTls {
  std::string caFile;
  bool insecure = false;
};

// The connection failed; `httpStatus` is the server's answer when it refused the upgrade, 0 when there
// was none.
class ConnectError : public std::runtime_error {
 public:
  ConnectError(const std::string& what, unsigned httpStatus) : std::runtime_error(what), httpStatus(httpStatus) {}
  unsigned httpStatus;
};

class WsClient {
 public:
  // Connects and upgrades to a WebSocket at `target`; throws ConnectError.
  explicit WsClient(const ServerAddress& server, std::optional<ClientTls> tls = std::nullopt,
                    Limit limit = kDefaultLimit, std::string target = "/");
  ~WsClient();
  WsClient(WsClient&&) noexcept;
  WsClient& operator=(WsClient&&) noexcept;

  // Sends one frame; throws std::runtime_error when it could not be sent within the limit.
  void send(std::string_view text, Limit limit = kDefaultLimit);
  void sendBinary(std::string_view bytes, Limit limit = kDefaultLimit);

  // The next text frame, or nothing when the limit passed first or the connection ended. A read that
  // the limit cut short stays pending for the next call, so no frame is lost. The server's pings are
  // answered only while one of these calls waits.
  std::optional<std::string> receive(Limit limit = kDefaultLimit);
  // Frames up to and including the first that `wanted` accepts, which is returned; the ones before it
  // are dropped.
  std::optional<std::string> receiveUntil(const std::function<bool(const std::string&)>& wanted,
                                          Limit limit = kDefaultLimit);

  // Drops frames until the connection ends. The server's close code, 0 when the connection ended with
  // no close frame, nothing when it is still open after the limit.
  std::optional<int> waitForClose(Limit limit = kDefaultLimit);

  // Closes with 1000 and waits for the server's answer.
  void close(Limit limit = kDefaultLimit);

  bool isOpen() const;

  class Connection;

 private:
  std::unique_ptr<Connection> connection_;
};

struct HttpAnswer {
  unsigned status = 0;
  std::string contentType;
  std::string body;
};

// A connection made now for one GET request sent later (to see how the server answers a request that
// was already under way when something changed). Throws std::runtime_error on failure or time-out.
class HttpClient {
 public:
  explicit HttpClient(const ServerAddress& server, std::optional<ClientTls> tls = std::nullopt,
                      Limit limit = kDefaultLimit);
  ~HttpClient();
  HttpAnswer get(std::string_view target, Limit limit = kDefaultLimit);

  class Connection;

 private:
  std::unique_ptr<Connection> connection_;
};

// One GET request on a connection of its own.
HttpAnswer httpGet(const ServerAddress& server, std::string_view target, std::optional<ClientTls> tls = std::nullopt,
                   Limit limit = kDefaultLimit);

}  // namespace tamrik::server::testing
