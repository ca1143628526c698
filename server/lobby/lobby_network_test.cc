// The lobby behind the real network side: clients on loopback WebSockets, the game on its own loop.
// The scenarios seat, leave, drop and rejoin, refuse wrong answers and play matches to the end; every
// frame any client received is then checked against the deals the revealed seed reproduces.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <thread>

#include "core/deal_rng.h"
#include "online/protocol/codec.h"
#include "server/lobby/lobby.h"
#include "online/protocol/seed_commitment.h"
#include "online/protocol/testing/legal_answer.h"
#include "server/match/testing/client_view.h"
#include "server/match/visibility.h"
#include "server/net/asio_loop.h"
#include "server/net/listener.h"
#include "server/net/testing/ws_client.h"

namespace tamrik::server {
namespace {

using namespace std::chrono_literals;
using testing::ClientView;
using testing::viewOf;
using online::ServerMessage;
using testing::WsClient;

// The widow taken and the last legal card played, so these matches differ from the lobby tests'.
online::ClientMessage legalAnswer(const online::ServerRequest& request) {
  return online::testing::legalAnswer(request, {.takeWidow = true, .lastLegalCard = true});
}

template <typename Kind>
const Kind* eventOf(const ServerMessage& message) {
  const auto* event = std::get_if<online::EventMessage>(&message);
  return event ? std::get_if<Kind>(&event->event) : nullptr;
}

// Everything one connection received, with the table and seat it was last given.
struct Received {
  std::string code;
  int seat = -1;
  std::vector<ServerMessage> messages;
};

// A scripted client: it answers every request legally at once, except those `hold` keeps open.
class Player {
 public:
  Player(const testing::ServerAddress& address, Received& log) : client_(address), log_(log) {}

  void send(const online::ClientMessage& message) { client_.send(online::encodeClientMessage(message)); }
  void sendText(std::string_view frame) { client_.send(frame); }
  std::optional<int> waitForClose() { return client_.waitForClose(5s); }

  // Reads what arrives within `limit` and what follows at once.
  void read(std::chrono::milliseconds limit) {
    while (const std::optional<std::string> frame = client_.receive(limit)) {
      limit = 0ms;
      take(online::decodeServerMessage(*frame));
    }
  }

  // Reads until a frame of kind `Kind` arrives and returns it; a failure, and an empty one, when none
  // came within `limit` of the frame before.
  template <typename Kind>
  Kind readUntil(const std::function<bool(const Kind&)>& wanted = {}, std::chrono::milliseconds limit = 5s) {
    while (const std::optional<std::string> frame = client_.receive(limit)) {
      take(online::decodeServerMessage(*frame));
      const auto* kind = std::get_if<Kind>(&log_.messages.back());
      if (kind != nullptr && (!wanted || wanted(*kind))) return *kind;
    }
    ADD_FAILURE() << "seat " << log_.seat << ": not the frame waited for";
    return {};
  }

  const std::vector<ServerMessage>& messages() const { return log_.messages; }
  const Received& log() const { return log_; }
  std::function<bool(const online::ServerRequest&)> hold;
  std::optional<online::ServerRequest> open;  // a request held open
  std::vector<std::string> errors;

  template <typename Kind>
  bool got() const {
    return std::any_of(log_.messages.begin(), log_.messages.end(),
                       [](const ServerMessage& m) { return std::holds_alternative<Kind>(m); });
  }
  bool finished() const {
    return std::any_of(log_.messages.begin(), log_.messages.end(),
                       [](const ServerMessage& m) { return eventOf<online::MatchFinishedEvent>(m) != nullptr; });
  }

 private:
  void take(ServerMessage message) {
    if (const auto* token = std::get_if<online::SessionToken>(&message)) log_.seat = token->seat;
    if (const auto* room = std::get_if<online::RoomState>(&message)) log_.code = room->code;
    if (const auto* error = std::get_if<online::ErrorMessage>(&message)) errors.push_back(error->code);
    if (const auto* asked = std::get_if<online::RequestMessage>(&message)) {
      if (hold && hold(asked->request)) {
        open = asked->request;
      } else {
        open.reset();
        send(legalAnswer(asked->request));
      }
    }
    log_.messages.push_back(std::move(message));
  }

  WsClient client_;
  Received& log_;
};

// The real server on loopback: listener and network thread, lobby and table matches on the game loop's
// thread. Every connection's frames are kept, and checked when the test ends: each table that dealt
// revealed a seed and salt that match its commitment and reproduce every deal its clients saw, and no
// frame showed a client a card it may not see.
class LobbyScenarios : public ::testing::Test {
 protected:
  static constexpr int kSkill = 0;  // computers play fast

  void start(MatchTimes times = {}) {
    lobby_ = std::make_unique<Lobby>(game_, metrics_, tableMatchLauncher(game_, {}, times));
    ListenerConfig config;
    config.port = 0;
    config.framesPerSecond = 1000;
    listener_ = std::make_unique<Listener>(io_, config, *lobby_, metrics_);
    listener_->start();
    network_ = std::thread([this] { io_.run(); });
    gameThread_ = std::thread([this] { game_.run(); });
    address_ = {"127.0.0.1", listener_->endpoint().port()};
  }

  void shutDown() {
    game_.poster().post([this] { lobby_->shutdown(); });
    shutDown_ = true;
  }

  void TearDown() override {
    if (lobby_) {
      if (!shutDown_) shutDown();
      game_.poster().post([this] { game_.stop(); });
      gameThread_.join();
      std::promise<void> stopped;
      listener_->stop([&stopped] { stopped.set_value(); });
      EXPECT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
      io_.stop();
      network_.join();
      listener_.reset();
      lobby_.reset();
    }
    checkEveryFrame();
  }

  std::unique_ptr<Player> connect() {
    logs_.push_back(std::make_unique<Received>());
    return std::make_unique<Player>(address_, *logs_.back());
  }

  // A table of three: the first creates it, the others join by its code in lower case.
  std::array<std::unique_ptr<Player>, 3> tableOfThree() {
    std::array<std::unique_ptr<Player>, 3> players;
    for (auto& player : players) player = connect();
    players[0]->send(online::CreateRoom{"Ann", kSkill, {}});
    const std::string code = lowerCase(players[0]->readUntil<online::RoomState>().code);
    for (int i = 1; i < 3; ++i) {
      players[i]->send(online::JoinRoom{code, i == 1 ? "Bob" : "Cy"});
      EXPECT_EQ(players[i]->readUntil<online::SessionToken>().seat, i);
    }
    return players;
  }

  // Reads for every player, which answers what it is asked, until `done` holds or a minute passed.
  static void playUntil(const std::vector<Player*>& players, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      for (Player* player : players) player->read(2ms);
    }
    EXPECT_TRUE(done()) << "not reached within a minute";
  }

  static void playToTheEnd(const std::vector<Player*>& players) {
    playUntil(players, [&] {
      return std::all_of(players.begin(), players.end(), [](Player* p) { return p->got<online::SeedReveal>(); });
    });
    for (Player* player : players) EXPECT_TRUE(player->finished()) << player->log().seat;
  }

  static std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  testing::ServerAddress address_;

 private:
  template <typename Kind>
  const Kind* firstAtTable(const std::string& code) const {
    for (const auto& log : logs_) {
      if (log->code != code) continue;
      for (const ServerMessage& message : log->messages) {
        if (const auto* found = std::get_if<Kind>(&message)) return found;
      }
    }
    return nullptr;
  }

  void checkEveryFrame() const {
    for (const auto& log : logs_) {
      const auto* started = firstAtTable<online::GameStarted>(log->code);
      const bool dealt = std::any_of(log->messages.begin(), log->messages.end(), [](const ServerMessage& m) {
        return eventOf<online::DealEvent>(m) != nullptr;
      });
      if (started == nullptr && !dealt) continue;
      const auto* reveal = firstAtTable<online::SeedReveal>(log->code);
      ASSERT_NE(started, nullptr) << log->code;
      ASSERT_NE(reveal, nullptr) << "table " << log->code << " revealed no seed";
      const std::optional<online::SaltBytes> salt = online::saltFromHex(reveal->salt);
      ASSERT_TRUE(salt.has_value()) << reveal->salt;
      EXPECT_EQ(online::seedCommitment(*salt, reveal->seed), started->seedCommitment);

      // Round r is the (r + 1)-th deal of the seed's generator.
      DealRng rng(reveal->seed);
      std::vector<Deal> deals;
      std::optional<Deal> truth;
      for (const ServerMessage& message : log->messages) {
        if (const auto* deal = eventOf<online::DealEvent>(message)) {
          while (static_cast<int>(deals.size()) <= deal->round) deals.push_back(tamrik::deal(shuffle(rng)));
          truth = deals[static_cast<std::size_t>(deal->round)];
          EXPECT_EQ(deal->hand, truth->hands[static_cast<std::size_t>(log->seat)]) << "round " << deal->round;
        }
        if (truth) {
          EXPECT_EQ(hiddenCardSeen(log->seat, message, *truth), std::nullopt)
              << "seat " << log->seat << ": " << online::encodeServerMessage(message);
        }
      }
    }
  }

  AsioLoop game_;
  Metrics metrics_;
  boost::asio::io_context io_;
  std::unique_ptr<Lobby> lobby_;
  std::unique_ptr<Listener> listener_;
  std::thread network_;
  std::thread gameThread_;
  std::vector<std::unique_ptr<Received>> logs_;
  bool shutDown_ = false;
};

TEST_F(LobbyScenarios, JoinsByCodeInAnyCaseUntilTheRoomIsFull) {
  start();
  auto host = connect();
  host->send(online::CreateRoom{"Ann", kSkill, {}});
  const std::string code = host->readUntil<online::RoomState>().code;
  ASSERT_FALSE(code.empty());

  struct Case {
    std::string code;
    std::optional<int> seat;  // else the error
    std::string error;
  };
  const Case cases[] = {
      {lowerCase(code), 1, ""},
      {code, 2, ""},
      {lowerCase(code), std::nullopt, "room_full"},
      {code + "X", std::nullopt, "room_not_found"},
  };
  std::vector<std::unique_ptr<Player>> joined;
  for (const Case& c : cases) {
    joined.push_back(connect());
    Player& player = *joined.back();
    player.send(online::JoinRoom{c.code, "Bob"});
    if (c.seat) {
      EXPECT_EQ(player.readUntil<online::SessionToken>().seat, *c.seat) << c.code;
      EXPECT_EQ(player.readUntil<online::RoomState>().code, code);
    } else {
      EXPECT_EQ(player.readUntil<online::ErrorMessage>().code, c.error) << c.code;
      EXPECT_FALSE(player.got<online::SessionToken>()) << c.code;
    }
  }
}

TEST_F(LobbyScenarios, QuickMatchSeatsTogetherOnlyPlayersWithEqualRules) {
  start();
  struct Case {
    const char* name;
    int goatMarks;  // of the first player's rules, unique per case so that cases do not meet
    bool otherMustBeat;
    int otherGoatMarks;
    bool together;
  };
  const Case cases[] = {
      {"equal rules", 20, false, 20, true},
      {"another goat limit", 21, false, 22, false},
      {"another agreement", 23, true, 23, false},
  };
  for (const Case& c : cases) {
    TableRules first = kDefaultRules;
    first.goatMarks = c.goatMarks;
    TableRules second = first;
    second.goatMarks = c.otherGoatMarks;
    second.mustBeat = c.otherMustBeat;
    auto a = connect();
    auto b = connect();
    a->send(online::QuickMatch{"Ann", kSkill, first});
    const online::RoomState roomA = a->readUntil<online::RoomState>();
    b->send(online::QuickMatch{"Bob", kSkill, second});
    const online::RoomState roomB = b->readUntil<online::RoomState>();
    ASSERT_FALSE(roomA.code.empty()) << c.name;
    EXPECT_EQ(roomA.code == roomB.code, c.together) << c.name;
    EXPECT_EQ(roomB.yourSeat, c.together ? 1 : 0) << c.name;
  }
}

TEST_F(LobbyScenarios, TheHostPassesOnBeforeTheDealAndTheComputerPlaysForOneWhoLeavesDuringTheMatch) {
  start();
  auto players = tableOfThree();
  auto& [ann, bob, cy] = players;
  ann->send(online::LeaveRoom{});
  const auto withoutSeat0 = [](const online::RoomState& r) {
    return std::none_of(r.seats.begin(), r.seats.end(), [](const online::SeatInfo& s) { return s.seat == 0; });
  };
  const online::RoomState room = bob->readUntil<online::RoomState>(withoutSeat0);
  EXPECT_EQ(room.hostSeat, 1);
  EXPECT_EQ(cy->readUntil<online::RoomState>(withoutSeat0).hostSeat, 1);
  ann->send(online::StartGame{});
  EXPECT_EQ(ann->readUntil<online::ErrorMessage>().code, "not_in_room");

  // A newcomer takes the seat given up; the new host deals.
  auto dee = connect();
  dee->send(online::JoinRoom{lowerCase(room.code), "Dee"});
  EXPECT_EQ(dee->readUntil<online::SessionToken>().seat, 0);
  bob->send(online::StartGame{});

  // Cy leaves while asked; the others play on to the end.
  cy->hold = [](const online::ServerRequest&) { return true; };
  playUntil({bob.get(), cy.get(), dee.get()}, [&] { return cy->open.has_value(); });
  cy->send(online::LeaveRoom{});
  playToTheEnd({bob.get(), dee.get()});
  cy->read(20ms);
  EXPECT_FALSE(cy->finished());
  const auto last = std::find_if(bob->messages().rbegin(), bob->messages().rend(), [](const ServerMessage& m) {
    return std::holds_alternative<online::RoomState>(m);
  });
  ASSERT_NE(last, bob->messages().rend());
  const auto& seats = std::get<online::RoomState>(*last).seats;
  EXPECT_TRUE(std::any_of(seats.begin(), seats.end(), [](const online::SeatInfo& s) { return s.seat == 2 && s.isAi; }));
  for (Player* player : {bob.get(), cy.get(), dee.get()}) EXPECT_EQ(player->errors, std::vector<std::string>{});
}

TEST_F(LobbyScenarios, AClientGoneForGoodIsPlayedForAfterItsGrace) {
  MatchTimes times;
  times.graceAfterDrop = 40ms;  // short: every decision of the seat waits it out
  start(times);
  auto players = tableOfThree();
  players[0]->send(online::StartGame{});
  players[2]->hold = [](const online::ServerRequest&) { return true; };
  playUntil({players[0].get(), players[1].get(), players[2].get()}, [&] { return players[2]->open.has_value(); });
  players[2].reset();
  playToTheEnd({players[0].get(), players[1].get()});
  // The seat is still the dropped player's, played for by the computer.
  const auto& seen = players[0]->messages();
  const auto last = std::find_if(seen.rbegin(), seen.rend(), [](const ServerMessage& m) {
    return std::holds_alternative<online::RoomState>(m);
  });
  ASSERT_NE(last, seen.rend());
  const auto& seats = std::get<online::RoomState>(*last).seats;
  EXPECT_TRUE(std::any_of(seats.begin(), seats.end(),
                          [](const online::SeatInfo& s) { return s.seat == 2 && !s.isAi && !s.connected; }));
}

// The events `messages` show of round `round`, from its deal on (of a client that never resynced).
std::vector<online::MatchEvent> roundEvents(const std::vector<ServerMessage>& messages, int round) {
  std::vector<online::MatchEvent> events;
  bool inRound = false;
  for (const ServerMessage& message : messages) {
    const auto* event = std::get_if<online::EventMessage>(&message);
    if (event == nullptr) continue;
    if (const auto* deal = std::get_if<online::DealEvent>(&event->event)) inRound = deal->round == round;
    if (inRound) events.push_back(event->event);
  }
  return events;
}

TEST_F(LobbyScenarios, ADroppedClientRejoinsOnANewConnectionWithTheViewOfOneThatNeverDropped) {
  MatchTimes times;
  times.graceAfterDrop = 40ms;
  start(times);
  struct Case {
    const char* name;
    bool afterTheComputerPlayed;
  };
  const Case cases[] = {{"back at once", false}, {"back after the computer played for it", true}};
  for (const Case& c : cases) {
    auto players = tableOfThree();
    players[0]->send(online::StartGame{});
    // Bob drops when asked for a card early in the second round (no round gives the twelve marks that
    // end a match), so that marks and a scored round are part of his view.
    players[1]->hold = [&log = players[1]->log()](const online::ServerRequest& request) {
      const auto* ask = std::get_if<online::PlayAsk>(&request);
      const bool secondRound = std::any_of(log.messages.begin(), log.messages.end(), [](const ServerMessage& m) {
        const auto* deal = eventOf<online::DealEvent>(m);
        return deal != nullptr && deal->round == 1;
      });
      return ask != nullptr && ask->completedTricks.size() == 1 && secondRound;
    };
    playUntil({players[0].get(), players[1].get(), players[2].get()}, [&] { return players[1]->open.has_value(); });
    players[1]->read(20ms);
    const ClientView before = viewOf(players[1]->messages());
    ASSERT_TRUE(before.request.has_value()) << c.name;
    ASSERT_FALSE(before.history.empty()) << c.name;
    const std::string code = players[1]->log().code;
    std::string token;
    for (const ServerMessage& message : players[1]->messages()) {
      if (const auto* t = std::get_if<online::SessionToken>(&message)) token = t->token;
    }
    players[1].reset();
    if (c.afterTheComputerPlayed) {
      // Back once Ann has seen the computer play Bob's card.
      playUntil({players[0].get(), players[2].get()}, [&] {
        const auto annRound = roundEvents(players[0]->messages(), 1);
        return std::any_of(annRound.begin() + static_cast<std::ptrdiff_t>(std::min(annRound.size(), before.round.size())),
                           annRound.end(), [](const online::MatchEvent& event) {
                             const auto* played = std::get_if<online::CardPlayedEvent>(&event);
                             return played != nullptr && played->seat == 1;
                           });
      });
    }

    auto stranger = connect();
    stranger->send(online::Rejoin{code, token + "0"});
    EXPECT_EQ(stranger->readUntil<online::ErrorMessage>().code, "invalid_token") << c.name;

    players[1] = connect();
    players[1]->send(online::Rejoin{lowerCase(code), token});
    players[1]->readUntil<online::ResyncEnd>();
    EXPECT_EQ(players[1]->log().seat, 1) << c.name;
    const auto& resynced = players[1]->messages();
    const auto from = std::find_if(resynced.begin(), resynced.end(), [](const ServerMessage& m) {
      return std::holds_alternative<online::ResyncStart>(m);
    });
    ASSERT_NE(from, resynced.end()) << c.name;
    const ClientView after = viewOf(std::span(from, resynced.end()));
    // The new connection answers the request asked again; the match goes on to its end.
    playToTheEnd({players[0].get(), players[1].get(), players[2].get()});
    for (const auto& player : players) EXPECT_EQ(player->errors, std::vector<std::string>{}) << c.name;

    // What Bob missed is what Ann, who never dropped, saw of the round since: every event of it is
    // shown to all. Bob is asked again what he was asked, or, once the computer played for him, later.
    const auto annRound = roundEvents(players[0]->messages(), 1);
    ASSERT_GE(after.round.size(), before.round.size()) << c.name;
    ASSERT_GE(annRound.size(), after.round.size()) << c.name;
    ClientView expected = before;
    expected.round.insert(expected.round.end(), annRound.begin() + static_cast<std::ptrdiff_t>(before.round.size()),
                          annRound.begin() + static_cast<std::ptrdiff_t>(after.round.size()));
    if (after.round.size() > before.round.size()) {
      expected.request = after.request;
      if (after.request) {
        EXPECT_EQ(online::requestSeat(*after.request), 1) << c.name;
        EXPECT_GT(online::requestId(*after.request), online::requestId(*before.request)) << c.name;
      }
    }
    EXPECT_EQ(after, expected) << c.name;
    if (c.afterTheComputerPlayed) {
      EXPECT_GT(after.round.size(), before.round.size()) << c.name;
    }
  }
}

TEST_F(LobbyScenarios, ThreeClientsPlayAMatchThroughWrongAnswersAndAreClosedAsGoingAwayAtShutdown) {
  start();
  auto players = tableOfThree();
  players[0]->send(online::StartGame{});
  // Ann's first card is asked and held while wrong answers come in.
  players[0]->hold = [asked = false](const online::ServerRequest& request) mutable {
    const bool first = !asked && std::holds_alternative<online::PlayAsk>(request);
    asked = asked || first;
    return first;
  };
  playUntil({players[0].get(), players[1].get(), players[2].get()}, [&] { return players[0]->open.has_value(); });
  const auto ask = std::get<online::PlayAsk>(*players[0]->open);
  Card notHeld = ask.hand.front();
  for (int n = 1; n <= 24; ++n) {
    if (std::find(ask.hand.begin(), ask.hand.end(), cardOf(n)) == ask.hand.end()) notHeld = cardOf(n);
  }

  struct Case {
    const char* name;
    int seat;
    online::ClientMessage answer;
    std::string error;
  };
  const Case cases[] = {
      {"a card not held", 0, online::PlayAnswer{ask.id, notHeld}, "illegal_move"},
      {"another request's id", 0, online::PlayAnswer{ask.id + 1, ask.legalCards.front()}, "illegal_move"},
      {"another kind of answer", 0, online::TakeWidowAnswer{ask.id, true}, "illegal_move"},
      {"a seat not asked", 1, online::PlayAnswer{ask.id, ask.legalCards.front()}, "not_your_turn"},
  };
  for (const Case& c : cases) {
    players[c.seat]->send(c.answer);
    EXPECT_EQ(players[c.seat]->readUntil<online::ErrorMessage>().code, c.error) << c.name;
  }
  players[0]->send(legalAnswer(online::ServerRequest{ask}));
  playToTheEnd({players[0].get(), players[1].get(), players[2].get()});
  EXPECT_EQ(players[0]->errors, (std::vector<std::string>{"illegal_move", "illegal_move", "illegal_move"}));
  EXPECT_EQ(players[1]->errors, std::vector<std::string>{"not_your_turn"});
  EXPECT_EQ(players[2]->errors, std::vector<std::string>{});

  players[1]->sendText("[]");
  EXPECT_EQ(players[1]->readUntil<online::ErrorMessage>().code, "bad_request");
  shutDown();
  for (const auto& player : players) EXPECT_EQ(player->waitForClose(), 1001);
}

}  // namespace
}  // namespace tamrik::server
