/*
 * Drives many WebSocket clients against a server from a pool of threads and gathers what they
 * experience. Each Client works on its own strand and shares only RunState, whose counters are
 * atomic and whose error map has a mutex. An attempt waits for a slot in ConnectQueue, connects,
 * upgrades and then reads frame after frame; a Table brings three such clients together and starts
 * them on match after match. LoadRun owns it all: openIdle and startTables add clients, stop ends
 * them and joins the threads, and figures is to be read only after that.
 */
#include "tools/loadtest/load_run.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>  // asio 1.74's awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/errors.h"
#include "online/protocol/codec.h"
#include "tools/loadtest/move_chooser.h"

namespace tamrik::loadtest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Together the two limits bound how long an unresponsive server can hold a slot of ConnectQueue.
constexpr auto kConnectLimit = std::chrono::seconds(10);
constexpr auto kHandshakeLimit = std::chrono::seconds(10);
// Upgrades in flight at once: more would overflow the server's accept queue and turn a burst of
// connections into retransmitted SYNs.
constexpr int kConnectsInFlight = 200;
constexpr std::chrono::milliseconds kThinkLeast{500};
constexpr std::chrono::milliseconds kThinkMost{2000};

// "localhost" is taken as 127.0.0.1: no lookup, so nothing outside this machine is ever asked.
tcp::endpoint endpointOf(const ServerAddress& address) {
  // make_address throws on text that is no IP address, so a host must be "localhost" or a literal
  // address by the time it gets here.
  const auto ip = address.host == "localhost" ? asio::ip::address(asio::ip::address_v4::loopback())
                                              : asio::ip::make_address(address.host);
  return {ip, address.port};
}

// An IPv6 address needs brackets, or its colons would run into the port: "::1" with port 8080
// becomes "[::1]:8080".
std::string hostHeader(const ServerAddress& address) {
  const bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

void raiseToAtLeast(std::atomic<int>& peak, int value) {
  int seen = peak.load();
  // A failed exchange reloads `seen`, so the test is repeated against the newest peak. If two
  // threads bring 6 and 7 and the 7 lands first, the one with 6 sees 7 and leaves it.
  while (value > seen && !peak.compare_exchange_weak(seen, value)) {
  }
}

// Starts connection attempts no more than kConnectsInFlight at a time.
class ConnectQueue {
 public:
  void push(std::function<void()> connect) {
    {
      std::lock_guard lock(mutex_);
      if (inFlight_ >= kConnectsInFlight) {
        waiting_.push_back(std::move(connect));
        return;
      }
      ++inFlight_;
    }
    // Called outside the lock: an attempt that fails at once can come back into done() on the same
    // thread, and mutex_ can't be locked twice.
    connect();
  }
  // One attempt has finished, either way.
  void done() {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        --inFlight_;
        return;
      }
      // The slot passes straight to the next attempt, so inFlight_ stays as it is. With 200 in
      // flight and 3 waiting, the count first drops at the fourth done().
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    next();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> waiting_;
  int inFlight_ = 0;
};

// What every client of the run shares: the endpoint, the pace, the stop flag and the counters.
struct RunState {
  asio::io_context io;
  tcp::endpoint endpoint;
  std::string host;
  std::optional<tcp::endpoint> guestEndpoint;  // the tables' guests', when not the endpoint
  std::string guestHost;
  Pace pace = Pace::human;
  ConnectQueue connects;
  std::atomic<bool> stopping{false};
  std::atomic<bool> counting{false};
  // Raised for failures too, so that openIdle's wait ends even if some attempts never get through.
  std::atomic<int> settled{0};  // attempts finished, either way
  std::atomic<int> nextSource{0};
  std::atomic<int> open{0};
  std::atomic<int> peak{0};
  std::atomic<std::int64_t> framesIn{0};
  std::atomic<std::int64_t> framesOut{0};
  std::atomic<int> matchesFinished{0};
  std::atomic<int> connectionFailures{0};
  std::atomic<int> unexpectedCloses{0};
  std::atomic<int> badFrames{0};
  std::atomic<int> unanswerable{0};
  std::mutex errorMutex;
  std::map<std::string, int> errorFrames;
};

class Table;

// One WebSocket client. Everything it does runs on its own strand.
class Client : public std::enable_shared_from_this<Client> {
 public:
  enum class Role : std::uint8_t { idle, host, guest };

  Client(RunState& run, Role role, Table* table, std::uint64_t seed)
      : run_(run), role_(role), table_(table), random_(seed), socket_(asio::make_strand(run.io)) {}

  // The queued function holds a shared_ptr to the client, which keeps it alive while it waits. The
  // client must therefore already be owned by a shared_ptr, and connect can't be called from the
  // constructor.
  void connect() {
    run_.connects.push([self = shared_from_this()] {
      // The queue may run this on a thread that is busy with another client, so the work moves to
      // this client's strand first.
      asio::dispatch(self->socket_.get_executor(), [self] { self->startConnect(); });
    });
  }
  // Runs `work` on this client's strand.
  template <typename Work>
  void post(Work work) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), work = std::move(work)] { work(*self); });
  }

  void createRoom() {
    online::CreateRoom create;
    create.name = "load";
    create.aiSkill = 1;
    send(create);
  }
  void joinRoom(const std::string& code) { send(online::JoinRoom{code, "load"}); }
  void leaveRoom() { send(online::LeaveRoom{}); }
  // A normal close once the queued frames are out.
  void close() {
    closing_ = true;
    // With frames still queued, the handler in write() sends the close after the last of them.
    // Before the upgrade there is nothing to close yet, and settle() looks at closing_ later.
    if (open_ && writes_.empty()) sendClose();
  }

  // Read once the run's threads have stopped.
  const std::vector<double>& latencies() const { return latencies_; }
  // A guest that connects to the guests' endpoint (the run has one).
  bool guestElsewhere() const { return role_ == Role::guest && run_.guestEndpoint.has_value(); }

 private:
  void startConnect() {
    const tcp::endpoint& endpoint = endpointOfRole();
    if (endpoint.address().is_v4()) {
      auto& socket = beast::get_lowest_layer(socket_).socket();
      error_code error;
      socket.open(tcp::v4(), error);
      // Each IPv4 client binds to a loopback address from sourceAddress, with port 0 for any free
      // port, so the run isn't held to the local ports of one address. IPv6 loopback is the single
      // address ::1, so those clients skip this.
      if (!error) socket.bind({asio::ip::make_address_v4(sourceAddress(run_.nextSource++)), 0}, error);
      if (error) return settle(false);
    }
    beast::get_lowest_layer(socket_).expires_after(kConnectLimit);
    beast::get_lowest_layer(socket_).async_connect(
        endpoint, [self = shared_from_this()](error_code error) { self->connected(error); });
  }

  void connected(error_code error) {
    if (error) return settle(false);
    // The WebSocket stream has timeouts of its own from here on; the connect deadline left running
    // on the TCP stream would cut the connection later.
    beast::get_lowest_layer(socket_).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
    timeouts.handshake_timeout = kHandshakeLimit;
    socket_.set_option(timeouts);
    socket_.async_handshake(guestElsewhere() ? run_.guestHost : run_.host, "/",
                            [self = shared_from_this()](error_code error) { self->settle(!error); });
  }

  // The end of the attempt to connect.
  void settle(bool upgraded) {
    // Each attempt must end here exactly once, on every path, since this gives back its slot.
    // Coming after the upgrade, it makes the limit cover handshakes as well as TCP connects.
    run_.connects.done();
    if (!upgraded) {
      ++run_.connectionFailures;
      ++run_.settled;
      return;
    }
    open_ = true;
    raiseToAtLeast(run_.peak, ++run_.open);
    // Raised after run_.open, so that a caller woken by the settled count finds this connection
    // already included in connectionsHeld().
    ++run_.settled;
    read();
    // A close that came during the attempt found open_ still false and sent nothing, so it is made
    // up for here. The read is already pending by then, and its end is what lowers run_.open.
    if (closing_ || run_.stopping) return close();
    arrived();
  }

  void read() {
    socket_.async_read(buffer_, [self = shared_from_this()](error_code error, std::size_t) { self->received(error); });
  }

  void received(error_code error) {
    // Every end of an open connection arrives here, our own close included, and this is the only
    // place that lowers run_.open. An end counts as unexpected only if neither this client nor the
    // run was closing.
    if (error) {
      open_ = false;
      --run_.open;
      if (!closing_ && !run_.stopping) ++run_.unexpectedCloses;
      return;
    }
    if (run_.counting) ++run_.framesIn;
    // The first frame after an answer ends its measurement, whatever message it holds: sent at 100
    // ms and received at 103.5 ms gives 3.5. Later frames add nothing until the next answer.
    if (answerSentAt_) {
      latencies_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *answerSentAt_).count());
      answerSentAt_.reset();
    }
    const std::string frame = beast::buffers_to_string(buffer_.data());
    // async_read appends to the buffer, so without this the next frame would arrive with the old
    // one in front of it.
    buffer_.consume(buffer_.size());
    handle(frame);
    read();
  }

  // A frame that can't be decoded is counted and dropped while the connection goes on. Message
  // kinds not tested for below are ignored.
  void handle(const std::string& frame) {
    online::ServerMessage message;
    try {
      message = online::decodeServerMessage(frame);
    } catch (const ProtocolException&) {
      ++run_.badFrames;
      return;
    } catch (const FormatError&) {
      ++run_.badFrames;
      return;
    }
    if (const auto* room = std::get_if<online::RoomState>(&message)) return roomState(*room);
    if (const auto* request = std::get_if<online::RequestMessage>(&message)) return requested(request->request);
    if (const auto* event = std::get_if<online::EventMessage>(&message)) {
      if (std::holds_alternative<online::MatchFinishedEvent>(event->event)) matchFinished();
      return;
    }
    if (const auto* error = std::get_if<online::ErrorMessage>(&message)) {
      std::lock_guard lock(run_.errorMutex);
      ++run_.errorFrames[error->code];
    }
  }

  // The host passes a new code to its guests and deals once all three players are seated.
  void roomState(const online::RoomState& room);

  void requested(const online::ServerRequest& request) {
    // After a resync a request may come again under an id already answered.
    if (!answered_.insert(online::requestId(request)).second) return;
    auto answer = chooseAnswer(request, random_);
    if (!answer) {
      // The id stays in answered_, so the same request coming again isn't counted twice.
      ++run_.unanswerable;
      return;
    }
    if (run_.pace == Pace::flat) return sendAnswer(*answer);
    // The handler holds the timer itself, since destroying the timer would cancel the wait. It
    // uses the strand's executor, so the answer is sent in turn with the client's other work.
    auto timer = std::make_shared<asio::steady_timer>(socket_.get_executor());
    timer->expires_after(std::chrono::milliseconds(
        std::uniform_int_distribution<std::int64_t>(kThinkLeast.count(), kThinkMost.count())(random_)));
    timer->async_wait([self = shared_from_this(), timer, answer = *answer](error_code error) {
      if (!error && !self->run_.stopping) self->sendAnswer(answer);
    });
  }

  void sendAnswer(const online::ClientMessage& answer) {
    // Stamped before the frame is queued, so time spent behind earlier frames in writes_ counts
    // towards the latency.
    answerSentAt_ = Clock::now();
    send(answer);
  }

  void matchFinished() {
    // All three clients see the end of the match; counting at the host alone makes it one match.
    if (role_ == Role::host) ++run_.matchesFinished;
    // An id used again in the next match would otherwise be taken for a repeat and left
    // unanswered.
    answered_.clear();
    // Leaving is queued before the client reports ready, so LeaveRoom goes out ahead of the
    // CreateRoom or JoinRoom of the next round.
    leaveRoom();
    arrived();
  }

  // Reports to the table that this client is ready for a new room.
  void arrived();

  void send(const online::ClientMessage& message) {
    // Messages before the upgrade or after the start of a close are dropped silently.
    if (!open_ || closing_) return;
    writes_.push_back(online::encodeClientMessage(message));
    if (run_.counting) ++run_.framesOut;
    // The frame being written stays at the front until its handler runs, so a size of 1 means that
    // no write is under way. Starting a second one would break the stream's rule of one write at a
    // time.
    if (writes_.size() == 1) write();
  }

  void write() {
    // The buffer only points at the string in writes_. push_back on a deque leaves references to
    // its elements valid, so frames may be queued meanwhile.
    socket_.async_write(asio::buffer(writes_.front()), [self = shared_from_this()](error_code error, std::size_t) {
      if (error) {
        self->writes_.clear();  // the read side sees the connection end
        return;
      }
      self->writes_.pop_front();
      if (!self->writes_.empty()) return self->write();
      if (self->closing_ && self->open_) self->sendClose();
    });
  }

  void sendClose() {
    // Nothing to do on completion: the pending read ends with an error, and received() does the
    // accounting.
    socket_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {});
  }

  RunState& run_;
  const tcp::endpoint& endpointOfRole() const { return guestElsewhere() ? *run_.guestEndpoint : run_.endpoint; }

  const Role role_;
  Table* const table_;
  std::mt19937_64 random_;
  websocket::stream<beast::tcp_stream> socket_;
  beast::flat_buffer buffer_;
  std::deque<std::string> writes_;
  bool open_ = false;
  bool closing_ = false;
  std::set<int> answered_;  // request ids of the match in progress
  std::string announcedCode_;  // host: the room code passed to the guests
  std::string dealtCode_;      // host: the room it has dealt in
  std::optional<Clock::time_point> answerSentAt_;
  std::vector<double> latencies_;
};

// Three clients at one table. When all three are ready (connected, or done with a match), the host
// opens a new room; its code goes to the two guests, who join it.
class Table {
 public:
  Table(RunState& run, std::uint64_t seed) : run_(run) {
    for (int seat = 0; seat < 3; ++seat) {
      // Three different seeds per table: a table seed of 10 gives 30, 31 and 32, so its clients
      // don't think and play in step.
      clients_[seat] = std::make_shared<Client>(run, seat == 0 ? Client::Role::host : Client::Role::guest, this,
                                                seed * 3 + seat);
    }
  }
  const std::array<std::shared_ptr<Client>, 3>& clients() const { return clients_; }

  void arrive() {
    // The clients arrive from three strands, and the atomic increment lets only one of them see 3
    // and go on. A client that failed to connect never arrives, so its table doesn't start.
    if (++ready_ < 3) return;
    ready_ = 0;
    if (!run_.stopping) clients_[0]->post([](Client& host) { host.createRoom(); });
  }
  void announce(const std::string& code) {
    // This runs on the host's strand, so the guests are reached through post, which keeps their
    // state on their own strands.
    for (int seat = 1; seat < 3; ++seat) clients_[seat]->post([code](Client& guest) { guest.joinRoom(code); });
  }

 private:
  RunState& run_;
  std::array<std::shared_ptr<Client>, 3> clients_;
  std::atomic<int> ready_{0};
};

void Client::roomState(const online::RoomState& room) {
  if (role_ != Role::host) return;
  if (room.code != announcedCode_) {
    announcedCode_ = room.code;
    table_->announce(room.code);
  }
  // Seats held by an AI or by a disconnected player don't count, so the host deals only with
  // itself and both guests present.
  const auto seated = std::count_if(room.seats.begin(), room.seats.end(),
                                    [](const online::SeatInfo& seat) { return !seat.isAi && seat.connected; });
  // Another state may come in before `started` is set; the remembered code keeps StartGame to one
  // per room.
  if (seated == 3 && !room.started && dealtCode_ != room.code) {
    dealtCode_ = room.code;
    send(online::StartGame{});
  }
}

void Client::arrived() {
  if (table_ != nullptr) table_->arrive();
}

}  // namespace

struct LoadRun::Impl {
  // Declared first and so destroyed last: the clients below hold sockets that belong to its
  // io_context.
  RunState run;
  // Keeps io.run() from returning while there is no work yet, which would end the threads before
  // the first connect.
  asio::executor_work_guard<asio::io_context::executor_type> work{run.io.get_executor()};
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<Client>> idle;
  // Held by pointer because each client keeps the address of its table, which must not move when
  // the vector grows.
  std::vector<std::unique_ptr<Table>> tables;
  std::mt19937_64 seeds;
  bool stopped = false;

  // Waits until `done` holds or `limit` has passed.
  template <typename Condition>
  static void waitFor(Condition done, std::chrono::milliseconds limit) {
    // Running out of time isn't reported; callers go on with whatever state was reached. With a
    // limit of 0 the condition is tested without a real wait.
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  void forEachClient(const std::function<void(const std::shared_ptr<Client>&)>& visit) const {
    for (const auto& client : idle) visit(client);
    for (const auto& table : tables) {
      for (const auto& client : table->clients()) visit(client);
    }
  }
};

LoadRun::LoadRun(const ServerAddress& address, Pace pace, int threads, std::uint64_t seed,
                 const std::optional<ServerAddress>& guestAddress)
    : impl_(std::make_unique<Impl>()) {
  impl_->run.endpoint = endpointOf(address);
  impl_->run.host = hostHeader(address);
  if (guestAddress) {
    impl_->run.guestEndpoint = endpointOf(*guestAddress);
    impl_->run.guestHost = hostHeader(*guestAddress);
  }
  impl_->run.pace = pace;
  impl_->seeds.seed(seed);
  // Started last, since the threads read the endpoint, host names and pace without a lock. At
  // least one is started, as without any no handler would run.
  for (int i = 0; i < std::max(1, threads); ++i) impl_->threads.emplace_back([this] { impl_->run.io.run(); });
}

// Stops without waiting for closes to finish; after an earlier stop this does nothing. The threads
// must be joined before they are destroyed, or the program would terminate.
LoadRun::~LoadRun() { stop(std::chrono::milliseconds(0)); }

void LoadRun::openIdle(int count, std::chrono::milliseconds limit) {
  // Counted from what has settled so far, so the call can be repeated: with 50 settled, a count of
  // 100 waits for 150.
  const int target = impl_->run.settled + count;
  for (int i = 0; i < count; ++i) {
    impl_->idle.push_back(std::make_shared<Client>(impl_->run, Client::Role::idle, nullptr, impl_->seeds()));
    impl_->idle.back()->connect();
  }
  Impl::waitFor([&] { return impl_->run.settled >= target; }, limit);
}

// Returns without waiting for the connections; each table starts playing by itself once its three
// clients are up.
void LoadRun::startTables(int tables) {
  impl_->run.counting = true;
  for (int i = 0; i < tables; ++i) {
    impl_->tables.push_back(std::make_unique<Table>(impl_->run, impl_->seeds()));
    for (const auto& client : impl_->tables.back()->clients()) client->connect();
  }
}

int LoadRun::connectionsHeld() const { return impl_->run.open; }

void LoadRun::stop(std::chrono::milliseconds drain) {
  if (impl_->stopped) return;
  impl_->stopped = true;
  RunState& run = impl_->run;
  run.counting = false;
  // Set before the closes are posted, so that connections ending from now on aren't counted as
  // unexpected and an attempt still under way closes as soon as it settles.
  run.stopping = true;
  impl_->forEachClient([](const auto& client) { client->post([](Client& self) { self.close(); }); });
  Impl::waitFor([&] { return run.open == 0; }, drain);
  impl_->work.reset();
  // Abandons whatever the drain time didn't finish. Once the joins are done no handler runs any
  // more, which is what lets figures() read the latencies and the error map without a lock.
  run.io.stop();
  for (std::thread& thread : impl_->threads) thread.join();
}

ClientFigures LoadRun::figures() const {
  const RunState& run = impl_->run;
  ClientFigures figures;
  figures.peakConnections = run.peak;
  figures.framesIn = run.framesIn;
  figures.framesOut = run.framesOut;
  figures.matchesFinished = run.matchesFinished;
  std::vector<double> latencies;
  std::vector<double> guests;
  impl_->forEachClient([&](const auto& client) {
    latencies.insert(latencies.end(), client->latencies().begin(), client->latencies().end());
    // The guests' samples go into both lists, so latencyMs covers all clients and guestLatencyMs
    // is a part of it.
    if (client->guestElsewhere()) guests.insert(guests.end(), client->latencies().begin(), client->latencies().end());
  });
  figures.latencyMs = summarize(std::move(latencies));
  if (run.guestEndpoint) figures.guestLatencyMs = summarize(std::move(guests));
  figures.errorFrames = run.errorFrames;
  figures.connectionFailures = run.connectionFailures;
  figures.unexpectedCloses = run.unexpectedCloses;
  figures.badFrames = run.badFrames;
  figures.unanswerableRequests = run.unanswerable;
  return figures;
}

std::string sourceAddress(int index) {
  constexpr int kPerBlock = 254;  // the last byte runs 1..254
  const auto n = static_cast<std::uint32_t>(index) % (kPerBlock * 256u * 256u);
  return "127." + std::to_string(n / (kPerBlock * 256) % 256) + "." + std::to_string(n / kPerBlock % 256) + "." +
         std::to_string(n % kPerBlock + 1);
}

// Blocks the caller while a private io_context runs one GET. Any complete answer yields its
// status, a 404 or 500 too; 0 means that connecting, writing or reading failed or took too long.
int httpStatus(const ServerAddress& address, const std::string& target, std::chrono::milliseconds limit) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, hostHeader(address));
  request.set(http::field::connection, "close");
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  int status = 0;
  // Set once, so the one deadline spans the connect, the write and the read together.
  stream.expires_after(limit);
  stream.async_connect(endpointOf(address), [&](error_code error) {
    if (error) return;
    http::async_write(stream, request, [&](error_code error, std::size_t) {
      if (error) return;
      http::async_read(stream, buffer, response, [&](error_code error, std::size_t) {
        if (!error) status = static_cast<int>(response.result_int());
      });
    });
  });
  // The extra 100 ms let the stream's own timeout fire and its handler finish first. The call
  // returns sooner when the exchange is over.
  io.run_for(limit + std::chrono::milliseconds(100));
  return status;
}

}  // namespace tamrik::loadtest
