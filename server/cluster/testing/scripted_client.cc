/*
 * Plays a table's three seats over WebSocket connections from a single thread. ScriptedTable seats
 * the players and then calls step() on each in turn; a step reads at most one frame, and handle()
 * records it, updates the view and answers a request. A lost connection goes through dropped(),
 * which sets the back-off and the next address, and a later step() connects again and sends the
 * rejoin with the code and token learned before. The rejoin counts as done only when its resync
 * has ended.
 */
#include "server/cluster/testing/scripted_client.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>
#include <variant>

#include "online/protocol/codec.h"
#include "tools/loadtest/move_chooser.h"

namespace tamrik::server::cluster::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kConnectLimit{3000};
constexpr std::chrono::milliseconds kFirstBackOff{100};
constexpr std::chrono::milliseconds kLongestBackOff{1000};

}  // namespace

ScriptedClient::ScriptedClient(std::string name, std::vector<ServerAddress> addresses, std::uint64_t seed)
    : name_(std::move(name)), addresses_(std::move(addresses)), random_(seed) {}

void ScriptedClient::connect() {
  // The old connection goes first, so that if the new one throws, connection_ is empty and not a
  // stale connection. The exception passes to the caller: open() and step() each catch it.
  connection_.reset();
  connection_.emplace(addresses_[addressIndex_], std::nullopt, kConnectLimit);
}

void ScriptedClient::createRoom(const TableRules& rules) {
  connect();
  send(online::CreateRoom{name_, 1, rules});
}

void ScriptedClient::quickMatch(const TableRules& rules) {
  connect();
  send(online::QuickMatch{name_, 1, rules});
}

void ScriptedClient::joinRoom(const std::string& code) {
  connect();
  send(online::JoinRoom{code, name_});
}

void ScriptedClient::startGame() { send(online::StartGame{}); }

void ScriptedClient::send(const online::ClientMessage& message) {
  // Without a connection the message is silently discarded.
  if (!connection_) return;
  try {
    connection_->send(online::encodeClientMessage(message));
  } catch (const std::exception&) {
    dropped();  // what it meant to send is asked again after the rejoin
  }
}

void ScriptedClient::close() {
  // Code and token stay after close(), so a further step() on a seated, unfinished player would
  // connect again.
  if (connection_ && connection_->isOpen()) {
    try {
      connection_->close(1000ms);
    } catch (const std::exception&) {
      // the end of the test: a connection that will not close cleanly is let go
    }
  }
  connection_.reset();
}

void ScriptedClient::dropped() {
  if (!connection_) return;
  connection_.reset();
  // Only the loss of a settled connection sets this; one lost during a rejoin leaves it alone.
  // With two addresses, a drop at 0, a refused rejoin at 1 and a success back at 0 thus count as
  // the same address, not as elsewhere.
  if (!rejoining_) droppedAddress_ = addressIndex_;
  rejoining_ = false;
  // Doubling from zero and clamping gives 100, 200, 400, 800 and then 1000 ms for each further
  // failure in a row.
  backOff_ = std::clamp(backOff_ * 2, kFirstBackOff, kLongestBackOff);
  reconnectAt_ = Clock::now() + backOff_;
  // With one address the index stays 0. The list must not be empty, or this would divide by zero.
  addressIndex_ = (addressIndex_ + 1) % addresses_.size();
}

std::string ScriptedClient::state() const {
  // This test comes first because a finished player may have lost its connection without any harm
  // to the match.
  if (finished()) return "finished";
  if (!connection_) return "disconnected";
  return rejoining_ ? "rejoining" : "playing";
}

bool ScriptedClient::step(std::chrono::milliseconds limit) {
  if (!connection_) {
    // Nothing to come back to before the table told its code and token.
    if (!seated() || finished()) return false;
    if (Clock::now() < reconnectAt_) {
      // Sleeps no longer than the caller's limit, so that a player in back-off does not hold up
      // the others stepped from the same thread.
      std::this_thread::sleep_for(std::min<Clock::duration>(limit, reconnectAt_ - Clock::now()));
      return false;
    }
    try {
      connect();
    } catch (const std::exception&) {
      connection_.reset();
      // dropped() would return at once here, as there is no connection, so the back-off and the
      // change of address are made in place. droppedAddress_ keeps the address of the earlier
      // drop.
      backOff_ = std::clamp(backOff_ * 2, kFirstBackOff, kLongestBackOff);
      reconnectAt_ = Clock::now() + backOff_;
      addressIndex_ = (addressIndex_ + 1) % addresses_.size();
      return false;
    }
    // Set before the send: if that fails, dropped() must see a rejoin under way and keep
    // droppedAddress_.
    rejoining_ = true;
    // Counts attempts, so a rejoin that is refused and tried again counts twice.
    ++rejoins_;
    send(online::Rejoin{code_, token_});
    return false;
  }
  std::optional<std::string> frame = connection_->receive(limit);
  if (!frame) {
    // No frame can mean a quiet connection or a closed one; only the closed one starts a
    // reconnect.
    if (!connection_->isOpen()) dropped();
    return false;
  }
  // The try covers handle() too, so an exception thrown while a decoded message is applied or
  // answered is also kept as a fault. Either way a frame arrived, and the step returns true.
  try {
    handle(online::decodeServerMessage(*frame));
  } catch (const std::exception& error) {
    faults_.push_back("undecodable frame " + *frame + ": " + error.what());
  }
  return true;
}

void ScriptedClient::handle(const online::ServerMessage& message) {
  // Recording and applying come before the reactions below, so the view copied at the end of a
  // resync already includes that last message.
  messages_.push_back(message);
  view_.apply(message);
  if (const auto* room = std::get_if<online::RoomState>(&message)) {
    code_ = room->code;
    seat_ = room->yourSeat;
    // Seats played by the computer are left out: two connected people and a computer give 2.
    playersConnected_ = static_cast<int>(std::count_if(room->seats.begin(), room->seats.end(), [](const auto& seat) {
      return !seat.isAi && seat.connected;
    }));
  } else if (const auto* token = std::get_if<online::SessionToken>(&message)) {
    // The token comes here and the code with the room's state; seated() waits for both, in
    // whichever order they arrive.
    token_ = token->token;
    seat_ = token->seat;
  } else if (const auto* started = std::get_if<online::GameStarted>(&message)) {
    // The first commitment stays, so the deals are checked against what was promised at the start
    // even if a later message brings another.
    if (commitment_.empty()) commitment_ = started->seedCommitment;
  } else if (const auto* event = std::get_if<online::EventMessage>(&message)) {
    if (std::holds_alternative<online::MatchFinishedEvent>(event->event)) matchFinished_ = true;
  } else if (const auto* asked = std::get_if<online::RequestMessage>(&message)) {
    std::optional<online::ClientMessage> answer = loadtest::chooseAnswer(asked->request, random_);
    if (!answer) {
      faults_.push_back("a request with no legal answer");
      return;
    }
    send(*answer);
  } else if (std::holds_alternative<online::ResyncEnd>(message)) {
    // Only a resync that answers a rejoin is recorded. The back-off returns to zero here and not
    // on connecting, so a server that accepts connections but refuses rejoins is still asked less
    // and less often.
    if (rejoining_) {
      resyncs_.push_back({view_, addressIndex_ != droppedAddress_});
      rejoining_ = false;
      backOff_ = {};
    }
  } else if (const auto* reveal = std::get_if<online::SeedReveal>(&message)) {
    reveal_ = *reveal;
  } else if (const auto* error = std::get_if<online::ErrorMessage>(&message)) {
    // Outside a rejoin an error is only noted and the connection stays.
    errors_.push_back(error->code);
    // A rejoin the cluster cannot serve yet (the table's new owner has not claimed it): later.
    if (rejoining_) dropped();
  }
}

// Feeds the deals to the check in the order they arrived, then compares them with the reveal. The
// reveal is dereferenced untested, so call this only for a finished player.
online::SeedFinding checkDeals(const ScriptedClient& player) {
  online::SeedCheck check(player.commitment(), player.seat());
  for (const online::ServerMessage& message : player.messages()) {
    if (const auto* event = std::get_if<online::EventMessage>(&message)) {
      if (const auto* deal = std::get_if<online::DealEvent>(&event->event)) check.sawDeal(*deal);
    }
  }
  return check.check(*player.reveal());
}

// ---- ScriptedTable

ScriptedTable::ScriptedTable(const std::string& label, Entry entry, std::array<std::vector<ServerAddress>, 3> routes,
                             TableRules rules, std::uint64_t seed)
    : entry_(entry),
      rules_(rules),
      players_{ScriptedClient(label + "a", std::move(routes[0]), seed),
               ScriptedClient(label + "b", std::move(routes[1]), seed + 1),
               ScriptedClient(label + "c", std::move(routes[2]), seed + 2)} {}

// Goes round the players, giving each up to 10 ms to receive, so an idle round takes about 30 ms.
// The deadline is looked at only between rounds and can be overrun by one.
template <typename Done>
bool ScriptedTable::stepUntil(Done done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    for (ScriptedClient& player : players_) player.step(10ms);
  }
  return true;
}

bool ScriptedTable::open(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // All the waits share one deadline: with a limit of 20 s, if the host took 3 s to be seated, the
  // next wait has 17 s. Once the time is up, a wait succeeds only if its condition already holds.
  const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
  try {
    ScriptedClient& host = players_[0];
    if (entry_ == Entry::byCode) {
      host.createRoom(rules_);
      // The comma operator stores the reason and then returns false; the failures below use the
      // same form.
      if (!stepUntil([&] { return host.seated(); }, left())) return why_ = "the table was not opened", false;
      // The code exists only once the host is seated, so the others cannot join earlier.
      players_[1].joinRoom(host.code());
      players_[2].joinRoom(host.code());
    } else {
      // One after the other, so that the three meet at one table.
      for (ScriptedClient& player : players_) {
        player.quickMatch(rules_);
        if (!stepUntil([&] { return player.seated(); }, left())) return why_ = player.name() + " was not seated", false;
      }
    }
    const auto allSeated = [&] {
      // Being seated is not enough: in a quick match a player could have landed at another table,
      // which the comparison with the host's code shows.
      return std::all_of(players_.begin(), players_.end(),
                         [&](const ScriptedClient& player) { return player.seated() && player.code() == host.code(); });
    };
    if (!stepUntil(allSeated, left())) return why_ = "the three were not seated at one table", false;
    // It is the host's own view that counts, because the host sends the start.
    if (!stepUntil([&] { return host.playersConnected() == 3; }, left())) {
      return why_ = "the host did not see three players", false;
    }
    host.startGame();  // the first seated is the table's host
    // The commitment comes with the message that the game has started, so a non-empty one proves
    // the start as the host saw it; the other two may still be about to read theirs.
    if (!stepUntil([&] { return !host.commitment().empty(); }, left())) return why_ = "the match did not start", false;
  } catch (const std::exception& error) {
    return why_ = std::string("could not connect: ") + error.what(), false;
  }
  return true;
}

bool ScriptedTable::playToEnd(std::chrono::milliseconds limit) {
  // Players that finish early go on being stepped; if their connection closes, they do not connect
  // again.
  const bool done = stepUntil(
      [&] { return std::all_of(players_.begin(), players_.end(), [](const auto& player) { return player.finished(); }); },
      limit);
  if (!done) {
    why_ = "the match at " + players_[0].code() + " did not finish in time:";
    for (const ScriptedClient& player : players_) {
      why_ += " " + player.name() + " (seat " + std::to_string(player.seat()) + ") " + player.state() + ",";
    }
    // Removes the comma left after the last player.
    why_.pop_back();
  }
  return done;
}

void ScriptedTable::close() {
  for (ScriptedClient& player : players_) player.close();
}

}  // namespace tamrik::server::cluster::testing
