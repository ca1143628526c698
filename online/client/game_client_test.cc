// GameClient against the real tamrik-server on the loopback, through a relay the test cuts and
// freezes, and against a scripted WebSocket peer of the test's own for what the server never sends.
// libsoup runs on the default GLib main context, which the test iterates while it waits for real I/O
// (never longer than kIoLimit); the back-off and silence timers run on a ManualLoop the test advances.
#include "online/client/game_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "online/client/server_url.h"
#include "server/testing/server_process.h"
#include "online/client/testing/tcp_relay.h"
#include "online/protocol/codec.h"
#include "server/net/testing/self_signed.h"

namespace tamrik::online {
namespace {

using namespace std::chrono_literals;
using server::testing::ServerProcess;
using testing::TcpRelay;

constexpr std::chrono::milliseconds kIoLimit = 10s;
const std::filesystem::path kServerProgram = TAMRIK_SERVER_PROGRAM;

// Runs the default main context, where libsoup works, until `done` holds or `limit` has passed.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kIoLimit) {
  bool expired = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(timer, nullptr);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return done();
}

// A port of 127.0.0.1 where nothing listens: one the kernel picked a moment ago, released again.
std::uint16_t freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

// Runs what the main context has ready now, without waiting.
void runReady() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A WebSocket server in the test, on the same main context: it sends whatever the test says, frames the
// real server never sends among them, and keeps what the client sent and whether it closed.
class ScriptedPeer {
 public:
  ScriptedPeer() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_websocket_handler(server_, nullptr, nullptr, nullptr, onConnection, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << "the scripted peer cannot listen: " << error->message;
      g_clear_error(&error);
      return;
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~ScriptedPeer() {
    for (SoupWebsocketConnection* connection : connections_) g_object_unref(connection);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  std::size_t connections() const { return connections_.size(); }
  bool isOpen(std::size_t connection) const {
    return soup_websocket_connection_get_state(connections_.at(connection)) == SOUP_WEBSOCKET_STATE_OPEN;
  }
  const std::vector<std::string>& received() const { return received_; }

  // To the newest connection.
  void sendText(const std::string& text) { soup_websocket_connection_send_text(connections_.back(), text.c_str()); }
  void sendBinary(std::string_view bytes) {
    soup_websocket_connection_send_binary(connections_.back(), bytes.data(), bytes.size());
  }
  void send(const ServerMessage& message) { sendText(encodeServerMessage(message)); }
  void closeNewest() { soup_websocket_connection_close(connections_.back(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr); }

 private:
  static void onConnection(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection,
                           gpointer self) {
    auto* peer = static_cast<ScriptedPeer*>(self);
    peer->connections_.push_back(static_cast<SoupWebsocketConnection*>(g_object_ref(connection)));
    g_signal_connect(connection, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer self) {
                       gsize size = 0;
                       const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                       auto& received = static_cast<ScriptedPeer*>(self)->received_;
                       if (type == SOUP_WEBSOCKET_DATA_TEXT) received.emplace_back(data, size);
                     }),
                     peer);
  }

  SoupServer* server_;
  int port_ = 0;
  std::vector<SoupWebsocketConnection*> connections_;
  std::vector<std::string> received_;
};

// What the decoder says of a frame it refuses.
std::string refusalOf(std::string_view frame) {
  try {
    (void)decodeServerMessage(frame);
  } catch (const ProtocolException& error) {
    return error.message();
  } catch (const FormatError& error) {
    return error.what();
  }
  return "(accepted)";
}

class ClientTest : public ::testing::Test {
 protected:
  // A client on `url` that records every status it goes through and every message it hands on.
  GameClient& makeClient(std::string url, GameClientOptions options = {}) {
    statusWatch_.reset();
    messageWatch_.reset();
    client_ = std::make_unique<GameClient>(loop_, std::move(url), std::move(options));
    statusWatch_ = client_->onStatus([this](ConnStatus status) { statuses_.push_back(status); });
    messageWatch_ = client_->onMessage([this](const ServerMessage& message) { messages_.push_back(message); });
    return *client_;
  }

  void destroyClient() {
    statusWatch_.reset();
    messageWatch_.reset();
    client_.reset();
  }

  // connect(), waited for until it completes.
  void connect(GameClient& client) {
    Task<void> connecting = client.connect();
    ASSERT_TRUE(waitUntil([&] { return connecting.isReady(); })) << "connect() did not complete";
    connecting.result();
  }

  // The index of the first message of type T from `from` on, waiting for it; nothing when none came.
  template <typename T>
  std::optional<std::size_t> waitForMessage(std::size_t from = 0) {
    std::optional<std::size_t> found;
    waitUntil([&] {
      for (std::size_t i = from; i < messages_.size(); ++i) {
        if (std::holds_alternative<T>(messages_[i])) return (found = i).has_value();
      }
      return false;
    });
    return found;
  }

  // A table of the real server, opened by `client`: its code and the client's token are held.
  void openTable(GameClient& client) {
    client.send(CreateRoom{"Ann", 0, TableRules{}});
    ASSERT_TRUE(waitUntil([&] { return client.roomCode() && client.sessionToken(); })) << "no table";
  }

  std::vector<ConnStatus> statusesSince(std::size_t mark) const {
    return {statuses_.begin() + static_cast<std::ptrdiff_t>(mark), statuses_.end()};
  }

  ManualLoop loop_;
  std::vector<std::string> logged_;
  log::ScopedSink capture_{[this](log::Level, std::string_view line) { logged_.emplace_back(line); }};
  std::vector<ConnStatus> statuses_;
  std::vector<ServerMessage> messages_;
  std::unique_ptr<GameClient> client_;
  GameClient::Subscription statusWatch_;
  GameClient::Subscription messageWatch_;
};

using Statuses = std::vector<ConnStatus>;
constexpr ConnStatus kIdle = ConnStatus::idle;
constexpr ConnStatus kConnecting = ConnStatus::connecting;
constexpr ConnStatus kConnected = ConnStatus::connected;
constexpr ConnStatus kReconnecting = ConnStatus::reconnecting;
constexpr ConnStatus kDisconnected = ConnStatus::disconnected;

// --- Against the real server

class ClientOnServerTest : public ClientTest {
 protected:
  ServerProcess server_{kServerProgram, {}};
  TcpRelay relay_{server_.port()};
  std::string relayUrl() const { return "ws://127.0.0.1:" + std::to_string(relay_.port()); }
};

TEST_F(ClientOnServerTest, ConnectsAndKeepsTheTableCodeAndTokenTheServerIssues) {
  GameClient& client = makeClient(server_.url());
  connect(client);
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kConnected}));
  EXPECT_EQ(client.lastOpenFailure(), std::nullopt);
  openTable(client);
  const auto room = waitForMessage<RoomState>();
  const auto token = waitForMessage<SessionToken>();
  ASSERT_TRUE(room && token);
  EXPECT_EQ(client.roomCode(), std::get<RoomState>(messages_[*room]).code);
  EXPECT_EQ(client.sessionToken(), std::get<SessionToken>(messages_[*token]).token);
  EXPECT_EQ(loop_.pendingTimers(), 1u) << "only the silence timer runs on an open connection";
}

// After a drop during a table the client waits 500 ms, opens again, sends "rejoin" before anything
// else, and the server, which kept the table, plays the match back to it.
TEST_F(ClientOnServerTest, ADropDuringAMatchReconnectsAfterHalfASecondAndRejoinsFirst) {
  GameClient& client = makeClient(relayUrl());
  connect(client);
  openTable(client);
  client.send(StartGame{});
  ASSERT_TRUE(waitForMessage<GameStarted>());
  // Whoever hears of the new connection and speaks at once must come after the rejoin: had this
  // "startGame" gone first, the server would answer "not_in_room" before anything else.
  std::optional<std::size_t> reconnectedAt;
  GameClient::Subscription speaksAtOnce = client.onStatus([&](ConnStatus status) {
    if (status != kConnected) return;
    reconnectedAt = messages_.size();
    client.send(StartGame{});
  });

  const std::size_t mark = statuses_.size();
  relay_.cut();
  ASSERT_TRUE(waitUntil([&] { return client.status() == kReconnecting; }));
  EXPECT_EQ(statusesSince(mark), (Statuses{kDisconnected, kReconnecting}));
  EXPECT_TRUE(client.reconnectPending());
  relay_.restore();
  loop_.advance(499ms);
  EXPECT_TRUE(client.reconnectPending()) << "opened again before 500 ms";
  loop_.advance(1ms);
  EXPECT_FALSE(client.reconnectPending());
  ASSERT_TRUE(waitUntil([&] { return client.status() == kConnected; }));
  EXPECT_EQ(statusesSince(mark), (Statuses{kDisconnected, kReconnecting, kConnected}));
  EXPECT_EQ(client.attempt(), 0);

  ASSERT_TRUE(reconnectedAt);
  const auto resyncEnd = waitForMessage<ResyncEnd>(*reconnectedAt);
  ASSERT_TRUE(resyncEnd) << "the match was not played back";
  EXPECT_TRUE(std::holds_alternative<SessionToken>(messages_.at(*reconnectedAt)));
  EXPECT_TRUE(waitForMessage<ResyncStart>(*reconnectedAt) < resyncEnd);
  const auto answer = waitForMessage<ErrorMessage>(*reconnectedAt);
  ASSERT_TRUE(answer);
  EXPECT_NE(std::get<ErrorMessage>(messages_[*answer]).code, errors::kNotInRoom);
}

// Reconnections that fail wait 500 ms doubling to 10 s and go on; one that succeeds starts again at
// 500 ms.
TEST_F(ClientOnServerTest, FailedReconnectionsBackOffToTenSecondsAndASuccessStartsOver) {
  GameClient& client = makeClient(relayUrl());
  connect(client);
  openTable(client);
  relay_.cut();
  ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); }));
  int attempts = 1;  // the one scheduled at the drop
  EXPECT_EQ(client.attempt(), attempts);
  for (const int delay : {500, 1000, 2000, 4000, 8000, 10000, 10000}) {
    SCOPED_TRACE("the wait of " + std::to_string(delay) + " ms");
    loop_.advance(Duration(delay - 1));
    ASSERT_TRUE(client.reconnectPending()) << "opened early";
    loop_.advance(1ms);
    ASSERT_FALSE(client.reconnectPending()) << "did not open on time";
    ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); })) << "the refused open did not schedule the next";
    EXPECT_EQ(client.attempt(), ++attempts);
    EXPECT_EQ(client.status(), kReconnecting);
    EXPECT_EQ(client.lastOpenFailure(), OpenFailure::unreachable);
  }
  relay_.restore();
  loop_.advance(10s);
  ASSERT_TRUE(waitUntil([&] { return client.status() == kConnected; }));
  EXPECT_EQ(client.attempt(), 0);
  EXPECT_EQ(client.lastOpenFailure(), std::nullopt);

  relay_.cut();
  ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); }));
  loop_.advance(499ms);
  EXPECT_TRUE(client.reconnectPending());
  loop_.advance(1ms);
  EXPECT_FALSE(client.reconnectPending()) << "the first wait after a success is not 500 ms";
}

// A server that is gone for good: the reconnection finds nothing, and a new server on the same port
// has no such table, which it says, and the client hands that on like any message.
TEST_F(ClientOnServerTest, AfterTheServerRestartsTheRejoinIsAnsweredByTheNewServer) {
  GameClient& client = makeClient(server_.url());
  connect(client);
  openTable(client);
  const std::size_t mark = statuses_.size();
  ASSERT_TRUE(server_.stop());
  ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); }));
  EXPECT_EQ(statusesSince(mark), (Statuses{kDisconnected, kReconnecting}));
  loop_.advance(500ms);
  ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); })) << "the open to nothing did not fail";

  ServerProcess restarted(kServerProgram, {}, server_.port());
  const std::size_t before = messages_.size();
  loop_.advance(1000ms);
  ASSERT_TRUE(waitUntil([&] { return client.status() == kConnected; }));
  const auto answer = waitForMessage<ErrorMessage>(before);
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::get<ErrorMessage>(messages_[*answer]).code, errors::kRoomNotFound);
}

// A network that goes dead without a word: nothing heard for the silence limit is a drop; when the
// network comes back the client rejoins. (No keep-alive pings here: their answers would come at
// real-time moments the test does not control.)
TEST_F(ClientOnServerTest, ASilentConnectionIsTakenAsDroppedAndTheClientRejoinsWhenTheNetworkReturns) {
  GameClient& client =
      makeClient(relayUrl(), {.keepAliveInterval = 0s, .silenceLimit = 30s, .trustedCertificates = {}});
  connect(client);
  openTable(client);
  // A frame keeps the connection alive: 20 s, one answer, then 29 s more without a word.
  loop_.advance(20s);
  const std::size_t before = messages_.size();
  client.send(JoinRoom{*client.roomCode(), "Ann"});  // the table one sits at: answered with its state alone
  ASSERT_TRUE(waitForMessage<RoomState>(before));
  loop_.advance(29s);
  EXPECT_EQ(client.status(), kConnected) << "taken as dropped although the server spoke";

  relay_.freeze();
  const std::size_t mark = statuses_.size();
  const std::size_t messagesBefore = messages_.size();
  loop_.advance(1s);
  EXPECT_EQ(statusesSince(mark), (Statuses{kDisconnected, kReconnecting}));
  loop_.advance(500ms);
  EXPECT_FALSE(client.reconnectPending()) << "no new open after the silence";
  relay_.thaw();
  ASSERT_TRUE(waitUntil([&] { return client.status() == kConnected; }));
  EXPECT_TRUE(waitForMessage<SessionToken>(messagesBefore)) << "no answer to the rejoin";
}

// An idle connection to a live server stays up: the answers to libsoup's pings count as heard.
TEST_F(ClientOnServerTest, AnswersToKeepAlivePingsKeepAnIdleConnectionUp) {
  GameClient& client =
      makeClient(relayUrl(), {.keepAliveInterval = 1s, .silenceLimit = 30s, .trustedCertificates = {}});
  connect(client);
  loop_.advance(29s);
  const std::uint64_t before = relay_.bytesToClients();
  ASSERT_TRUE(waitUntil([&] { return relay_.bytesToClients() > before; })) << "no answer to a ping";
  runReady();
  loop_.advance(2s);
  EXPECT_EQ(client.status(), kConnected) << "a pong did not count";
  relay_.freeze();
  loop_.advance(30s);
  EXPECT_EQ(client.status(), kDisconnected) << "pings that go unanswered kept the connection";
}

// --- wss://: the certificate is checked

class ClientOnSecureServerTest : public ClientTest {
 protected:
  static std::filesystem::path folder() {
    const auto path = std::filesystem::temp_directory_path() / ("tamrik-client-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }
  const std::filesystem::path folder_ = folder();
  const server::testing::CertificateFiles files_ = server::testing::writeSelfSigned(folder_);
  ServerProcess server_{kServerProgram, {"--tls-cert", files_.certificate.string(), "--tls-key", files_.key.string()}};
  ~ClientOnSecureServerTest() override { std::filesystem::remove_all(folder_); }
};

TEST_F(ClientOnSecureServerTest, AnUntrustedCertificateFailsTheOpenAndSaysSo) {
  GameClient& client = makeClient(server_.url(true));
  connect(client);
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kDisconnected}));
  EXPECT_EQ(client.lastOpenFailure(), OpenFailure::untrustedCertificate);
}

TEST_F(ClientOnSecureServerTest, ATrustedCertificateOpensAndFramesPass) {
  GameClient& client = makeClient(server_.url(true), {.trustedCertificates = files_.certificate.string()});
  connect(client);
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kConnected}));
  openTable(client);
}

// --- Against a peer that says what the test wants

class ClientOnPeerTest : public ClientTest {
 protected:
  // Connected to the peer, with the peer's end of the connection in hand.
  GameClient& connectToPeer() {
    const std::size_t before = peer_.connections();
    GameClient& client = makeClient(peer_.url());
    connect(client);
    EXPECT_TRUE(waitUntil([&] { return peer_.connections() == before + 1; }));
    return client;
  }

  ScriptedPeer peer_;
};

TEST(ClientAddressTest, AnAddressThatIsNoServerEndsDisconnectedWithNoTimerLeft) {
  const std::string nothingListens = "ws://127.0.0.1:" + std::to_string(freePort());
  for (const std::string& address : {nothingListens, std::string("http://127.0.0.1:8765"), std::string("ws://"),
                                     std::string("no address at all")}) {
    SCOPED_TRACE(address);
    ManualLoop loop;
    GameClient client(loop, address);
    std::vector<ConnStatus> statuses;
    GameClient::Subscription watch = client.onStatus([&](ConnStatus status) { statuses.push_back(status); });
    Task<void> connecting = client.connect();
    ASSERT_TRUE(waitUntil([&] { return connecting.isReady(); }));
    EXPECT_EQ(statuses, (Statuses{kConnecting, kDisconnected}));
    EXPECT_EQ(client.lastOpenFailure(), OpenFailure::unreachable);
    EXPECT_EQ(loop.pendingTimers(), 0u);
  }
}

TEST(ClientAddressTest, AnAuthoritiesFileThatCannotBeReadIsRefusedAtOnce) {
  ManualLoop loop;
  EXPECT_THROW(GameClient(loop, "wss://127.0.0.1:1", {.keepAliveInterval = 10s,
                                                       .silenceLimit = 30s,
                                                       .trustedCertificates = "/nonexistent/authorities.pem"}),
               ArgumentError);
}

TEST(ClientAddressTest, WithoutAnAddressConnectDoesNothing) {
  ManualLoop loop;
  GameClient client(loop, "");
  Task<void> connecting = client.connect();
  EXPECT_TRUE(connecting.isReady());
  EXPECT_EQ(client.status(), kIdle);
}

TEST_F(ClientOnPeerTest, BinaryFramesAreIgnoredAndBadTextFramesAreLoggedWhileTheConnectionStays) {
  GameClient& client = connectToPeer();
  const std::string badRules = R"({"v":2,"type":"gameStarted","rules":{"goatMarks":0},"seedCommitment":"00"})";
  const struct {
    const char* name;
    std::string frame;
    bool binary;
    std::optional<std::string> logged;
  } cases[] = {
      {"binary", "\x01\x02", true, std::nullopt},
      {"not an object", "[1]", false, "GameClient: dropping a bad frame: " + refusalOf("[1]")},
      {"rules the rules reader refuses", badRules, false, "GameClient: dropping a bad frame: " + refusalOf(badRules)},
      {"one character too long", std::string(kMaxFrameCharacters + 1, ' '), false,
       "GameClient: dropping a bad frame: frame too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logged_.clear();
    messages_.clear();
    c.binary ? peer_.sendBinary(c.frame) : peer_.sendText(c.frame);
    peer_.send(Pong{});  // the next frame arrives: the bad one was dropped, the connection kept
    ASSERT_TRUE(waitUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, (std::vector<ServerMessage>{Pong{}}));
    EXPECT_EQ(logged_, c.logged ? std::vector<std::string>{*c.logged} : std::vector<std::string>{});
    EXPECT_EQ(client.status(), kConnected);
  }
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kConnected}));
}

// The longest frame the protocol allows, in characters that take four bytes each, gets through
// libsoup's limit on a payload.
TEST_F(ClientOnPeerTest, TheLongestFrameArrivesWholeInFourByteCharacters) {
  connectToPeer();
  const std::string envelope = encodeServerMessage(ErrorMessage{"x", ""});
  std::string text;
  for (std::size_t i = envelope.size(); i < kMaxFrameCharacters; ++i) text += "\xF0\x9F\x82\xA1";
  peer_.send(ErrorMessage{"x", text});
  ASSERT_TRUE(waitUntil([&] { return !messages_.empty() || client_->status() != kConnected; }));
  EXPECT_EQ(messages_.front(), ServerMessage(ErrorMessage{"x", text}));
}

TEST_F(ClientOnPeerTest, SendWritesTheEncodedFrameAndAfterCloseWritesAndLogsNothing) {
  GameClient& client = connectToPeer();
  client.send(JoinRoom{"ABCDE", "Ann"});
  ASSERT_TRUE(waitUntil([&] { return peer_.received().size() == 1; }));
  EXPECT_EQ(peer_.received()[0], encodeClientMessage(JoinRoom{"ABCDE", "Ann"}));

  client.close();
  logged_.clear();
  client.send(StartGame{});
  ASSERT_TRUE(waitUntil([&] { return !peer_.isOpen(0); }));
  EXPECT_EQ(peer_.received().size(), 1u);
  EXPECT_TRUE(logged_.empty());
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kConnected, kIdle}));
}

// A drop reconnects only while a table is held: forgetTable() lets the connection end for good.
TEST_F(ClientOnPeerTest, ADropAfterForgetTableEndsDisconnectedWithoutAReconnection) {
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "table forgotten" : "table held");
    statuses_.clear();
    messages_.clear();
    GameClient& client = connectToPeer();
    peer_.send(SessionToken{"token", 1});
    peer_.send(RoomState{"ABCDE", {}, 0, 1, false});
    ASSERT_TRUE(waitUntil([&] { return messages_.size() == 2; }));
    EXPECT_EQ(client.sessionToken(), "token");
    EXPECT_EQ(client.roomCode(), "ABCDE");
    if (forget) client.forgetTable();
    peer_.closeNewest();
    ASSERT_TRUE(waitUntil([&] { return client.status() != kConnected; }));
    const Statuses expected = forget ? Statuses{kConnecting, kConnected, kDisconnected}
                                     : Statuses{kConnecting, kConnected, kDisconnected, kReconnecting};
    EXPECT_EQ(statuses_, expected);
    EXPECT_EQ(client.reconnectPending(), !forget);
    EXPECT_EQ(loop_.pendingTimers(), forget ? 0u : 1u);
  }
}

TEST_F(ClientOnPeerTest, CloseWhileAReconnectionWaitsCancelsIt) {
  GameClient& client = connectToPeer();
  peer_.send(SessionToken{"token", 1});
  peer_.send(RoomState{"ABCDE", {}, 0, 1, false});
  ASSERT_TRUE(waitUntil([&] { return messages_.size() == 2; }));
  peer_.closeNewest();
  ASSERT_TRUE(waitUntil([&] { return client.reconnectPending(); }));
  client.close();
  EXPECT_EQ(client.status(), kIdle);
  EXPECT_EQ(loop_.pendingTimers(), 0u);
  EXPECT_EQ(client.sessionToken(), std::nullopt);
  EXPECT_EQ(client.roomCode(), std::nullopt);
  loop_.advance(1min);
  EXPECT_EQ(peer_.connections(), 1u);
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kConnected, kDisconnected, kReconnecting, kIdle}));
}

TEST_F(ClientOnPeerTest, CloseWhileConnectingClosesTheConnectionOnceItIsUp) {
  GameClient& client = makeClient(peer_.url());
  Task<void> connecting = client.connect();
  client.close();
  ASSERT_TRUE(waitUntil([&] { return connecting.isReady(); }));
  ASSERT_TRUE(waitUntil([&] { return peer_.connections() == 1 && !peer_.isOpen(0); }));
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kIdle}));
  EXPECT_EQ(loop_.pendingTimers(), 0u);
}

TEST_F(ClientOnPeerTest, ConnectWhileConnectedClosesTheOldConnectionFirst) {
  GameClient& client = connectToPeer();
  Task<void> again = client.connect();
  // What the old connection says from now on, its end among it, is no longer the client's business.
  peer_.send(Pong{});
  peer_.closeNewest();
  ASSERT_TRUE(waitUntil([&] { return again.isReady(); }));
  ASSERT_TRUE(waitUntil([&] { return peer_.connections() == 2 && !peer_.isOpen(0); }));
  EXPECT_TRUE(peer_.isOpen(1));
  EXPECT_EQ(statuses_, (Statuses{kConnecting, kConnected, kConnecting, kConnected}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(client.status(), kConnected);
}

TEST_F(ClientOnPeerTest, DestroyingTheClientFailsAConnectStillUnderWay) {
  makeClient(peer_.url());
  Task<void> connecting = client_->connect();
  destroyClient();
  ASSERT_TRUE(connecting.isReady());
  EXPECT_THROW(connecting.result(), StateError);
}

// --- Pure parts

TEST(ReconnectDelayTest, DoublesFromHalfASecondAndStopsAtTenSeconds) {
  const std::pair<int, int> cases[] = {{0, 500}, {1, 1000}, {2, 2000}, {3, 4000}, {4, 8000},
                                       {5, 10000}, {6, 10000}, {31, 10000}, {1000, 10000}};
  for (const auto& [attempt, delay] : cases) EXPECT_EQ(reconnectDelay(attempt), Duration(delay)) << attempt;
}

TEST(ServerUrlTest, TheEnvironmentOverridesTheBuildsAddressUnlessEmpty) {
  const char* saved = std::getenv("TAMRIK_SERVER_URL");
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  const struct {
    std::optional<std::string> environment;
    std::string expected;
  } cases[] = {
      {std::nullopt, kBuildServerUrl},
      {"", kBuildServerUrl},
      {"wss://tables.example:9000", "wss://tables.example:9000"},
  };
  for (const auto& c : cases) {
    c.environment ? setenv("TAMRIK_SERVER_URL", c.environment->c_str(), 1) : unsetenv("TAMRIK_SERVER_URL");
    EXPECT_EQ(configuredServerUrl(), c.expected);
  }
  before ? setenv("TAMRIK_SERVER_URL", before->c_str(), 1) : unsetenv("TAMRIK_SERVER_URL");
}

}  // namespace
}  // namespace tamrik::online
