// GameClient: the one WebSocket connection of the multiplayer screen to the game server, on libsoup 3
// and the GLib main loop. It connects, turns every text frame into a ServerMessage with the protocol's
// decoder and hands it to its listeners, sends ClientMessages, remembers the table code and session
// token the server issued (in memory only), and after a drop reconnects with back-off and rejoins the
// table with them.
//
// Statuses: idle → connecting → connected; a drop while a table is held goes disconnected, then at
// once reconnecting, and back to connected when a reconnection opens ("rejoin" is then the first frame
// sent); a drop without a table, or a first connection that fails, ends disconnected. close() always
// ends idle. Reconnections wait 500 ms × 2ⁿ for the n-th attempt since the last open, at most 10 s, and
// go on until one opens or the client is closed.
//
// The reconnect timer runs on the EventLoop given (the app's GLib loop; a ManualLoop in tests, so no
// test waits for a back-off); the socket itself always runs on the thread-default GLib main context.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/event_loop.h"
#include "base/task.h"
#include "online/protocol/messages.h"

namespace tamrik::online {

enum class ConnStatus : std::uint8_t { idle, connecting, connected, reconnecting, disconnected };
std::string_view toString(ConnStatus status);

// The wait before reconnection attempt `attempt` (0-based): 500 ms × 2^attempt, at most 10 000 ms.
Duration reconnectDelay(int attempt);

// The game server's address: the environment's TAMRIK_SERVER_URL when set and not empty, else the
// build's (the configure-time setting of the same name, by default ws://127.0.0.1:8765).
std::string configuredServerUrl();

class GameClient {
 public:
  using StatusListener = std::function<void(ConnStatus)>;
  using MessageListener = std::function<void(const ServerMessage&)>;

  // Keeps a listener registered while it lives; move-only. REQUIRES: the client outlives it.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() noexcept;

   private:
    friend class GameClient;
    Subscription(GameClient* client, std::uint64_t id) : client_(client), id_(id) {}
    GameClient* client_ = nullptr;
    std::uint64_t id_ = 0;
  };

  // `serverUrl` is used unchanged (ws:// or wss://; wss checks the certificate against the system's
  // trust store). REQUIRES: `loop` outlives the client.
  GameClient(EventLoop& loop, std::string serverUrl);
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;
  // Closes the connection (as close()) and cancels everything pending.
  ~GameClient();

  ConnStatus status() const { return status_; }
  // Called synchronously on every change of status. A listener may unsubscribe itself or others.
  [[nodiscard]] Subscription onStatus(StatusListener listener);
  // Called for every decoded frame, in arrival order, after the client took its code and token.
  [[nodiscard]] Subscription onMessage(MessageListener listener);

  // Opens a connection (closing one still open first) and completes when the attempt is over, whether
  // or not it succeeded: the caller reads status() (disconnected: the server could not be reached).
  Task<void> connect();
  // Encodes and writes `message`; dropped silently without a connection; a failed write is logged.
  void send(const ClientMessage& message);
  // Forgets the table code and session token: no rejoin follows a later drop.
  void forgetTable();
  // Stops every reconnection, closes the connection, forgets code and token; status idle.
  void close();

  const std::optional<std::string>& roomCode() const { return roomCode_; }
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  // Reconnection attempts since the last successful open.
  int attempt() const { return attempt_; }
  // A reconnection is scheduled and has not started yet.
  bool reconnectPending() const { return reconnectTimer_.isActive(); }

 private:
  struct Connection;  // the libsoup objects of one connection attempt
  // ... implementation's own members
  EventLoop& loop_;
  std::string serverUrl_;
  ConnStatus status_ = ConnStatus::idle;
  std::optional<std::string> roomCode_;
  std::optional<std::string> sessionToken_;
  bool closed_ = false;
  int attempt_ = 0;
  Timer reconnectTimer_;
};

}  // namespace tamrik::online
