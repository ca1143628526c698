/*
 * Gives tests blocking calls on top of Asio's asynchronous operations. An operation is started
 * with a handler that sets a flag, and runUntil() then drives the connection's own io_context
 * until that flag is set or time is up. The public classes hold an abstract Connection whose
 * templated implementation uses plain TCP or TLS, chosen once in the constructor. Connecting goes
 * through connectTransport(), followed for WebSockets by the upgrade. WebSocket reads leave their
 * outcome in fields of the base class, which the WsClient methods inspect after awaitRead().
 */
#include "server/net/testing/ws_client.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace tamrik::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

// Runs `io` until `done` or the limit, whichever comes first; true when done.
bool runUntil(asio::io_context& io, const bool& done, Limit limit) {
  // `done` is a reference to the flag that a handler sets, so the loop sees the change as soon as
  // that handler has run. Handlers of other operations pending on `io` may run here as well.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // An io_context that ran out of work stays stopped and would run nothing until restarted.
  io.restart();
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // A result of 0 can also mean that the deadline passed; stopped() tells the two apart.
    if (io.run_one_until(deadline) == 0 && io.stopped()) break;  // out of work
  }
  return done;
}

// The caller must keep the returned context as long as the stream built from it. When `insecure`
// is set, `caFile` is not read.
asio::ssl::context clientContext(const ClientTls& tls, const std::string& host) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  if (tls.insecure) {
    context.set_verify_mode(asio::ssl::verify_none);
  } else {
    context.load_verify_file(tls.caFile);
    context.set_verify_mode(asio::ssl::verify_peer);
    // A valid chain alone would accept a certificate issued for another host; this also requires
    // it to match `host`.
    context.set_verify_callback(asio::ssl::host_name_verification(host));
  }
  return context;
}

// The TCP connection, and the TLS handshake over it when the stream has one.
template <typename Transport>
void connectTransport(asio::io_context& io, Transport& transport, const ServerAddress& server, Limit limit) {
  tcp::resolver resolver(io);
  const auto addresses = resolver.resolve(server.host, std::to_string(server.port));
  // The time limit of tcp_stream covers the operations started after this line, until it is lifted
  // at the end of this function.
  beast::get_lowest_layer(transport).expires_after(limit);
  ErrorCode error;
  bool done = false;
  beast::get_lowest_layer(transport).async_connect(addresses, [&](const ErrorCode& failed, const tcp::endpoint&) {
    error = failed;
    done = true;
  });
  // When runUntil() gives up, the handler has not run and `error` is still clear, which is how the
  // message tells a time-out from a failure.
  if (!runUntil(io, done, limit) || error) {
    throw ConnectError("connecting to " + server.host + " failed: " + (error ? error.message() : "timed out"), 0);
  }
  // A bare tcp_stream has no TLS layer, so this block is compiled only for the TLS transport.
  if constexpr (!std::is_same_v<Transport, beast::tcp_stream>) {
    // Sends the host name in the TLS greeting, so a server with several certificates can choose;
    // it has to be set before the handshake.
    SSL_set_tlsext_host_name(transport.native_handle(), server.host.c_str());
    done = false;
    transport.async_handshake(asio::ssl::stream_base::client, [&](const ErrorCode& failed) {
      error = failed;
      done = true;
    });
    if (!runUntil(io, done, limit) || error) {
      throw ConnectError("the TLS handshake failed: " + (error ? error.message() : "timed out"), 0);
    }
  }
  // Lifts the limit set above, which would otherwise cut off a connection that stays open longer.
  // Later operations bring their own limits.
  beast::get_lowest_layer(transport).expires_never();
}

}  // namespace

// Hides from WsClient whether TLS is in use. The results of a read are plain fields here, so
// WsClient can use them without knowing the stream's type.
class WsClient::Connection {
 public:
  virtual ~Connection() = default;
  virtual void write(std::string_view data, bool text, Limit limit) = 0;
  // Waits for the pending read (starting one if none is); true when it completed.
  virtual bool awaitRead(Limit limit) = 0;
  virtual void close(Limit limit) = 0;

  // The outcome of the last completed read.
  ErrorCode readError;
  // Assigned anew by each completed read; receive() moves the text out.
  std::string frame;
  bool frameIsText = false;
  // Stays 0 unless a read ends with the WebSocket close handshake.
  int closeCode = 0;
  // Once true it stays true, and awaitRead() and close() return at once.
  bool ended = false;
};

namespace {

// One WebSocket over plain TCP or TLS. With kTls the constructor dereferences `tls`, so it must
// then hold a value; WsClient's constructor sees to that.
template <bool kTls>
class StreamConnection final : public WsClient::Connection {
 public:
  using Transport = std::conditional_t<kTls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  StreamConnection(const ServerAddress& server, const std::optional<ClientTls>& tls, Limit limit,
                   const std::string& target)
      : context_(kTls ? std::optional(clientContext(*tls, server.host)) : std::nullopt), stream_(makeStream()) {
    connectTransport(io_, stream_.next_layer(), server, limit);
    websocket::response_type response;
    ErrorCode error;
    bool done = false;
    // Bounds the opening and closing handshakes, with no idle time-out and no pings sent from this
    // side, so a quiet test connection is not dropped by the client.
    stream_.set_option(websocket::stream_base::timeout{std::chrono::duration_cast<std::chrono::seconds>(limit),
                                                       websocket::stream_base::none(), false});
    stream_.async_handshake(response, server.host, target, [&](const ErrorCode& failed) {
      error = failed;
      done = true;
    });
    if (!runUntil(io_, done, limit) || error) {
      // 101 means the server agreed to the upgrade, so it is not reported as a refusal. An answer
      // of 403, for example, ends the message with "(HTTP 403)" and becomes `httpStatus`.
      const unsigned status = response.result_int() == 101 ? 0 : response.result_int();
      throw ConnectError("the WebSocket handshake failed: " + (error ? error.message() : "timed out") +
                             (status ? " (HTTP " + std::to_string(status) + ")" : ""),
                         status);
    }
  }

  ~StreamConnection() override {
    // Whatever is still pending completes, aborted, before the stream goes.
    beast::get_lowest_layer(stream_).close();
    // An earlier run may have left io_ stopped, and poll() would then run nothing. The read
    // handler uses members of this object, so it has to run while they exist.
    io_.restart();
    io_.poll();
  }

  void write(std::string_view data, bool text, Limit limit) override {
    ErrorCode error;
    bool done = false;
    // Sets the kind of the next message, text or binary, so it must precede the write.
    stream_.text(text);
    stream_.async_write(asio::buffer(data.data(), data.size()), [&](const ErrorCode& failed, std::size_t) {
      error = failed;
      done = true;
    });
    if (!runUntil(io_, done, limit)) {
      // The handler refers to locals of this call and the buffer to the caller's bytes, so the
      // write may not outlive the call. Closing the socket aborts it, and the second run lets the
      // handler finish before the throw.
      beast::get_lowest_layer(stream_).close();
      runUntil(io_, done, limit);
      throw std::runtime_error("sending a frame timed out");
    }
    if (error) throw std::runtime_error("sending a frame failed: " + error.message());
  }

  // True means that the read completed, not that a frame arrived: a failed read counts too, so
  // callers also look at `ended`. After a time-out the read stays pending, and the next call waits
  // for that one, since a stream allows one read at a time.
  bool awaitRead(Limit limit) override {
    if (ended) return true;
    if (!reading_) {
      reading_ = true;
      readDone_ = false;
      // The handler may run during a later call, so it captures `this` and writes to members, not
      // to locals.
      stream_.async_read(buffer_, [this](const ErrorCode& error, std::size_t) {
        readDone_ = true;
        reading_ = false;
        readError = error;
        frameIsText = stream_.got_text();
        frame = beast::buffers_to_string(buffer_.data());
        // async_read appends to the buffer, so without this the next frame would begin with the
        // old one.
        buffer_.consume(buffer_.size());
        if (error) {
          ended = true;
          // Only a close handshake supplies a code; a dropped connection, for instance, gives 0.
          closeCode = error == websocket::error::closed ? stream_.reason().code : 0;
        }
      });
    }
    return runUntil(io_, readDone_, limit);
  }

  void close(Limit limit) override {
    if (ended) return;
    bool done = false;
    stream_.async_close(websocket::close_code::normal, [&](const ErrorCode&) { done = true; });
    runUntil(io_, done, limit);
    // A read still pending when the close finishes is given the chance to end and record the close
    // code.
    if (reading_) awaitRead(limit);
    // Set even when the server did not answer in time, so the client counts as closed either way.
    ended = true;
  }

 private:
  websocket::stream<Transport> makeStream() {
    if constexpr (kTls) {
      return websocket::stream<Transport>(io_, *context_);
    } else {
      return websocket::stream<Transport>(io_);
    }
  }

  // Declared before the stream, which refers to it, so that it is destroyed after it.
  asio::io_context io_;
  // Kept as long as the stream: it owns the verification callback the stream's TLS calls.
  std::optional<asio::ssl::context> context_;
  websocket::stream<Transport> stream_;
  beast::flat_buffer buffer_;
  // A read may outlast the call that started it, so its state lives here: reading_ while it is
  // under way, readDone_ once it has completed.
  bool reading_ = false;
  bool readDone_ = false;
};

}  // namespace

WsClient::WsClient(const ServerAddress& server, std::optional<ClientTls> tls, Limit limit, std::string target) {
  if (tls) {
    connection_ = std::make_unique<StreamConnection<true>>(server, tls, limit, target);
  } else {
    connection_ = std::make_unique<StreamConnection<false>>(server, tls, limit, target);
  }
}

// Defined here, where Connection is a complete type, as unique_ptr needs to delete it. A
// moved-from client has no connection and may only be destroyed or assigned to.
WsClient::~WsClient() = default;
WsClient::WsClient(WsClient&&) noexcept = default;
WsClient& WsClient::operator=(WsClient&&) noexcept = default;

void WsClient::send(std::string_view text, Limit limit) { connection_->write(text, true, limit); }
void WsClient::sendBinary(std::string_view bytes, Limit limit) { connection_->write(bytes, false, limit); }

std::optional<std::string> WsClient::receive(Limit limit) {
  // The second test matters because awaitRead() also returns true for a read that failed.
  if (!connection_->awaitRead(limit) || connection_->ended) return std::nullopt;
  return std::move(connection_->frame);
}

// All the frames share one deadline: with a limit of 5000 ms, a rejected frame that took 1200 ms
// leaves 3800 ms for the rest. The cast drops fractions, so less than 1 ms left counts as none.
std::optional<std::string> WsClient::receiveUntil(const std::function<bool(const std::string&)>& wanted, Limit limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<Limit>(deadline - std::chrono::steady_clock::now());
    if (left <= Limit{0}) return std::nullopt;
    std::optional<std::string> frame = receive(left);
    if (!frame) return std::nullopt;
    if (wanted(*frame)) return frame;
  }
}

// Returns the stored code at once if the connection has already ended. Otherwise it keeps reading,
// and each frame that arrives is overwritten by the next read.
std::optional<int> WsClient::waitForClose(Limit limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!connection_->ended) {
    const auto left = std::chrono::duration_cast<Limit>(deadline - std::chrono::steady_clock::now());
    if (left <= Limit{0} || !connection_->awaitRead(left)) return std::nullopt;
  }
  return connection_->closeCode;
}

void WsClient::close(Limit limit) { connection_->close(limit); }

// Reflects what this side has noticed: a connection dropped by the server counts as open until a
// read fails or close() is called.
bool WsClient::isOpen() const { return !connection_->ended; }

class HttpClient::Connection {
 public:
  virtual ~Connection() = default;
  virtual HttpAnswer get(std::string_view target, Limit limit) = 0;
};

namespace {

// Connects in the constructor and sends nothing until get(), which lets a test change something in
// between.
template <bool kTls>
class HttpConnection final : public HttpClient::Connection {
 public:
  using Transport = std::conditional_t<kTls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  HttpConnection(const ServerAddress& server, const std::optional<ClientTls>& tls, Limit limit)
      : host_(server.host),
        context_(kTls ? std::optional(clientContext(*tls, server.host)) : std::nullopt),
        transport_(makeTransport()) {
    connectTransport(io_, transport_, server, limit);
  }

  HttpAnswer get(std::string_view target, Limit limit) override {
    // 11 is Beast's notation for HTTP/1.1, which requires the Host header set next.
    http::request<http::empty_body> request(http::verb::get, beast::string_view(target.data(), target.size()), 11);
    request.set(http::field::host, host_);
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    ErrorCode error;
    bool done = false;
    beast::get_lowest_layer(transport_).expires_after(limit);
    // The read starts inside the write's handler, so one flag and one limit cover both. A failed
    // write sets the flag itself, since no read will follow.
    http::async_write(transport_, request, [&](const ErrorCode& failed, std::size_t) {
      error = failed;
      if (error) {
        done = true;
        return;
      }
      http::async_read(transport_, buffer, response, [&](const ErrorCode& readFailed, std::size_t) {
        error = readFailed;
        done = true;
      });
    });
    if (!runUntil(io_, done, limit) || error) {
      throw std::runtime_error("GET " + std::string(target) + " failed: " + (error ? error.message() : "timed out"));
    }
    return {response.result_int(), std::string(response[http::field::content_type]), std::move(response.body())};
  }

 private:
  Transport makeTransport() {
    if constexpr (kTls) {
      return Transport(io_, *context_);
    } else {
      return Transport(io_);
    }
  }

  // Members are initialized in this order: the transport needs io_ and, for TLS, context_ to exist
  // before it and to outlive it.
  const std::string host_;
  asio::io_context io_;
  std::optional<asio::ssl::context> context_;
  Transport transport_;
};

}  // namespace

HttpClient::HttpClient(const ServerAddress& server, std::optional<ClientTls> tls, Limit limit) {
  if (tls) {
    connection_ = std::make_unique<HttpConnection<true>>(server, tls, limit);
  } else {
    connection_ = std::make_unique<HttpConnection<false>>(server, tls, limit);
  }
}

HttpClient::~HttpClient() = default;

HttpAnswer HttpClient::get(std::string_view target, Limit limit) { return connection_->get(target, limit); }

HttpAnswer httpGet(const ServerAddress& server, std::string_view target, std::optional<ClientTls> tls, Limit limit) {
  return HttpClient(server, std::move(tls), limit).get(target, limit);
}

}  // namespace tamrik::server::testing
