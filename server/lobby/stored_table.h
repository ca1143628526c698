// StoredTable: one table as the servers of a cluster keep it in their shared store: who sits where
// (session tokens only as hashes), its state, and once dealt the match's record with every decision.
// Everything but the connections, so that any server can take the table on from it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "server/metrics.h"
#include "server/lobby/table_settings.h"
#include "server/match/table_record.h"

namespace tamrik::server {

struct StoredSeat {
  bool taken = false;
  bool computer = false;
  std::string name;
  std::string tokenHash;  // tokenHash() of the player's session token; empty for a computer

  friend bool operator==(const StoredSeat&, const StoredSeat&) = default;
};

// A token the table gave out: its seat, and whether its player still holds it (false once they left).
struct StoredGrant {
  std::string tokenHash;
  int seat = 0;
  bool current = true;

  friend bool operator==(const StoredGrant&, const StoredGrant&) = default;
};

struct StoredTable {
  std::string code;
  TableSettings settings;
  TableState state = TableState::waiting;
  int hostSeat = 0;
  std::array<StoredSeat, 3> seats{};
  std::vector<StoredGrant> grants;
  // Once dealt: seed, salt, seats and every decision taken so far, by round.
  std::optional<TableRecord> match;

  friend bool operator==(const StoredTable&, const StoredTable&) = default;
};

}  // namespace tamrik::server
