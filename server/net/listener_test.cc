/*
 * Drives the listener over real loopback sockets and checks what clients receive, which close
 * codes and HTTP statuses they get, and what the handler hears. A TestServer binds a port the
 * kernel picks and runs the io_context on two threads, while the test thread plays the clients.
 * EchoHandler is called on those I/O threads and records events under a mutex, so tests wait on
 * its condition variable before reading results that may lag behind the client. Destroying a
 * TestServer stops the listener, joins the threads and only then checks the order of events per
 * connection.
 */
#include "server/net/listener.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/net/testing/self_signed.h"
#include "server/net/testing/ws_client.h"

namespace tamrik::server {
namespace {

using namespace std::chrono_literals;
using testing::ClientTls;
using testing::ConnectError;
using testing::HttpClient;
using testing::ServerAddress;
using testing::WsClient;
using testing::httpGet;

// The game side of these tests: it echoes every frame, except "close policy" and "close goingAway",
// which it answers with "last" and then a close for that reason, and "burst", which it answers with
// more than the socket can take at once. It records what it hears, per connection.
class EchoHandler final : public ConnectionHandler {
 public:
  void opened(std::shared_ptr<ClientLink> link) override {
    std::lock_guard lock(mutex_);
    events_[link->id()].push_back("opened");
    // std::move is only a cast here: the pointer is emptied inside the assignment, after
    // link->id() has picked the slot.
    links_[link->id()] = std::move(link);
    changed_.notify_all();
  }

  void received(ConnectionId id, std::string frame) override {
    // The link is copied out under the lock and used after it is released, so sending never
    // happens with the mutex held.
    std::shared_ptr<ClientLink> link;
    {
      std::lock_guard lock(mutex_);
      events_[id].push_back("received " + frame);
      link = links_[id];
    }
    if (frame == "burst") {
      // 64 frames of 60000 bytes are 3,840,000 bytes, queued in the session and written one at a
      // time. Each is larger than kMaxFrameBytes, which limits only what the server reads.
      for (int i = 0; i < 64; ++i) link->send(std::string(60000, 'b'));
    } else if (frame.starts_with("close ")) {
      link->send("last");
      // send() and close() post to the same strand in this order, so "last" is in the outbox
      // before the close starts, and the close frame waits until the outbox is empty.
      link->close(frame == "close policy" ? CloseReason::policy : CloseReason::goingAway);
    } else {
      link->send(std::move(frame));
    }
  }

  void closed(ConnectionId id) override {
    std::lock_guard lock(mutex_);
    events_[id].push_back("closed");
    // Only the link goes; the events stay for received() and the order check at the end.
    links_.erase(id);
    ++closedCount_;
    changed_.notify_all();
  }

  // Waits until `count` connections have closed, at most `limit`.
  bool waitForClosed(int count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before any waiting, so a limit of 0ms asks whether the count has
    // been reached already.
    return changed_.wait_for(lock, limit, [&] { return closedCount_ >= count; });
  }

  bool waitForOpen(int count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    // Counts the links held now, not those ever opened: a connection that has closed no longer
    // counts.
    return changed_.wait_for(lock, limit, [&] { return static_cast<int>(links_.size()) >= count; });
  }

  // Frames come grouped by ascending connection id, and in order of arrival within one connection.
  // The 9 cut off is the length of "received " with its space.
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> frames;
    for (const auto& [id, events] : events_) {
      for (const std::string& event : events) {
        if (event.starts_with("received ")) frames.push_back(event.substr(9));
      }
    }
    return frames;
  }

  // Every connection heard of as opened first, closed last and once, frames in between.
  void expectOrderPerConnection() {
    std::lock_guard lock(mutex_);
    for (const auto& [id, events] : events_) {
      // Fewer than two events means a connection without its opening or its close. The fatal
      // assertion leaves the function, so front() and back() below are not reached on an empty
      // list.
      ASSERT_GE(events.size(), 2U) << id;
      EXPECT_EQ(events.front(), "opened") << id;
      EXPECT_EQ(events.back(), "closed") << id;
      // Writing i + 1 < size() skips the last event without subtracting from an unsigned size:
      // with three events only index 1 is checked, with two none.
      for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_TRUE(events[i].starts_with("received ")) << id;
    }
  }

 private:
  // Guards all the fields below, which both I/O threads write and the test thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<ConnectionId, std::vector<std::string>> events_;
  std::map<ConnectionId, std::shared_ptr<ClientLink>> links_;
  int closedCount_ = 0;
};

ListenerConfig testConfig() {
  ListenerConfig config;
  config.host = "127.0.0.1";
  // Port 0 lets the kernel choose a free port, so servers do not collide; endpoint() tells which
  // one it was.
  config.port = 0;
  // High enough to keep the frame limit out of the way; the flood test lowers it.
  config.framesPerSecond = 1000;
  config.handshakeTimeout = 5s;
  return config;
}

// A listener on loopback run by two I/O threads. When it goes it stops the listener, waits for its
// threads and checks the order of what the handler heard.
class TestServer {
 public:
  explicit TestServer(ListenerConfig config = testConfig())
      : host_(config.host), listener_(io_, std::move(config), handler, metrics) {
    // Starting first gives io_ work to do: run() returns at once on an io_context that has none,
    // and the threads would end.
    listener_.start();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }

  ~TestServer() {
    stop();
    // Ends run() even when the stop did not report back in time, so the joins below cannot wait on
    // pending operations. The order check follows the joins, when no thread can add events any
    // more.
    io_.stop();
    for (std::thread& thread : threads_) thread.join();
    handler.expectOrderPerConnection();
  }

  ServerAddress address() const { return {host_, listener_.endpoint().port()}; }

  // Calls stop() and returns whether it reported back within `limit`.
  bool stop(std::chrono::milliseconds limit = 5s) {
    // Only the first call reaches the listener; later ones wait on the same future again, which
    // wait_for does not use up. So a test may call stop(0ms) and then stop(), and the destructor
    // may call it once more.
    if (!stopped_) {
      stopped_.emplace();
      listener_.stop([this] { stopped_->set_value(); });
      stoppedFuture_ = stopped_->get_future();
    }
    return stoppedFuture_.wait_for(limit) == std::future_status::ready;
  }

  // The request takes a connection of its own, which counts towards the limits but not in
  // tamrik_connections, as that counts open WebSockets only.
  std::string metricsText() { return httpGet(address(), "/metrics").body; }

  // Declared before io_ and listener_, so the handler and the metrics are built before them and
  // destroyed after them; sessions held by pending operations refer to both.
  EchoHandler handler;
  Metrics metrics;

 private:
  // Copied from the config before the listener's initializer moves the config away, which holds
  // only while this member is declared ahead of listener_.
  const std::string host_;
  boost::asio::io_context io_;
  Listener listener_;
  std::vector<std::thread> threads_;
  std::optional<std::promise<void>> stopped_;
  std::future<void> stoppedFuture_;
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(Listener, UpgradesAndEchoesTextFramesInOrderOnEitherFamily) {
  for (const std::string_view host : {"127.0.0.1", "::1"}) {
    ListenerConfig config = testConfig();
    config.host = host;
    // An optional lets the constructor run inside the try block while the server lives on after
    // it.
    std::optional<TestServer> server;
    try {
      server.emplace(config);
    } catch (const StartError& error) {
      if (host == "::1") GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
      throw;
    }
    WsClient client(server->address());
    for (const std::string_view frame : {"one", "two", "{\"v\":2}"}) client.send(frame);
    for (const std::string_view frame : {"one", "two", "{\"v\":2}"}) EXPECT_EQ(client.receive(), frame) << host;
    const std::string metrics = server->metricsText();
    EXPECT_TRUE(contains(metrics, "tamrik_connections 1\n")) << metrics;
    EXPECT_TRUE(contains(metrics, "tamrik_frames_in_total 3\n")) << metrics;
    EXPECT_TRUE(contains(metrics, "tamrik_frames_out_total 3\n")) << metrics;
    client.close();
    EXPECT_TRUE(server->handler.waitForClosed(1)) << host;
    EXPECT_EQ(server->handler.received(), (std::vector<std::string>{"one", "two", "{\"v\":2}"}));
  }
}

TEST(Listener, TheGameSidesCloseSendsWhatIsQueuedThenTheCodeOfItsReason) {
  TestServer server;
  struct Case {
    std::string_view frame;
    int code;
  };
  for (const Case c : {Case{"close policy", 1008}, Case{"close goingAway", 1001}}) {
    WsClient client(server.address());
    client.send(c.frame);
    EXPECT_EQ(client.receive(), "last") << c.frame;
    EXPECT_EQ(client.waitForClose(), c.code) << c.frame;
  }
  EXPECT_TRUE(server.handler.waitForClosed(2));
}

TEST(Listener, APeerThatGoesWhileFramesAreOnTheirWayEndsOnlyItsConnection) {
  TestServer server;
  constexpr int kPeers = 12;
  for (int i = 0; i < kPeers; ++i) {
    WsClient client(server.address());
    client.send("burst");
    ASSERT_TRUE(client.receive());  // the burst is under way; the client goes without a close
  }
  // A lost peer may show up as a failed read, a failed write or both, but end() acts once per
  // session, so the count reaches 12 with one close for each.
  EXPECT_TRUE(server.handler.waitForClosed(kPeers));
  WsClient after(server.address());
  after.send("still serving");
  EXPECT_EQ(after.receive(), "still serving");
  after.close();
}

TEST(Listener, PlainHttpAnswersHealthAndMetricsOnTheSamePort) {
  TestServer server;
  WsClient client(server.address());
  // The client may finish its handshake before the server's onOpen has run. The gauge is raised
  // before the handler is told, so after this wait it reads 1.
  ASSERT_TRUE(server.handler.waitForOpen(1));
  const testing::HttpAnswer health = httpGet(server.address(), "/healthz");
  EXPECT_EQ(health.status, 200U);
  EXPECT_EQ(health.body, "ok\n");
  const testing::HttpAnswer metrics = httpGet(server.address(), "/metrics");
  EXPECT_EQ(metrics.status, 200U);
  EXPECT_EQ(metrics.contentType, "text/plain; version=0.0.4");
  EXPECT_TRUE(contains(metrics.body, "# TYPE tamrik_connections gauge\ntamrik_connections 1\n")) << metrics.body;
  EXPECT_EQ(httpGet(server.address(), "/elsewhere").status, 404U);
}

class TlsListener : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the directories of tests running side by side apart.
    directory_ = std::filesystem::temp_directory_path() /
                 ("tamrik-net-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
    files_ = testing::writeSelfSigned(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  ListenerConfig tlsConfig() const {
    ListenerConfig config = testConfig();
    config.tls = TlsFiles{files_.certificate.string(), files_.key.string()};
    return config;
  }

  std::filesystem::path directory_;
  testing::CertificateFiles files_;
};

TEST_F(TlsListener, ServesWebSocketsAndHttpUnderTheGivenCertificate) {
  TestServer server(tlsConfig());
  for (const ClientTls& tls : {ClientTls{files_.certificate.string(), false}, ClientTls{"", true}}) {
    WsClient client(server.address(), tls);
    client.send("over tls");
    EXPECT_EQ(client.receive(), "over tls");
    client.close();
  }
  const testing::HttpAnswer health = httpGet(server.address(), "/healthz", ClientTls{files_.certificate.string()});
  EXPECT_EQ(health.status, 200U);
  EXPECT_EQ(health.body, "ok\n");
  // The server fails its TLS handshake on the plain request, so the client never gets an upgrade.
  EXPECT_THROW(WsClient(server.address(), std::nullopt, 2s), ConnectError);  // plain to a TLS port
  // Two, not three: the failed handshake never opened a WebSocket, so the handler hears nothing of
  // it.
  EXPECT_TRUE(server.handler.waitForClosed(2));
}

TEST_F(TlsListener, UnusableFilesOrAddressesStopTheStartWithAClearMessage) {
  std::filesystem::create_directories(directory_ / "other");
  const std::filesystem::path otherKey = testing::writeSelfSigned(directory_ / "other").key;  // a second pair's
  const std::filesystem::path garbage = directory_ / "garbage.pem";
  std::ofstream(garbage) << "not a key\n";
  const std::string certificate = files_.certificate.string();
  struct Case {
    std::string certificate;
    std::string key;
    std::string message;
  };
  // The messages are compared as prefixes. The one for a garbage key stops after the colon,
  // leaving OpenSSL's reason open.
  const Case cases[] = {
      {(directory_ / "missing.pem").string(), files_.key.string(),
       "cannot read the TLS certificate " + (directory_ / "missing.pem").string() + ": No such file or directory"},
      {certificate, (directory_ / "missing.pem").string(),
       "cannot read the TLS key " + (directory_ / "missing.pem").string() + ": No such file or directory"},
      {garbage.string(), files_.key.string(), "cannot use the TLS certificate " + garbage.string() + ": no start line"},
      {certificate, garbage.string(), "cannot use the TLS key " + garbage.string() + ": "},
      {certificate, otherKey.string(), "cannot use the TLS key " + otherKey.string() + ": key values mismatch"},
  };
  // Never run: the constructor loads the files, resolves and binds synchronously, so its errors
  // arrive as exceptions.
  boost::asio::io_context io;
  EchoHandler handler;
  Metrics metrics;
  for (const Case& c : cases) {
    ListenerConfig config = testConfig();
    config.tls = TlsFiles{c.certificate, c.key};
    try {
      Listener listener(io, config, handler, metrics);
      ADD_FAILURE() << "started with " << c.certificate << " and " << c.key;
    } catch (const StartError& error) {
      EXPECT_TRUE(std::string_view(error.what()).starts_with(c.message)) << error.what();
    }
  }
  // The constructor already listens, so the port is taken without start().
  const Listener taken(io, testConfig(), handler, metrics);
  ListenerConfig again = testConfig();
  again.port = taken.endpoint().port();
  try {
    Listener listener(io, again, handler, metrics);
    ADD_FAILURE() << "bound a port in use";
  } catch (const StartError& error) {
    EXPECT_TRUE(std::string_view(error.what()).starts_with("cannot listen on 127.0.0.1 port ")) << error.what();
  }
}

TEST(Listener, ConnectionsBeyondTheLimitsAreRefusedWith503UntilOneCloses) {
  struct Case {
    int total;
    int perAddress;
  };
  // Each case lets one limit bite alone. With two clients open, {2, 100} fails on the total (2 < 2
  // is false), while {100, 2} passes the total and fails on the address.
  for (const Case c : {Case{2, 100}, Case{100, 2}}) {
    ListenerConfig config = testConfig();
    config.maxConnections = c.total;
    config.maxConnectionsPerAddress = c.perAddress;
    TestServer server(config);
    std::vector<WsClient> clients;
    clients.emplace_back(server.address());
    clients.emplace_back(server.address());
    try {
      WsClient refused(server.address());
      ADD_FAILURE() << "a third connection was accepted, limits " << c.total << "/" << c.perAddress;
    } catch (const ConnectError& error) {
      EXPECT_EQ(error.httpStatus, 503U) << error.what();
    }
    clients.front().close();
    ASSERT_TRUE(server.handler.waitForClosed(1));
    // The closed connection's slot is freed once its session has ended, just after the handler heard.
    std::optional<WsClient> admitted;
    // Tries for about a second, 50 times 20 ms, before giving up.
    for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
      try {
        admitted.emplace(server.address());
      } catch (const ConnectError&) {
        std::this_thread::sleep_for(20ms);
      }
    }
    EXPECT_TRUE(admitted.has_value());
    // Read directly: one more connection for GET /metrics would be over the limit itself.
    EXPECT_TRUE(contains(server.metrics.prometheusText(), "tamrik_errors_total{code=\"too_many_connections\"} 1\n"));
  }
}

TEST(Listener, AFloodIsClosedWith1008AndABurstWithinTheRateIsNot) {
  ListenerConfig config = testConfig();
  config.framesPerSecond = 5;
  TestServer server(config);
  WsClient calm(server.address());
  // Five frames at once are exactly the burst that a rate of 5 allows.
  for (int i = 0; i < 5; ++i) calm.send("calm " + std::to_string(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(calm.receive(), "calm " + std::to_string(i));
  WsClient flood(server.address());
  // Beyond the burst of 5, the other 25 frames would need about five seconds at this rate, so
  // sending them at once runs over it.
  for (int i = 0; i < 30; ++i) flood.send("flood");
  EXPECT_EQ(flood.waitForClose(), 1008);
  EXPECT_TRUE(calm.isOpen());
  // Exactly one error for the many excess frames: once the close has started, onFrame drops what
  // still arrives before it reaches the limit. The calm client is untouched because each session
  // has its own limit.
  EXPECT_TRUE(contains(server.metricsText(), "tamrik_errors_total{code=\"flood\"} 1\n"));
}

TEST(Listener, BinaryAndOversizedFramesCloseTheConnectionUnheardButTheLargestTextFramePasses) {
  TestServer server;
  // 4 * 8192 + 64 = 32832 bytes; the oversized case below is a single byte longer.
  const std::string largest(kMaxFrameBytes, 'x');
  {
    WsClient client(server.address());
    client.send(largest);
    EXPECT_EQ(client.receive(), largest);
  }
  struct Case {
    std::string name;
    bool binary;
    std::string frame;
    int code;
  };
  const Case cases[] = {
      {"binary", true, "abc", 1003},
      {"oversized", false, std::string(kMaxFrameBytes + 1, 'y'), 1009},
  };
  for (const Case& c : cases) {
    WsClient client(server.address());
    if (c.binary) {
      client.sendBinary(c.frame);
    } else {
      client.send(c.frame);
    }
    EXPECT_EQ(client.waitForClose(), c.code) << c.name;
  }
  EXPECT_TRUE(server.handler.waitForClosed(3));
  // The binary frame is turned away before the handler is called, and the oversized one fails the
  // read itself, so only the largest text frame was heard.
  EXPECT_EQ(server.handler.received(), std::vector<std::string>{largest});
}

TEST(Listener, APeerThatAnswersNoPingsIsDroppedWhileOneThatDoesStays) {
  ListenerConfig config = testConfig();
  // The server pings after half of this, 200 ms, and drops the connection at 400 ms when nothing
  // has come back.
  config.idleTimeout = 400ms;
  TestServer server(config);
  WsClient silent(server.address());  // never reads, so never answers a ping
  WsClient answering(server.address());
  ASSERT_TRUE(server.handler.waitForOpen(2));
  // Three idle times of waiting, answering pings all along: nothing arrives and it stays open.
  EXPECT_EQ(answering.receive(1200ms), std::nullopt);
  EXPECT_TRUE(server.handler.waitForClosed(1));
  answering.send("still here");
  EXPECT_EQ(answering.receive(), "still here");
  EXPECT_EQ(silent.waitForClose(), 0);  // dropped without a close frame
}

TEST(Listener, StopClosesEveryWebSocketWith1001AndAnswersHealthWith503Meanwhile) {
  ListenerConfig config = testConfig();
  config.stopLimit = 1000ms;
  TestServer server(config);
  // Connected first, so accepted (in order) by the time the WebSockets after it are open.
  HttpClient probe(server.address());
  std::vector<WsClient> clients;
  for (int i = 0; i < 3; ++i) clients.emplace_back(server.address());
  WsClient silent(server.address());  // does not answer the close: cut off at the stop limit
  ASSERT_TRUE(server.handler.waitForOpen(4));
  // Returns at once with false, since the silent client still holds the stop open; the checks
  // below run while the server is stopping.
  EXPECT_FALSE(server.stop(0ms));
  for (WsClient& client : clients) EXPECT_EQ(client.waitForClose(), 1001);
  // The probe was admitted but had sent no request, so the stop left it alone. Its request must
  // arrive before the 1000 ms limit cuts it off too.
  const testing::HttpAnswer health = probe.get("/healthz");
  EXPECT_EQ(health.status, 503U);
  EXPECT_EQ(health.body, "stopping\n");
  // At the latest the stop reports after the 1000 ms limit plus 200 ms for the sessions cut off,
  // well within the default 5 s.
  EXPECT_TRUE(server.stop());
  // No wait is needed: a session tells the handler of its close before it releases its slot, and
  // the last release finishes the stop. The probe is not among the four, as it never became a
  // WebSocket.
  EXPECT_TRUE(server.handler.waitForClosed(4, 0ms));
  EXPECT_THROW(WsClient(server.address(), std::nullopt, 1s), ConnectError);  // no longer accepting
}

}  // namespace
}  // namespace tamrik::server
