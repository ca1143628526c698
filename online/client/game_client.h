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
// A connection on which nothing at all is heard for a while (no frame, no answer to libsoup's keep-alive
// pings) is taken as dead, as a drop: a network that vanished without a word is noticed.
//
// The reconnect and silence timers run on the EventLoop given (the app's GLib loop; a ManualLoop in
// tests, so no test waits for a back-off); the socket itself always runs on the thread-default GLib main
// context. UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/event_loop.h"
#include "base/listeners.h"
#include "base/promise.h"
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

// Why the last open failed, for the lobby's message.
enum class OpenFailure : std::uint8_t {
  unreachable,           // nothing answered, or not as a WebSocket server
  untrustedCertificate,  // wss:// and the server's certificate is not trusted for its address
};

struct GameClientOptions {
  // How often libsoup pings the server on an open connection; 0: never.
  std::chrono::seconds keepAliveInterval{10};
  // With nothing heard from the server for this long the connection is taken as dead; 0: never.
  Duration silenceLimit{30'000};
  // A PEM file of the authorities wss:// trusts instead of the system's; empty: the system's.
  std::string trustedCertificates;
};

class GameClient {
 public:
  using StatusListener = std::function<void(ConnStatus)>;
  using MessageListener = std::function<void(const ServerMessage&)>;

  // Keeps a listener registered while it lives. REQUIRES: the client outlives it.
  using Subscription = tamrik::Subscription;


  // `serverUrl` is used unchanged (ws:// or wss://; wss checks the certificate against the system's
  // trust store, GLib's default TLS database). REQUIRES: `loop` outlives the client. Throws
  // ArgumentError when `options.trustedCertificates` cannot be read.
  GameClient(EventLoop& loop, std::string serverUrl, GameClientOptions options = {});
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;
  // Closes the connection (as close()) and cancels everything pending; a connect() still under way
  // fails with StateError (see Promise).
  ~GameClient();

  ConnStatus status() const { return status_; }
  // Called synchronously on every change of status. A listener may unsubscribe itself or others, and
  // one subscribed meanwhile hears only later changes. REQUIRES: no listener destroys the client.
  [[nodiscard]] Subscription onStatus(StatusListener listener);
  // Called for every decoded frame, in arrival order, after the client took its code and token.
  [[nodiscard]] Subscription onMessage(MessageListener listener);

  // Opens a connection (closing one still open first) and completes when the attempt is over, whether
  // or not it succeeded: the caller reads status() (disconnected: the server could not be reached).
  Task<void> connect();
  // Encodes and writes `message`; dropped silently without a connection. A connection already closing
  // takes nothing: logged "GameClient: send failed: ..."; a write that fails later ends the connection
  // (logged "GameClient: the connection failed: ...") as a drop does.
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
  // Why the last open failed; nothing once an open succeeded (or before any failed).
  std::optional<OpenFailure> lastOpenFailure() const { return lastOpenFailure_; }

 private:
  struct Session;     // the libsoup session, one for the client's life
  struct Connection;  // an open WebSocket connection and the client's handlers on it
  struct Opening;     // one open under way; its libsoup callback owns it

  Future<void> open();
  Future<void> startOpening();
  void opened(std::unique_ptr<Connection> connection);
  void openFailed(OpenFailure failure, const std::string& why);
  // Lets go of the open under way, if any; returns the promise its waiters wait on, unanswered.
  Promise<void> abandonOpening();
  void frameReceived(std::string_view text);
  void heard();
  void connectionEnded();
  void scheduleReconnection();
  void dropConnection();
  void setStatus(ConnStatus status);

  EventLoop& loop_;
  const std::string serverUrl_;
  const GameClientOptions options_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<Connection> connection_;
  Opening* opening_ = nullptr;
  ConnStatus status_ = ConnStatus::idle;
  std::optional<std::string> roomCode_;
  std::optional<std::string> sessionToken_;
  std::optional<OpenFailure> lastOpenFailure_;
  bool closed_ = false;
  int attempt_ = 0;
  Timer reconnectTimer_;
  Timer silenceTimer_;
  Listeners<ConnStatus> statusListeners_;
  Listeners<const ServerMessage&> messageListeners_;
};

}  // namespace tamrik::online
