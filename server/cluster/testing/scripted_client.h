// A scripted player of the cluster's system tests: opens a table, joins one by code or quick-matches,
// answers every request with a legal move until "matchFinished" and "seedReveal", and after a drop
// connects again (after a short back-off, to the next of its addresses) and rejoins with the table's
// code and its session token. It keeps every message it got, its view of the table, and the view
// right after each resync, for the test to check against the table's record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <array>
#include <string>
#include <vector>

#include "core/table_rules.h"
#include "online/protocol/messages.h"
#include "online/protocol/seed_check.h"
#include "server/match/testing/client_view.h"
#include "server/net/testing/ws_client.h"

namespace tamrik::server::cluster::testing {

using server::testing::ClientView;
using server::testing::ServerAddress;

// A resync the client went through, as it saw it.
struct ResyncSeen {
  ClientView view;         // the client's view right after its "resyncEnd"
  bool elsewhere = false;  // it reconnected to another address than the one that dropped
};

class ScriptedClient {
 public:
  // Connects to the addresses in turn (one address: always the same, e.g. the load balancer).
  // `seed` draws its moves.
  ScriptedClient(std::string name, std::vector<ServerAddress> addresses, std::uint64_t seed);

  // Each opens a connection and sends its message; step() then reads the answers.
  void createRoom(const TableRules& rules);
  void quickMatch(const TableRules& rules);
  void joinRoom(const std::string& code);
  // Sends "startGame" (the host does, once every seat is taken).
  void startGame();

  // Handles what arrives within `limit`: keeps it, answers a request, and after a drop connects again
  // once the back-off has passed and rejoins. False when nothing arrived.
  bool step(std::chrono::milliseconds limit);
  // Closes the connection (at the end of a test).
  void close();

  // Seated: the table's code and a session token are known.
  bool seated() const { return !code_.empty() && !token_.empty(); }
  // "matchFinished" and "seedReveal" have arrived.
  bool finished() const { return matchFinished_ && reveal_.has_value(); }
  // The number of players connected at its table in the last "roomState".
  int playersConnected() const { return playersConnected_; }

  const std::string& name() const { return name_; }
  const std::string& code() const { return code_; }
  int seat() const { return seat_; }
  const std::string& commitment() const { return commitment_; }
  const std::optional<online::SeedReveal>& reveal() const { return reveal_; }
  const std::vector<online::ServerMessage>& messages() const { return messages_; }
  const ClientView& view() const { return view_; }
  const std::vector<ResyncSeen>& resyncs() const { return resyncs_; }
  // Errors the server sent, by code, in order.
  const std::vector<std::string>& errors() const { return errors_; }
  // Frames that did not decode, and requests that had no legal answer: faults of the server.
  const std::vector<std::string>& faults() const { return faults_; }
  int rejoins() const { return rejoins_; }
  // Where it stands, for a failure's message: "finished", "playing", "rejoining" (connected again,
  // its resync not seen yet) or "disconnected".
  std::string state() const;

 private:
  void connect();
  void send(const online::ClientMessage& message);
  void handle(const online::ServerMessage& message);
  void dropped();

  std::string name_;
  std::vector<ServerAddress> addresses_;
  std::size_t addressIndex_ = 0;
  std::mt19937_64 random_;
  std::optional<server::testing::WsClient> connection_;
  std::chrono::steady_clock::time_point reconnectAt_{};
  std::chrono::milliseconds backOff_{0};
  bool rejoining_ = false;           // connected again, "resyncEnd" not yet seen
  std::size_t droppedAddress_ = 0;   // the address index of the connection that dropped

  std::string code_;
  std::string token_;
  int seat_ = 0;
  int playersConnected_ = 0;
  std::string commitment_;
  bool matchFinished_ = false;
  std::optional<online::SeedReveal> reveal_;
  std::vector<online::ServerMessage> messages_;
  ClientView view_;
  std::vector<ResyncSeen> resyncs_;
  std::vector<std::string> errors_;
  std::vector<std::string> faults_;
  int rejoins_ = 0;
};

// The deals the player was shown checked against the revealed seed and the table's commitment.
// REQUIRES: player.reveal().
online::SeedFinding checkDeals(const ScriptedClient& player);

// How a table's players find it: the first opens it by code and the others join with that code, or
// all three quick-match one after the other.
enum class Entry : std::uint8_t { byCode, quickMatch };

// The three players of one table, driven from one thread.
class ScriptedTable {
 public:
  // Player i connects to routes[i]. The players' names start with `label`.
  ScriptedTable(const std::string& label, Entry entry, std::array<std::vector<ServerAddress>, 3> routes,
                TableRules rules, std::uint64_t seed);

  // Seats the three players at one table and starts its match; waits at most `limit`. On failure,
  // why() says what was missing.
  bool open(std::chrono::milliseconds limit);
  // Plays until every player has "matchFinished" and "seedReveal", at most `limit`.
  bool playToEnd(std::chrono::milliseconds limit);
  void close();

  const std::string& why() const { return why_; }
  std::array<ScriptedClient, 3>& players() { return players_; }
  const std::array<ScriptedClient, 3>& players() const { return players_; }

 private:
  // Steps every player until `done` holds, at most `limit`; false when it did not.
  template <typename Done>
  bool stepUntil(Done done, std::chrono::milliseconds limit);

  Entry entry_;
  TableRules rules_;
  std::array<ScriptedClient, 3> players_;
  std::string why_;
};

}  // namespace tamrik::server::cluster::testing
