// The lobby behind the real network side: clients on loopback WebSockets, the game on its own loop.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "online/protocol/codec.h"
#include "server/lobby/lobby.h"
#include "server/net/asio_loop.h"
#include "server/net/listener.h"
#include "server/net/testing/ws_client.h"

namespace tamrik::server {
namespace {

using namespace std::chrono_literals;
using online::ServerMessage;
using testing::WsClient;

// A legal answer to `request`: the widow taken, the first cards of the hand put back, the last legal
// card played.
online::ClientMessage legalAnswer(const online::ServerRequest& request) {
  if (const auto* ask = std::get_if<online::TakeWidowAsk>(&request))
    return online::TakeWidowAnswer{ask->id, true};
  if (const auto* ask = std::get_if<online::DiscardAsk>(&request)) {
    CardList putBack;
    for (std::size_t i = 0; i < ask->widow.size(); ++i) putBack.push_back(ask->hand[i]);
    return online::DiscardAnswer{ask->id, putBack};
  }
  const auto& ask = std::get<online::PlayAsk>(request);
  return online::PlayAnswer{ask.id, ask.legalCards.back()};
}

// What one client saw of the match.
struct Seen {
  std::optional<online::SessionToken> token;
  std::optional<online::RoomState> room;
  bool gameStarted = false;
  std::optional<online::MatchFinishedEvent> finished;
  bool seedRevealed = false;
  std::vector<std::string> errors;
};

// Reads what arrives for `client` and answers its requests: until `enough` holds, waiting at most
// `limit` for each frame, or without `enough`, what arrives within `limit` and what follows at once.
void serve(WsClient& client, Seen& seen, std::chrono::milliseconds limit,
           const std::function<bool(const Seen&)>& enough = {}) {
  while (!enough || !enough(seen)) {
    const std::optional<std::string> frame = client.receive(limit);
    if (!frame) return;
    if (!enough) limit = 0ms;
    const ServerMessage message = online::decodeServerMessage(*frame);
    if (const auto* token = std::get_if<online::SessionToken>(&message)) seen.token = *token;
    if (const auto* room = std::get_if<online::RoomState>(&message)) seen.room = *room;
    if (std::holds_alternative<online::GameStarted>(message)) seen.gameStarted = true;
    if (std::holds_alternative<online::SeedReveal>(message)) seen.seedRevealed = true;
    if (const auto* error = std::get_if<online::ErrorMessage>(&message)) seen.errors.push_back(error->code);
    if (const auto* event = std::get_if<online::EventMessage>(&message)) {
      if (const auto* end = std::get_if<online::MatchFinishedEvent>(&event->event)) seen.finished = *end;
    }
    if (const auto* request = std::get_if<online::RequestMessage>(&message)) {
      client.send(online::encodeClientMessage(legalAnswer(request->request)));
    }
  }
}

TEST(LobbyOverTheNetwork, ThreeClientsPlayAMatchAndAreClosedAsGoingAwayAtShutdown) {
  AsioLoop game;
  Metrics metrics;
  auto lobby = std::make_unique<Lobby>(game, metrics, tableMatchLauncher(game, {}));
  boost::asio::io_context io;
  ListenerConfig config;
  config.port = 0;
  config.framesPerSecond = 1000;
  Listener listener(io, config, *lobby, metrics);
  listener.start();
  std::thread network([&io] { io.run(); });
  const testing::ServerAddress address{"127.0.0.1", listener.endpoint().port()};
  LoopPoster toGame = game.poster();

  std::thread players([&] {
    std::array<Seen, 3> seen;
    std::vector<WsClient> clients;
    for (int i = 0; i < 3; ++i) clients.emplace_back(address);
    clients[0].send(online::encodeClientMessage(online::CreateRoom{"Ann", 1, {}}));
    serve(clients[0], seen[0], 5s, [](const Seen& s) { return s.room.has_value(); });
    std::string code = seen[0].room ? seen[0].room->code : "";
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 1; i < 3; ++i) {
      clients[i].send(online::encodeClientMessage(online::JoinRoom{code, i == 1 ? "Bob" : "Cy"}));
      serve(clients[i], seen[i], 5s, [](const Seen& s) { return s.room.has_value(); });
      EXPECT_EQ(seen[i].token ? seen[i].token->seat : -1, i);
    }
    clients[0].send(online::encodeClientMessage(online::StartGame{}));
    for (int pass = 0; pass < 2000 && !(seen[0].seedRevealed && seen[1].seedRevealed && seen[2].seedRevealed);
         ++pass) {
      for (int i = 0; i < 3; ++i) serve(clients[i], seen[i], 2ms);
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(seen[i].gameStarted) << i;
      EXPECT_TRUE(seen[i].finished.has_value()) << i;
      EXPECT_TRUE(seen[i].seedRevealed) << i;
      EXPECT_TRUE(seen[i].errors.empty()) << i << ": " << seen[i].errors.front();
    }

    clients[1].send("[]");
    serve(clients[1], seen[1], 5s, [](const Seen& s) { return !s.errors.empty(); });
    EXPECT_EQ(seen[1].errors, std::vector<std::string>{"bad_request"});

    toGame.post([&lobby] { lobby->shutdown(); });
    for (WsClient& client : clients) EXPECT_EQ(client.waitForClose(5s), 1001);
    toGame.post([&game] { game.stop(); });
  });
  game.run();
  players.join();

  std::promise<void> stopped;
  listener.stop([&stopped] { stopped.set_value(); });
  EXPECT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
  io.stop();
  network.join();
  lobby.reset();
}

}  // namespace
}  // namespace tamrik::server
