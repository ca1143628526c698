#include "online/client/game_client.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>

#include "base/errors.h"
#include "base/log.h"
#include "online/client/server_url.h"
#include "online/protocol/codec.h"

namespace tamrik::online {
namespace {

// The most bytes a frame of kMaxFrameCharacters characters can take in UTF-8. libsoup refuses a longer
// payload by closing the connection; within it, the decoder's own rule on characters drops the frame.
constexpr guint64 kMaxFrameBytes = 4 * kMaxFrameCharacters;

// An address libsoup can open: ws:// or wss:// with a host. libsoup treats anything else as a
// programming error, so it is turned away before.
bool isWebSocketAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const std::string_view scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool usable = (scheme == "ws" || scheme == "wss") && host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return usable;
}

OpenFailure failureOf(const GError* error) {
  return g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE) ? OpenFailure::untrustedCertificate
                                                                           : OpenFailure::unreachable;
}

gboolean unrefSocket(gpointer socket) {
  g_object_unref(socket);
  return G_SOURCE_REMOVE;
}

// Lets go of a connection nobody listens to any more. An orderly one sends its close frame and lives
// until libsoup has closed it (libsoup gives the peer five seconds to answer); otherwise it is cut at
// once. The last reference never goes inside one of the connection's own signals, which libsoup goes
// on using after its handlers return: it goes from "closed" (which libsoup emits holding a reference of
// its own) or from an idle source.
void release(SoupWebsocketConnection* socket, bool orderly) {
  if (orderly && soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
  if (orderly && soup_websocket_connection_get_state(socket) != SOUP_WEBSOCKET_STATE_CLOSED) {
    g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer) {
                       g_object_unref(closed);
                     }),
                     nullptr);
    return;
  }
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, unrefSocket, socket, nullptr);
  g_source_attach(idle, g_main_context_get_thread_default());
  g_source_unref(idle);
}

std::string_view textOf(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return {data != nullptr ? data : "", size};
}

}  // namespace

std::string_view toString(ConnStatus status) {
  switch (status) {
    case ConnStatus::idle: return "idle";
    case ConnStatus::connecting: return "connecting";
    case ConnStatus::connected: return "connected";
    case ConnStatus::reconnecting: return "reconnecting";
    case ConnStatus::disconnected: return "disconnected";
  }
  return "unknown";
}

Duration reconnectDelay(int attempt) {
  constexpr int kLongest = 10'000;
  if (attempt <= 0) return Duration(500);
  if (attempt >= 5) return Duration(kLongest);  // 500 × 2⁵ is past the cap already
  return Duration(std::min(500 << attempt, kLongest));
}

std::string configuredServerUrl() {
  const char* fromEnvironment = std::getenv("TAMRIK_SERVER_URL");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return kBuildServerUrl;
}

struct GameClient::Session {
  explicit Session(const std::string& trustedCertificates) : soup(soup_session_new()) {
    if (trustedCertificates.empty()) return;
    GError* error = nullptr;
    GTlsDatabase* authorities = g_tls_file_database_new(trustedCertificates.c_str(), &error);
    if (authorities == nullptr) {
      const std::string why = error->message;
      g_error_free(error);
      g_object_unref(soup);
      throw ArgumentError("trustedCertificates", why);
    }
    soup_session_set_tls_database(soup, authorities);
    g_object_unref(authorities);
  }
  ~Session() { g_object_unref(soup); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SoupSession* const soup;
};

struct GameClient::Connection {
  explicit Connection(SoupWebsocketConnection* socket) : socket(socket) {}
  // Stops the client's handlers and lets go of the socket (see release).
  ~Connection() {
    for (const gulong handler : handlers) g_signal_handler_disconnect(socket, handler);
    release(socket, orderly);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SoupWebsocketConnection* const socket;
  std::vector<gulong> handlers;
  bool orderly = true;  // false once the server is taken as gone: no close frame is waited on
};

struct GameClient::Opening {
  explicit Opening(GameClient* client) : client(client) {}
  ~Opening() { g_object_unref(cancellable); }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

  GameClient* client;  // null once the client has let go of this open
  GCancellable* const cancellable = g_cancellable_new();
  std::optional<Promise<void>> done{std::in_place};
};

GameClient::GameClient(EventLoop& loop, std::string serverUrl, GameClientOptions options)
    : loop_(loop),
      serverUrl_(std::move(serverUrl)),
      options_(std::move(options)),
      session_(std::make_unique<Session>(options_.trustedCertificates)) {}

GameClient::~GameClient() {
  closed_ = true;
  reconnectTimer_.cancel();
  dropConnection();
  // A connect() still waiting fails, as its promise goes unanswered: its caller must not go on with a
  // client that is going away.
  Promise<void> unanswered = abandonOpening();
}

GameClient::Subscription GameClient::onStatus(StatusListener listener) {
  return statusListeners_.subscribe(std::move(listener));
}

GameClient::Subscription GameClient::onMessage(MessageListener listener) {
  return messageListeners_.subscribe(std::move(listener));
}

void GameClient::setStatus(ConnStatus status) {
  if (status == status_) return;
  status_ = status;
  statusListeners_.notify(status);
}

Task<void> GameClient::connect() {
  // One client, one connection: a connection still open, or a reconnection still waiting, goes first.
  reconnectTimer_.cancel();
  dropConnection();
  closed_ = false;
  attempt_ = 0;
  Future<void> done = open();
  co_await done;
}

Future<void> GameClient::open() {
  // A newer open replaces one still under way; whoever waited for that one hears that it is over once
  // this one has started.
  Promise<void> superseded = abandonOpening();
  Future<void> done = startOpening();
  superseded.complete();
  return done;
}

Future<void> GameClient::startOpening() {
  Promise<void> nothingToWaitFor;
  nothingToWaitFor.complete();
  // 1. Nothing opens once the client is closed, or without an address.
  if (closed_ || serverUrl_.empty()) return nothingToWaitFor.future();
  // 2. A held token means the table is being got back.
  setStatus(sessionToken_ ? ConnStatus::reconnecting : ConnStatus::connecting);
  if (closed_) return nothingToWaitFor.future();  // a listener closed the client
  // 3. The connection is made; an address that cannot be one fails at once.
  if (!isWebSocketAddress(serverUrl_)) {
    openFailed(OpenFailure::unreachable, "not a ws:// or wss:// address");
    return nothingToWaitFor.future();
  }
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, serverUrl_.c_str());
  if (message == nullptr) {
    openFailed(OpenFailure::unreachable, "not a valid address");
    return nothingToWaitFor.future();
  }
  auto* opening = new Opening(this);
  opening_ = opening;
  Future<void> done = opening->done->future();
  // 4. The rest happens when the connection is established or has failed.
  soup_session_websocket_connect_async(
      session_->soup, message, nullptr, nullptr, G_PRIORITY_DEFAULT, opening->cancellable,
      +[](GObject* session, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
        GError* error = nullptr;
        SoupWebsocketConnection* socket = soup_session_websocket_connect_finish(SOUP_SESSION(session), result, &error);
        // A connection nobody waits for any more is closed again by its holder's destructor.
        auto connection = socket != nullptr ? std::make_unique<Connection>(socket) : nullptr;
        const std::string why = error != nullptr ? error->message : "";
        const OpenFailure failure = failureOf(error);
        g_clear_error(&error);
        GameClient* client = opening->client;
        if (client == nullptr) return;
        client->opening_ = nullptr;
        Promise<void> done = std::move(*opening->done);
        log::runCatching("GameClient: opening failed", [&] {
          if (connection) {
            client->opened(std::move(connection));
          } else {
            client->openFailed(failure, why);
          }
        });
        // The caller of connect() goes on from here; the client may be gone afterwards.
        done.complete();
      },
      opening);
  g_object_unref(message);
  return done;
}

Promise<void> GameClient::abandonOpening() {
  if (opening_ == nullptr) return {};
  Opening* opening = std::exchange(opening_, nullptr);
  opening->client = nullptr;
  g_cancellable_cancel(opening->cancellable);
  Promise<void> waiting = std::move(*opening->done);
  opening->done.reset();
  return waiting;
}

void GameClient::opened(std::unique_ptr<Connection> connection) {
  // 4. Closed meanwhile: the new connection goes again at once (its holder's destructor).
  if (closed_) return;
  SoupWebsocketConnection* socket = connection->socket;
  soup_websocket_connection_set_max_incoming_payload_size(socket, kMaxFrameBytes);
  soup_websocket_connection_set_keepalive_interval(socket, static_cast<guint>(options_.keepAliveInterval.count()));
  // 6. Frames, pongs and the end of the connection come back to the client. Nothing thrown escapes into
  // libsoup.
  connection->handlers = {
      g_signal_connect(socket, "message",
                       G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer self) {
                         auto* client = static_cast<GameClient*>(self);
                         log::runCatching("GameClient: handling a frame failed", [&] {
                           client->heard();
                           // A frame that is not text is not one of ours: ignored without a word.
                           if (type == SOUP_WEBSOCKET_DATA_TEXT) client->frameReceived(textOf(bytes));
                         });
                       }),
                       this),
      g_signal_connect(socket, "pong", G_CALLBACK(+[](SoupWebsocketConnection*, GBytes*, gpointer self) {
                         log::runCatching("GameClient: handling a pong failed",
                                          [&] { static_cast<GameClient*>(self)->heard(); });
                       }),
                       this),
      g_signal_connect(socket, "error", G_CALLBACK(+[](SoupWebsocketConnection*, GError* error, gpointer self) {
                         log::debug(std::string("GameClient: the connection failed: ") + error->message);
                         log::runCatching("GameClient: ending the connection failed",
                                          [&] { static_cast<GameClient*>(self)->connectionEnded(); });
                       }),
                       this),
      g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer self) {
                         log::runCatching("GameClient: ending the connection failed",
                                          [&] { static_cast<GameClient*>(self)->connectionEnded(); });
                       }),
                       this),
  };
  connection_ = std::move(connection);
  lastOpenFailure_.reset();
  attempt_ = 0;
  heard();
  // 7. "rejoin" goes before anyone hears of the connection, so that it is the first frame sent.
  if (sessionToken_ && roomCode_) send(Rejoin{*roomCode_, *sessionToken_});
  // 5.
  setStatus(ConnStatus::connected);
}

void GameClient::openFailed(OpenFailure failure, const std::string& why) {
  if (closed_) return;
  lastOpenFailure_ = failure;
  log::debug("GameClient: could not connect to " + serverUrl_ + ": " + why);
  // Without a table to get back to, the caller decides what to do next.
  if (!sessionToken_ || !roomCode_) {
    setStatus(ConnStatus::disconnected);
    return;
  }
  scheduleReconnection();
}

void GameClient::frameReceived(std::string_view text) {
  // 2. A frame that does not decode is dropped; the connection stays.
  ServerMessage message;
  try {
    message = decodeServerMessage(text);
  } catch (const ProtocolException& error) {
    log::debug("GameClient: dropping a bad frame: " + error.message());
    return;
  } catch (const FormatError& error) {  // rules inside "gameStarted" that the rules reader refused
    log::debug(std::string("GameClient: dropping a bad frame: ") + error.what());
    return;
  }
  // 3. The client keeps what it needs to get the table back.
  if (const auto* token = std::get_if<SessionToken>(&message)) sessionToken_ = token->token;
  if (const auto* room = std::get_if<RoomState>(&message)) roomCode_ = room->code;
  // 4.
  messageListeners_.notify(message);
}

void GameClient::heard() {
  if (!connection_ || options_.silenceLimit <= Duration::zero()) return;
  silenceTimer_ = loop_.startTimer(options_.silenceLimit, [this] {
    silenceTimer_.cancel();
    log::debug("GameClient: nothing heard from the server for " + std::to_string(options_.silenceLimit.count()) +
               " ms: the connection is taken as dropped");
    if (connection_) connection_->orderly = false;
    connectionEnded();
  });
}

void GameClient::connectionEnded() {
  dropConnection();
  if (closed_) return;
  setStatus(ConnStatus::disconnected);
  if (sessionToken_ && roomCode_) scheduleReconnection();
}

void GameClient::scheduleReconnection() {
  if (closed_) return;
  setStatus(ConnStatus::reconnecting);
  const int n = attempt_++;
  reconnectTimer_ = loop_.startTimer(reconnectDelay(n), [this] {
    reconnectTimer_.cancel();
    Future<void> ignored = open();
  });
}

void GameClient::dropConnection() {
  silenceTimer_.cancel();
  connection_.reset();
}

void GameClient::send(const ClientMessage& message) {
  if (!connection_) return;
  SoupWebsocketConnection* socket = connection_->socket;
  if (soup_websocket_connection_get_state(socket) != SOUP_WEBSOCKET_STATE_OPEN) {
    log::debug("GameClient: send failed: the connection is closing");
    return;
  }
  soup_websocket_connection_send_text(socket, encodeClientMessage(message).c_str());
}

void GameClient::forgetTable() {
  roomCode_.reset();
  sessionToken_.reset();
}

void GameClient::close() {
  closed_ = true;
  reconnectTimer_.cancel();
  dropConnection();
  roomCode_.reset();
  sessionToken_.reset();
  setStatus(ConnStatus::idle);
}

}  // namespace tamrik::online
