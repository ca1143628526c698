// Table: who sits where at one online table, before, during and after its match. A value of the lobby's
// with no I/O: the lobby sends what follows from its changes. Every seat taken by a player holds a
// session token bound to this table and seat; a player who leaves gives the token up for good. The
// table keeps only the tokens' hashes (tokenHash, secrets.h), never the tokens.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "online/protocol/messages.h"
#include "server/client_link.h"
#include "server/lobby/stored_table.h"
#include "server/lobby/table_settings.h"
#include "server/metrics.h"

namespace tamrik::server {

// The answer to a rejoin: the seat, or why not.
enum class RejoinRefusal : std::uint8_t {
  invalidToken,  // no token of this table matches
  notInRoom,     // the token was this table's, but its player has left the seat
};

class Table {
 public:
  struct Seat {
    bool taken = false;
    bool computer = false;
    std::string name;
    std::string tokenHash;                   // of the player's session token; empty for a computer
    std::optional<ConnectionId> connection;  // the client at the seat now, if any
  };

  Table(std::string code, TableSettings settings);
  // The table as stored (see stored()), with no client at any seat.
  static Table fromStored(const StoredTable& stored);

  const std::string& code() const { return code_; }
  const TableSettings& settings() const { return settings_; }
  TableState state() const { return state_; }
  int hostSeat() const { return hostSeat_; }
  const Seat& seat(int index) const { return seats_[index]; }
  bool hasFreeSeat() const;
  // Whether any client is at the table now.
  bool anyoneConnected() const;
  // Whether a player (connected or not) still holds a seat.
  bool anyPlayerSeated() const;
  // The seat of this connection, if it sits here.
  std::optional<int> seatOf(ConnectionId connection) const;

  // Seats a player on the lowest free seat, bound to `token` (kept as its hash): the seat, or nothing
  // when no seat is free or the match has begun. The first player seated is the host.
  std::optional<int> join(std::string name, std::string token, ConnectionId connection);

  // The player at `seat` gives it up. While waiting the seat is freed, and a leaving host passes the
  // host to the next seated player; once the match has begun the computer keeps playing the seat.
  void leave(int seat);

  // The client at `seat` went away; the player keeps the seat and may rejoin.
  void drop(int seat);

  // Checks `token`'s hash against the hash of every token this table gave out, each compared in
  // constant time: the seat it still holds, or the refusal.
  std::variant<int, RejoinRefusal> checkToken(std::string_view token) const;
  // The player's client is at `seat` again, now on `connection`. REQUIRES: a player holds the seat.
  void reconnect(int seat, ConnectionId connection) { seats_[seat].connection = connection; }

  // The deal: the seats no player holds are given to the computer under `computerNames` (used in
  // order); the table is playing from now on. REQUIRES: waiting, and enough names for the free seats.
  void start(const std::vector<std::string>& computerNames);
  void finish() { state_ = TableState::finished; }

  // The table as the client at `yourSeat` sees it: the occupied seats in order.
  online::RoomState roomState(int yourSeat) const;
  // Everything of the table but its clients, for the store; `match` is left empty.
  StoredTable stored() const;

 private:
  std::string code_;
  TableSettings settings_;
  TableState state_ = TableState::waiting;
  std::array<Seat, kSeatCount> seats_{};
  int hostSeat_ = 0;
  std::vector<StoredGrant> grants_;
};

}  // namespace tamrik::server
