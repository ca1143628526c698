#include "server/net/listener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "server/net/frame_rate_limit.h"
#include "server/net/http_routes.h"

namespace tamrik::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

constexpr std::size_t kMaxRequestBytes = 8192;
constexpr std::size_t kWriteBufferBytes = 64;
// After the stop limit has cut the last connections off, how long their sessions get to report it.
constexpr std::chrono::milliseconds kCutOffReport{200};
// After a failed accept (out of descriptors, say), before the next try.
constexpr std::chrono::milliseconds kAcceptRetry{100};

// What the hub knows of a session: the two things it asks of it, both safe from any thread.
class Session {
 public:
  virtual ~Session() = default;
  virtual void send(std::string frame) = 0;
  virtual void close(CloseReason reason) = 0;
  virtual void abort() = 0;
};

class Link final : public ClientLink {
 public:
  Link(std::weak_ptr<Session> session, ConnectionId id, std::string address)
      : session_(std::move(session)), id_(id), address_(std::move(address)) {}
  ConnectionId id() const override { return id_; }
  const std::string& address() const override { return address_; }
  void send(std::string frame) override {
    if (const auto session = session_.lock()) session->send(std::move(frame));
  }
  void close(CloseReason reason) override {
    if (const auto session = session_.lock()) session->close(reason);
  }

 private:
  const std::weak_ptr<Session> session_;
  const ConnectionId id_;
  const std::string address_;
};

// An IPv4 peer reaching an IPv6 socket counts as its IPv4 address.
std::string peerAddress(const tcp::endpoint& peer) {
  const asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

// OpenSSL's own words for what went wrong in a file it could open ("no start line", "key values
// mismatch"); Asio's message for its errors is only "asio.ssl error".
std::string openSslReason(const ErrorCode& error) {
  const char* reason = ERR_reason_error_string(static_cast<unsigned long>(error.value()));
  return reason != nullptr ? reason : error.message();
}

void checkReadable(const std::string& path, const std::string& what) {
  if (std::ifstream(path)) return;
  throw StartError("cannot read the TLS " + what + " " + path + ": " + std::strerror(errno));
}

asio::ssl::context loadTls(const TlsFiles& files) {
  checkReadable(files.certificateChain, "certificate");
  checkReadable(files.privateKey, "key");
  asio::ssl::context context(asio::ssl::context::tls_server);
  context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                      asio::ssl::context::single_dh_use);
  ErrorCode error;
  context.use_certificate_chain_file(files.certificateChain, error);
  if (error) throw StartError("cannot use the TLS certificate " + files.certificateChain + ": " + openSslReason(error));
  context.use_private_key_file(files.privateKey, asio::ssl::context::pem, error);
  // OpenSSL also checks here that the key is the certificate's ("key values mismatch").
  if (error) throw StartError("cannot use the TLS key " + files.privateKey + ": " + openSslReason(error));
  // An idle connection keeps no read or write buffers of OpenSSL's.
  SSL_CTX_set_mode(context.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  return context;
}

tcp::endpoint resolve(asio::io_context& io, const std::string& host, std::uint16_t port) {
  tcp::resolver resolver(io);
  ErrorCode error;
  const auto results = resolver.resolve(host, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || results.empty()) {
    throw StartError("cannot find the address " + host + ": " + (error ? error.message() : "no address"));
  }
  return results.begin()->endpoint();
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

enum class Admission : std::uint8_t { admitted, tooMany, stopping };

}  // namespace

struct Listener::Hub : std::enable_shared_from_this<Hub> {
  Hub(asio::io_context& io, ListenerConfig config, ConnectionHandler& handler, Metrics& metrics)
      : io(io),
        config(std::move(config)),
        handler(handler),
        metrics(metrics),
        tls(this->config.tls ? std::optional<asio::ssl::context>(loadTls(*this->config.tls)) : std::nullopt),
        strand(asio::make_strand(io)),
        acceptor(strand),
        timer(strand) {}

  void bind();
  void accept();
  void onAccept(const ErrorCode& error, tcp::socket socket);
  Admission admit(ConnectionId id, const std::string& address, const std::shared_ptr<Session>& session);
  void release(ConnectionId id, const std::string& address);
  void stop(std::function<void()> done);
  void cutOff();
  void finishStop();

  // Calls the handler, keeping what it throws inside the network side.
  void tell(std::string_view what, const std::function<void()>& call) { log::runCatching(what, call); }

  asio::io_context& io;
  const ListenerConfig config;
  ConnectionHandler& handler;
  Metrics& metrics;
  std::optional<asio::ssl::context> tls;
  std::atomic<ConnectionId> nextId{1};
  std::atomic<bool> stopping{false};

  // On `strand`.
  asio::strand<asio::io_context::executor_type> strand;
  tcp::acceptor acceptor;
  asio::steady_timer timer;  // the accept retry, then the stop limit
  std::function<void()> stopped;

  std::mutex mutex;
  std::map<ConnectionId, std::weak_ptr<Session>> live;        // guarded by mutex
  std::map<std::string, int, std::less<>> liveByAddress;       // guarded by mutex
};

namespace {

using Hub = Listener::Hub;

// One connection from its first byte to its end, on its own strand: a TLS handshake when the port
// speaks TLS, one HTTP request, then either an HTTP answer or a WebSocket. One read and one write
// (a close frame counts as one) are outstanding at most.
template <bool kTls>
class WebSession final : public Session, public std::enable_shared_from_this<WebSession<kTls>> {
 public:
  using Transport = std::conditional_t<kTls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  WebSession(std::shared_ptr<Hub> hub, tcp::socket socket, ConnectionId id, std::string address)
      : hub_(std::move(hub)),
        executor_(socket.get_executor()),
        id_(id),
        address_(std::move(address)),
        stream_(makeStream(*hub_, std::move(socket))),
        limit_(hub_->config.framesPerSecond) {}

  void start(Admission admission) {
    asio::dispatch(executor_, [self = this->shared_from_this(), admission] { self->begin(admission); });
  }

  void send(std::string frame) override {
    asio::post(executor_, [self = this->shared_from_this(), frame = std::move(frame)]() mutable {
      self->queue(std::move(frame));
    });
  }

  void close(CloseReason reason) override {
    // Before the WebSocket is open the connection ends by itself: an HTTP answer, or an upgrade that
    // finds the server stopping (see onOpen); stop() cuts off what is still there at its limit.
    asio::post(executor_, [self = this->shared_from_this(), reason] {
      if (!self->open_) return;
      self->startClose(reason == CloseReason::policy ? websocket::close_code::policy_error
                                                     : websocket::close_code::going_away);
    });
  }

  void abort() override {
    asio::post(executor_, [self = this->shared_from_this()] { self->cutOff(); });
  }

 private:
  static websocket::stream<Transport> makeStream(Hub& hub, tcp::socket socket) {
    if constexpr (kTls) {
      return websocket::stream<Transport>(std::move(socket), *hub.tls);
    } else {
      return websocket::stream<Transport>(std::move(socket));
    }
  }

  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  // 1. The TLS handshake, if any, then the request.
  void begin(Admission admission) {
    if (admission == Admission::stopping) return cutOff();
    admitted_ = admission == Admission::admitted;
    lowest().expires_after(hub_->config.handshakeTimeout);
    if constexpr (kTls) {
      stream_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                           [self = this->shared_from_this()](const ErrorCode& error) {
                                             if (error) return self->end();
                                             self->readRequest();
                                           });
    } else {
      readRequest();
    }
  }

  void readRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestBytes);
    parser_->body_limit(kMaxRequestBytes);
    http::async_read(stream_.next_layer(), buffer_, *parser_,
                     [self = this->shared_from_this()](const ErrorCode& error, std::size_t) { self->onRequest(error); });
  }

  // 2. The request: a refusal, an upgrade or a plain answer.
  void onRequest(const ErrorCode& error) {
    if (error) return end();
    http::request<http::string_body> request = parser_->release();
    parser_.reset();
    releaseBuffer();
    if (!admitted_) return reply(HttpReply{503, "text/plain; charset=utf-8", "too many connections\n"});
    const Serving serving = hub_->stopping ? Serving::stopping : Serving::yes;
    if (!websocket::is_upgrade(request)) {
      return reply(answerHttp(view(request.method_string()), view(request.target()), serving, hub_->metrics));
    }
    if (serving == Serving::stopping) return reply(HttpReply{503, "text/plain; charset=utf-8", "stopping\n"});
    lowest().expires_never();
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.handshake_timeout = hub_->config.handshakeTimeout;
    timeouts.idle_timeout = hub_->config.idleTimeout;
    timeouts.keep_alive_pings = true;
    stream_.set_option(timeouts);
    stream_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "tamrik-server"); }));
    stream_.read_message_max(kMaxFrameBytes);
    // Frames go out whole, straight from the queue: Beast's write buffer (4 KB by default, kept from
    // the first write on) would only hold a copy of each.
    stream_.auto_fragment(false);
    stream_.write_buffer_bytes(kWriteBufferBytes);
    stream_.async_accept(request, [self = this->shared_from_this()](const ErrorCode& failed) { self->onOpen(failed); });
  }

  void reply(const HttpReply& answer) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), 11);
    response->set(http::field::server, "tamrik-server");
    response->set(http::field::content_type, answer.contentType);
    response->keep_alive(false);
    response->body() = answer.body;
    response->prepare_payload();
    http::async_write(stream_.next_layer(), *response,
                      [self = this->shared_from_this(), response](const ErrorCode&, std::size_t) { self->hangUp(); });
  }

  // After a plain answer: the TLS close alert, if any, then the socket.
  void hangUp() {
    if constexpr (kTls) {
      lowest().expires_after(hub_->config.handshakeTimeout);
      stream_.next_layer().async_shutdown([self = this->shared_from_this()](const ErrorCode&) { self->cutOff(); });
    } else {
      ErrorCode ignored;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      cutOff();
    }
  }

  // 3. The WebSocket is open: the handler hears of it, then of every frame.
  void onOpen(const ErrorCode& error) {
    if (error) return end();
    open_ = true;
    hub_->metrics.connectionOpened();
    log::info("connection " + std::to_string(id_) + " opened from " + address_);
    auto link = std::make_shared<Link>(this->weak_from_this(), id_, address_);
    hub_->tell("the game side failed on a new connection", [&] { hub_->handler.opened(std::move(link)); });
    if (hub_->stopping) startClose(websocket::close_code::going_away);  // too late for stop() to see it
    readFrame();
  }

  void readFrame() {
    stream_.async_read(buffer_, [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
      self->onFrame(error);
    });
  }

  void onFrame(const ErrorCode& error) {
    if (error) return end();
    if (closeCode_) {  // closing: what still comes is not for the game side
      releaseBuffer();
      return readFrame();
    }
    if (!stream_.got_text()) {
      log::info("connection " + std::to_string(id_) + " sent a binary frame");
      return startClose(websocket::close_code::unknown_data);
    }
    if (!limit_.take(FrameRateLimit::Clock::now())) {
      hub_->metrics.error("flood");
      log::info("connection " + std::to_string(id_) + " flooded");
      return startClose(websocket::close_code::policy_error);
    }
    std::string frame = beast::buffers_to_string(buffer_.data());
    releaseBuffer();
    hub_->metrics.frameIn();
    hub_->tell("the game side failed on a frame", [&] { hub_->handler.received(id_, std::move(frame)); });
    readFrame();
  }

  // An idle connection holds no buffer.
  void releaseBuffer() {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

  // 4. Frames out, one write at a time, and the close frame after the last of them.
  void queue(std::string frame) {
    if (!open_ || closeCode_ || ended_) return;
    outbox_.push_back(std::move(frame));
    if (!writing_) writeNext();
  }

  void startClose(websocket::close_code code) {
    if (closeCode_ || ended_) return;
    closeCode_ = code;
    if (!writing_) writeNext();
  }

  void writeNext() {
    writing_ = true;
    if (!outbox_.empty()) {
      stream_.text(true);
      stream_.async_write(asio::buffer(outbox_.front()),
                          [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                            self->outbox_.pop_front();  // end() keeps the frame on its way for this
                            if (self->ended_) return;
                            if (error) return self->cutOff();
                            self->hub_->metrics.frameOut();
                            self->writeNext();
                          });
      return;
    }
    if (closeCode_ && !closeSent_) {
      closeSent_ = true;
      // Beast reads on to the peer's close frame, then tears the transport down.
      stream_.async_close(*closeCode_, [self = this->shared_from_this()](const ErrorCode&) { self->end(); });
      return;
    }
    writing_ = false;
  }

  void cutOff() {
    lowest().close();
    end();
  }

  // 5. The end, reached once whichever way the connection went; operations still pending only find it
  // ended.
  void end() {
    if (ended_) return;
    ended_ = true;
    // The frame being written stays until its write completes: the write still reads it.
    if (writing_ && !outbox_.empty()) {
      outbox_.erase(std::next(outbox_.begin()), outbox_.end());
    } else {
      outbox_.clear();
    }
    if (open_) {
      hub_->metrics.connectionClosed();
      log::info("connection " + std::to_string(id_) + " closed");
      hub_->tell("the game side failed on a closed connection", [&] { hub_->handler.closed(id_); });
    }
    if (admitted_) hub_->release(id_, address_);
  }

  const std::shared_ptr<Hub> hub_;
  const asio::any_io_executor executor_;
  const ConnectionId id_;
  const std::string address_;
  websocket::stream<Transport> stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;  // while reading the request
  std::list<std::string> outbox_;  // a list: unlike a deque, empty costs nothing
  FrameRateLimit limit_;
  std::optional<websocket::close_code> closeCode_;
  bool admitted_ = false;
  bool open_ = false;
  bool writing_ = false;
  bool closeSent_ = false;
  bool ended_ = false;
};

}  // namespace

void Listener::Hub::bind() {
  const tcp::endpoint endpoint = resolve(io, config.host, config.port);
  ErrorCode error;
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    throw StartError("cannot listen on " + config.host + " port " + std::to_string(config.port) + ": " +
                     error.message());
  }
}

void Listener::Hub::accept() {
  acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](const ErrorCode& error, tcp::socket socket) {
    self->onAccept(error, std::move(socket));
  });
}

void Listener::Hub::onAccept(const ErrorCode& error, tcp::socket socket) {
  if (stopping || !acceptor.is_open()) return;
  if (error) {
    log::warning("accepting a connection failed: " + error.message());
    timer.expires_after(kAcceptRetry);
    timer.async_wait([self = shared_from_this()](const ErrorCode& failed) {
      if (!failed) self->accept();
    });
    return;
  }
  ErrorCode noPeer;
  const tcp::endpoint peer = socket.remote_endpoint(noPeer);
  if (!noPeer) {
    const ConnectionId id = nextId++;
    const std::string address = peerAddress(peer);
    const auto open = [&]<bool kTls>() {
      auto session = std::make_shared<WebSession<kTls>>(shared_from_this(), std::move(socket), id, address);
      session->start(admit(id, address, session));
    };
    if (tls) {
      open.template operator()<true>();
    } else {
      open.template operator()<false>();
    }
  }
  accept();
}

Admission Listener::Hub::admit(ConnectionId id, const std::string& address, const std::shared_ptr<Session>& session) {
  {
    std::lock_guard lock(mutex);
    if (stopping) return Admission::stopping;
    int& fromAddress = liveByAddress[address];
    if (static_cast<int>(live.size()) < config.maxConnections && fromAddress < config.maxConnectionsPerAddress) {
      ++fromAddress;
      live.emplace(id, session);
      return Admission::admitted;
    }
    if (fromAddress == 0) liveByAddress.erase(address);
  }
  metrics.error("too_many_connections");
  log::info("connection " + std::to_string(id) + " from " + address + " refused: too many connections");
  return Admission::tooMany;
}

void Listener::Hub::release(ConnectionId id, const std::string& address) {
  bool last = false;
  {
    std::lock_guard lock(mutex);
    live.erase(id);
    const auto found = liveByAddress.find(address);
    if (found != liveByAddress.end() && --found->second == 0) liveByAddress.erase(found);
    last = stopping && live.empty();
  }
  if (last) asio::post(strand, [self = shared_from_this()] { self->finishStop(); });
}

void Listener::Hub::stop(std::function<void()> done) {
  asio::dispatch(strand, [self = shared_from_this(), done = std::move(done)]() mutable {
    std::vector<std::shared_ptr<Session>> sessions;
    {
      std::lock_guard lock(self->mutex);
      if (self->stopping) return;
      self->stopping = true;
      for (const auto& [id, session] : self->live) {
        if (auto held = session.lock()) sessions.push_back(std::move(held));
      }
    }
    log::info("stopping: closing " + std::to_string(sessions.size()) + " connections");
    self->stopped = std::move(done);
    ErrorCode ignored;
    self->acceptor.close(ignored);
    self->timer.cancel();
    if (sessions.empty()) return self->finishStop();
    for (const auto& session : sessions) session->close(CloseReason::goingAway);
    self->timer.expires_after(self->config.stopLimit);
    self->timer.async_wait([self](const ErrorCode& error) {
      if (!error) self->cutOff();
    });
  });
}

void Listener::Hub::cutOff() {
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mutex);
    for (const auto& [id, session] : live) {
      if (auto held = session.lock()) sessions.push_back(std::move(held));
    }
  }
  if (!sessions.empty()) log::warning("stopping: cutting off " + std::to_string(sessions.size()) + " connections");
  for (const auto& session : sessions) session->abort();
  timer.expires_after(kCutOffReport);
  timer.async_wait([self = shared_from_this()](const ErrorCode& error) {
    if (!error) self->finishStop();
  });
}

void Listener::Hub::finishStop() {
  if (!stopped) return;
  timer.cancel();
  log::info("stopped");
  std::exchange(stopped, {})();
}

Listener::Listener(asio::io_context& io, ListenerConfig config, ConnectionHandler& handler, Metrics& metrics)
    : hub_(std::make_shared<Hub>(io, std::move(config), handler, metrics)) {
  hub_->bind();
}

Listener::~Listener() {
  ErrorCode ignored;
  hub_->acceptor.close(ignored);
}

tcp::endpoint Listener::endpoint() const {
  ErrorCode ignored;
  return hub_->acceptor.local_endpoint(ignored);
}

void Listener::start() {
  asio::dispatch(hub_->strand, [hub = hub_] {
    log::info("listening on " + hub->config.host + " port " + std::to_string(hub->acceptor.local_endpoint().port()) +
              (hub->tls ? " (TLS)" : ""));
    hub->accept();
  });
}

void Listener::stop(std::function<void()> stopped) { hub_->stop(std::move(stopped)); }

}  // namespace tamrik::server
