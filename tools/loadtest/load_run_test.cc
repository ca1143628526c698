// The load clients against a scripted lobby on 127.0.0.1: enough of the server's side of the protocol
// (rooms of three, one play request per seat and match) to take the clients through their whole flow.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "online/protocol/codec.h"
#include "tools/loadtest/load_run.h"
#include "tools/loadtest/server_process.h"

namespace tamrik::loadtest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The hand holds one card more than the legal list, the six of clubs. A client that picked from
// its hand instead of from the legal cards would sometimes send it, and wrongAnswers would count
// that.
const CardList kHand{kSixOfClubs, kAceOfHearts, kTenOfSpades};
const CardList kLegal{kAceOfHearts, kTenOfSpades};

// One thread runs every session, so the rooms need no lock; the counters are read by the test.
class ScriptedLobby {
 public:
  // `greeting`: frames sent to every client right after its upgrade.
  explicit ScriptedLobby(std::vector<std::string> greeting = {}) : greeting_(std::move(greeting)) {
    acceptor_.open(tcp::v4());
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    accept();
    // The thread starts after accept() has queued its first operation, since run_for returns at
    // once when the context has no work. The 30 s are also the longest a lobby serves its clients.
    thread_ = std::thread([this] { io_.run_for(30s); });
  }
  ~ScriptedLobby() {
    // stop() makes run_for return although an accept or a read is still pending; the join then
    // keeps the members alive until the last running handler is done with them.
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // Ends every client connection without a close frame.
  void dropAll() {
    // The closing is posted to the io thread because sessions_ belongs to it. It needs every
    // accepted session to be upgraded, as `socket` is empty before that. The close makes each
    // pending read fail, and its handler frees the seat through leave().
    asio::post(io_, [this] {
      for (auto& session : sessions_) beast::get_lowest_layer(*session->socket).socket().close();
    });
  }

  std::atomic<int> dealt{0};
  std::atomic<int> wrongAnswers{0};
  std::set<std::string> peers() {
    std::lock_guard lock(peersMutex_);
    return peers_;
  }

 private:
  struct Room;
  struct Session : std::enable_shared_from_this<Session> {
    Session(ScriptedLobby& lobby, tcp::socket socket) : lobby(lobby), stream(std::move(socket)) {}
    ScriptedLobby& lobby;
    beast::tcp_stream stream;
    std::optional<websocket::stream<beast::tcp_stream>> socket;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
    std::deque<std::string> writes;
    Room* room = nullptr;
    int seat = 0;
    std::optional<int> openId;

    void start() {
      http::async_read(stream, buffer, request, [self = shared_from_this()](auto error, std::size_t) {
        if (!error) self->routed();
      });
    }
    void routed() {
      if (websocket::is_upgrade(request)) {
        socket.emplace(std::move(stream));
        socket->async_accept(request, [self = shared_from_this()](auto error) {
          if (error) return;
          for (const std::string& frame : self->lobby.greeting_) self->send(frame);
          self->read();
        });
        return;
      }
      response = {request.target() == "/healthz" ? http::status::ok : http::status::not_found, 11};
      response.body() = "ok";
      response.prepare_payload();
      http::async_write(stream, response, [self = shared_from_this()](auto, std::size_t) {});
    }
    void read() {
      socket->async_read(buffer, [self = shared_from_this()](auto error, std::size_t) {
        if (error) return self->lobby.leave(*self);
        const std::string frame = beast::buffers_to_string(self->buffer.data());
        // async_read appends to the buffer, so a frame left in it would be decoded again in front
        // of the next one. The next read starts once received() has returned, which keeps a
        // session's frames in order.
        self->buffer.consume(self->buffer.size());
        self->lobby.received(*self, online::decodeClientMessage(frame));
        self->read();
      });
    }
    void send(std::string frame) {
      writes.push_back(std::move(frame));
      // A WebSocket stream allows one async_write at a time, so only the push that finds the queue
      // empty starts one. With three sends in a row, the first starts writing and the completion
      // handler sends the other two. After a failed write the front stays queued, so nothing more
      // is sent.
      if (writes.size() == 1) write();
    }
    void write() {
      socket->async_write(asio::buffer(writes.front()), [self = shared_from_this()](auto error, std::size_t) {
        if (error) return;
        self->writes.pop_front();
        if (!self->writes.empty()) self->write();
      });
    }
  };
  struct Room {
    std::string code;
    std::array<Session*, 3> seats{};
    // Never reset, so a room carries one match of three plays; the clients are expected to open a
    // new room for the next.
    int played = 0;
  };

  void accept() {
    acceptor_.async_accept([this](auto error, tcp::socket socket) {
      if (error) return;
      {
        std::lock_guard lock(peersMutex_);
        peers_.insert(socket.remote_endpoint().address().to_string());
      }
      sessions_.push_back(std::make_shared<Session>(*this, std::move(socket)));
      sessions_.back()->start();
      accept();
    });
  }

  void roomState(Room& room) {
    for (Session* member : room.seats) {
      if (member == nullptr) continue;
      online::RoomState state{room.code, {}, 0, member->seat, false};
      for (int seat = 0; seat < 3; ++seat) {
        state.seats.push_back({seat, "x", room.seats[seat] == nullptr, room.seats[seat] != nullptr});
      }
      member->send(online::encodeServerMessage(state));
    }
  }

  void received(Session& session, const online::ClientMessage& message) {
    if (const auto* create = std::get_if<online::CreateRoom>(&message)) {
      leave(session);
      // The size is read before the new entry exists and again after: the first room gets its key
      // from size 0, R0, and its code from 1 - 1, again R0. Rooms are never erased, so no code
      // comes up twice.
      Room& room = rooms_["R" + std::to_string(rooms_.size())];
      room.code = "R" + std::to_string(rooms_.size() - 1);
      room.seats[0] = &session;
      session.room = &room;
      session.seat = 0;
      EXPECT_EQ(create->aiSkill, 1);
      return roomState(room);
    }
    if (const auto* join = std::get_if<online::JoinRoom>(&message)) {
      const auto found = rooms_.find(join->code);
      if (found == rooms_.end()) return;  // a room of another lobby: no answer
      Room& room = found->second;
      for (int seat = 0; seat < 3; ++seat) {
        if (room.seats[seat] != nullptr) continue;
        room.seats[seat] = &session;
        session.room = &room;
        session.seat = seat;
        return roomState(room);
      }
      return session.send(online::encodeServerMessage(online::ErrorMessage{"room_full", "full"}));
    }
    if (std::holds_alternative<online::StartGame>(message)) {
      ++dealt;
      for (Session* member : session.room->seats) {
        online::PlayAsk ask;
        // Ids run across all rooms and seats, so an answer sent under another seat's request
        // counts as wrong.
        ask.id = ++nextId_;
        ask.seat = member->seat;
        ask.hand = kHand;
        ask.legalCards = kLegal;
        member->openId = ask.id;
        member->send(online::encodeServerMessage(online::RequestMessage{ask}));
      }
      return;
    }
    if (const auto* play = std::get_if<online::PlayAnswer>(&message)) {
      // An empty openId compares unequal to any id, so a second answer to the same request counts
      // as wrong too; the reset below sees to that.
      if (play->id != session.openId || !kLegal.contains(play->card)) ++wrongAnswers;
      session.openId.reset();
      Room& room = *session.room;
      for (Session* member : room.seats) {
        member->send(online::encodeServerMessage(online::EventMessage{online::CardPlayedEvent{session.seat, play->card}}));
      }
      if (++room.played < 3) return;
      for (Session* member : room.seats) {
        member->send(online::encodeServerMessage(online::EventMessage{online::MatchFinishedEvent{0, {}}}));
      }
      return;
    }
    if (std::holds_alternative<online::LeaveRoom>(message)) leave(session);
  }

  void leave(Session& session) {
    // Does nothing for a session without a room, so leaving twice changes nothing. The room itself
    // stays in rooms_, even when empty.
    if (session.room != nullptr) session.room->seats[session.seat] = nullptr;
    session.room = nullptr;
  }

  std::vector<std::string> greeting_;
  std::mutex peersMutex_;
  std::set<std::string> peers_;  // the addresses connections came from
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
  // Sessions stay here after their connection ends, so the raw pointers in Room::seats stay valid
  // as long as the lobby runs.
  std::vector<std::shared_ptr<Session>> sessions_;
  std::map<std::string, Room> rooms_;
  int nextId_ = 0;
};

template <typename Condition>
void waitUntil(Condition done) {
  // Gives up after 10 s without failing the test; the checks after the call have to report a
  // condition that never came true.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

TEST(LoadRun, GivesEachConnectionALoopbackAddressOfItsOwn) {
  EXPECT_EQ(sourceAddress(0), "127.0.0.1");
  // The last byte takes 254 values, so index 254 moves to the next third byte, 254 * 256 = 65024
  // to the next second byte, and 254 * 256 * 256 = 16646144 starts over.
  EXPECT_EQ(sourceAddress(253), "127.0.0.254");
  EXPECT_EQ(sourceAddress(254), "127.0.1.1");
  EXPECT_EQ(sourceAddress(254 * 256), "127.1.0.1");
  EXPECT_EQ(sourceAddress(254 * 256 * 256), "127.0.0.1");
  std::set<std::string> seen;
  for (int i = 0; i < 20000; ++i) seen.insert(sourceAddress(i));
  EXPECT_EQ(seen.size(), 20000u);
}

TEST(LoadRun, TablesPlayMatchAfterMatchInNewRoomsBesideIdleConnections) {
  ScriptedLobby lobby;
  const ServerAddress address{"127.0.0.1", lobby.port()};
  EXPECT_EQ(httpStatus(address, "/healthz", 2000ms), 200);
  EXPECT_EQ(httpStatus(address, "/elsewhere", 2000ms), 404);

  LoadRun run(address, Pace::flat, 2, 1);
  run.openIdle(4, 5000ms);
  EXPECT_EQ(run.connectionsHeld(), 4);
  run.startTables(2);
  waitUntil([&] { return lobby.dealt >= 10; });
  EXPECT_EQ(run.connectionsHeld(), 10);
  run.stop(2000ms);
  EXPECT_EQ(run.connectionsHeld(), 0);

  const ClientFigures figures = run.figures();
  EXPECT_GE(lobby.dealt, 10);
  EXPECT_EQ(lobby.wrongAnswers, 0);
  EXPECT_GE(figures.matchesFinished, 8);  // every match the lobby finished, but those cut off by the stop
  EXPECT_EQ(figures.peakConnections, 10);
  EXPECT_EQ(lobby.peers().size(), 10u) << "each client from an address of its own";
  EXPECT_GE(figures.latencyMs.count, 3u * figures.matchesFinished);
  EXPECT_GE(figures.framesOut, 5 * figures.matchesFinished);  // create, two joins, start, three answers, leaves
  // Each of the three clients gets at least six frames a match: a room state, a play request,
  // three cards played and the end.
  EXPECT_GE(figures.framesIn, 3 * 6 * figures.matchesFinished);
  EXPECT_TRUE(figures.errorFrames.empty());
  EXPECT_EQ(figures.connectionFailures + figures.unexpectedCloses + figures.badFrames + figures.unanswerableRequests,
            0);
}

TEST(LoadRun, GuestsConnectToTheGuestServerWhenOneIsGiven) {
  ScriptedLobby hosts;
  ScriptedLobby guests;
  LoadRun run({"127.0.0.1", hosts.port()}, Pace::flat, 1, 1, ServerAddress{"127.0.0.1", guests.port()});
  run.startTables(2);
  // Each lobby knows only its own rooms, so the guests' joins get no answer and no match is dealt;
  // the test waits for the six connections alone.
  waitUntil([&] { return hosts.peers().size() + guests.peers().size() == 6; });
  EXPECT_EQ(hosts.peers().size(), 2u);
  EXPECT_EQ(guests.peers().size(), 4u);
  run.stop(2000ms);
  // No play request reached a guest, so this checks that the figure is present, not that it has
  // samples.
  EXPECT_TRUE(run.figures().guestLatencyMs.has_value());
}

TEST(LoadRun, CountsErrorFramesBadFramesDroppedConnectionsAndFailedConnects) {
  // After its upgrade each client gets one error frame and two frames it must reject, so three
  // clients count three room_full errors and 3 * 2 = 6 bad frames.
  ScriptedLobby lobby({online::encodeServerMessage(online::ErrorMessage{"room_full", "full"}), "[1]", "{\"v\":1}"});
  LoadRun run({"127.0.0.1", lobby.port()}, Pace::human, 2, 1);
  run.openIdle(3, 5000ms);
  EXPECT_EQ(run.connectionsHeld(), 3);
  lobby.dropAll();
  waitUntil([&] { return run.connectionsHeld() == 0; });
  run.stop(0ms);
  const ClientFigures figures = run.figures();
  EXPECT_EQ(figures.errorFrames, (std::map<std::string, int>{{"room_full", 3}}));
  EXPECT_EQ(figures.badFrames, 6);
  EXPECT_EQ(figures.unexpectedCloses, 3);
  EXPECT_EQ(figures.connectionFailures, 0);

  LoadRun nowhere({"127.0.0.1", freeLoopbackPort()}, Pace::flat, 1, 1);
  nowhere.openIdle(3, 5000ms);
  nowhere.stop(0ms);
  EXPECT_EQ(nowhere.figures().connectionFailures, 3);
  EXPECT_EQ(nowhere.figures().peakConnections, 0);
}

}  // namespace
}  // namespace tamrik::loadtest
