// The multiplayer screen's connection to the game server, as the lobby controller sees it: connect,
// send, close, forget the table, the status and the two kinds of news (status changes, server
// messages). The app's connection is GameClientConnection, over online::GameClient; the controller's
// tests use a fake on a ManualLoop. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/event_loop.h"
#include "base/task.h"
#include "online/client/game_client.h"
#include "online/protocol/messages.h"

namespace tamrik::ui {

// Why the last attempt to open the connection failed.
enum class OpenFailure : std::uint8_t {
  none,
  unreachable,  // no answer, refused, or the WebSocket handshake failed
  certificate,  // wss:// and the server's certificate is not trusted
};

class LobbyConnection {
 public:
  using StatusListener = std::function<void(online::ConnStatus)>;
  using MessageListener = std::function<void(const online::ServerMessage&)>;

  virtual ~LobbyConnection() = default;

  // Opens the connection (closing one still open first); completes when the attempt is over, whether
  // or not it succeeded: status() then tells.
  virtual Task<void> connect() = 0;
  // Dropped silently without a connection.
  virtual void send(const online::ClientMessage& message) = 0;
  // No reconnection any more; status idle.
  virtual void close() = 0;
  // No rejoin follows a later drop.
  virtual void forgetTable() = 0;
  virtual online::ConnStatus status() const = 0;
  // Meaningful while status() is disconnected after connect().
  virtual OpenFailure lastOpenFailure() const = 0;

  // The one listener of each kind (replacing any earlier one); called synchronously, in order.
  virtual void listen(StatusListener onStatus, MessageListener onMessage) = 0;
  // Neither listener is called any more.
  virtual void stopListening() = 0;
};

// The connection of the app: a GameClient to `serverUrl` on `loop`. REQUIRES: `loop` outlives it.
std::unique_ptr<LobbyConnection> createGameClientConnection(EventLoop& loop, std::string serverUrl);

}  // namespace tamrik::ui
