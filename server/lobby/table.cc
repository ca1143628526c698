/*
 * Keeps two records in step: the seats, which say who sits where now, and the grants, a list of
 * token hashes that grows with each join. leave marks a seat's grants as not current instead of
 * erasing them, and checkToken reads the grants alone, so a rejoin is decided without looking at
 * the seats. The state decides what join, leave and start may do. stored and fromStored carry all
 * of this across except the connections.
 */
#include "server/lobby/table.h"

#include "base/errors.h"
#include "server/lobby/secrets.h"

namespace tamrik::server {

Table::Table(std::string code, TableSettings settings) : code_(std::move(code)), settings_(settings) {}

Table Table::fromStored(const StoredTable& stored) {
  Table table(stored.code, stored.settings);
  table.state_ = stored.state;
  table.hostSeat_ = stored.hostSeat;
  for (int i = 0; i < kSeatCount; ++i) {
    const StoredSeat& s = stored.seats[i];
    table.seats_[i] = Seat{s.taken, s.computer, s.name, s.tokenHash, std::nullopt};
  }
  table.grants_ = stored.grants;
  return table;
}

bool Table::hasFreeSeat() const {
  for (const Seat& s : seats_) {
    if (!s.taken) return true;
  }
  return false;
}

bool Table::anyoneConnected() const {
  for (const Seat& s : seats_) {
    if (s.connection) return true;
  }
  return false;
}

bool Table::anyPlayerSeated() const {
  for (const Seat& s : seats_) {
    if (s.taken && !s.computer) return true;
  }
  return false;
}

std::optional<int> Table::seatOf(ConnectionId connection) const {
  for (int i = 0; i < kSeatCount; ++i) {
    // A seat without a client holds an empty optional, which equals no connection id, so it cannot
    // match.
    if (seats_[i].connection == connection) return i;
  }
  return std::nullopt;
}

std::optional<int> Table::join(std::string name, std::string token, ConnectionId connection) {
  if (state_ != TableState::waiting) return std::nullopt;
  for (int i = 0; i < kSeatCount; ++i) {
    if (seats_[i].taken) continue;
    // Asked before the seat is filled; afterwards the newcomer would count as seated and could not
    // become host.
    if (!anyPlayerSeated()) hostSeat_ = i;
    std::string hash = tokenHash(token);
    // The grant copies the hash first, because the next line moves it into the seat.
    grants_.push_back({hash, i, true});
    seats_[i] = Seat{true, false, std::move(name), std::move(hash), connection};
    return i;
  }
  return std::nullopt;
}

void Table::leave(int seat) {
  Seat& s = seats_[seat];
  for (StoredGrant& grant : grants_) {
    if (grant.seat == seat) grant.current = false;
  }
  if (state_ != TableState::waiting) {
    // The name and taken stay, so the seat is not free and the host does not move.
    s.computer = true;
    s.tokenHash.clear();
    s.connection.reset();
    return;
  }
  s = Seat{};
  if (seat != hostSeat_) return;
  // Starts one past the leaver and wraps: from seat 2 it tries 0, then 1. With nobody left
  // hostSeat_ stays, and the next join sets it.
  for (int step = 1; step < kSeatCount; ++step) {
    const int next = (seat + step) % kSeatCount;
    if (seats_[next].taken) {
      hostSeat_ = next;
      return;
    }
  }
}

void Table::drop(int seat) { seats_[seat].connection.reset(); }

std::variant<int, RejoinRefusal> Table::checkToken(std::string_view token) const {
  // Every grant is compared, to the end, so the time taken does not tell which one matched.
  const std::string hash = tokenHash(token);
  const StoredGrant* match = nullptr;
  for (const StoredGrant& grant : grants_) {
    // tokensEqual stands first so that it still runs once a match is found; swapped, && would skip
    // it.
    if (tokensEqual(grant.tokenHash, hash) && match == nullptr) match = &grant;
  }
  if (match == nullptr) return RejoinRefusal::invalidToken;
  if (!match->current) return RejoinRefusal::notInRoom;
  return match->seat;
}

void Table::start(const std::vector<std::string>& computerNames) {
  if (state_ != TableState::waiting) throw StateError("the table has already been dealt");
  std::size_t next = 0;
  for (Seat& s : seats_) {
    if (s.taken) continue;
    if (next == computerNames.size()) throw StateError("too few names for the computer seats");
    s = Seat{true, true, computerNames[next++], {}, std::nullopt};
  }
  state_ = TableState::playing;
}

online::RoomState Table::roomState(int yourSeat) const {
  online::RoomState room{code_, {}, hostSeat_, yourSeat, state_ != TableState::waiting};
  for (int i = 0; i < kSeatCount; ++i) {
    const Seat& s = seats_[i];
    // Free seats are skipped, so an entry's position can differ from its seat number i.
    if (s.taken) room.seats.push_back({i, s.name, s.computer, s.connection.has_value()});
  }
  return room;
}

StoredTable Table::stored() const {
  StoredTable table{code_, settings_, state_, hostSeat_, {}, grants_, std::nullopt};
  for (int i = 0; i < kSeatCount; ++i) {
    const Seat& s = seats_[i];
    table.seats[i] = StoredSeat{s.taken, s.computer, s.name, s.tokenHash};
  }
  return table;
}

}  // namespace tamrik::server
