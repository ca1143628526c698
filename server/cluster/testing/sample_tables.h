// Tables as the cluster's tests store them: one waiting for players, one in play with decisions of two
// rounds, and the same with a seat its player left.
#pragma once

#include <cstdint>
#include <string>

#include "server/lobby/stored_table.h"

namespace tamrik::server::cluster::testing {

inline std::string hashOf(char digit) { return std::string(64, digit); }
inline constexpr const char* kSampleSalt = "0123456789abcdef0123456789abcdef";

inline StoredTable waitingTable(std::string code = "ABC234") {
  StoredTable table;
  table.code = std::move(code);
  table.settings = {kDefaultRules, AiDifficulty::easy, TableKind::byCode};
  table.seats[0] = {true, false, "Anna", hashOf('a')};
  table.grants = {{hashOf('a'), 0, true}};
  return table;
}

// Two humans and a computer, dealt, with decisions of two rounds (four in all).
inline StoredTable playingTable(std::string code = "XYZ789") {
  StoredTable table;
  table.code = std::move(code);
  table.settings = {kDefaultRules.withAgreements(true, false), AiDifficulty::hard, TableKind::quickMatch};
  table.state = TableState::playing;
  table.hostSeat = 1;
  table.seats = {StoredSeat{true, false, "Anna", hashOf('a')}, StoredSeat{true, false, "Бо́рис", hashOf('b')},
                 StoredSeat{true, true, "Athos", ""}};
  table.grants = {{hashOf('a'), 0, true}, {hashOf('b'), 1, true}};
  TableRecord match;
  match.rules = table.settings.rules;
  match.computers = AiDifficulty::hard;
  match.seed = (std::int64_t{1} << 53) - 1;
  match.salt = kSampleSalt;
  match.seats = {SeatRecord{"Anna", true, {}}, SeatRecord{"Бо́рис", true, {}}, SeatRecord{"Athos", false, {}}};
  match.rounds = {{{WidowDecision{true}, false},
                   {DiscardDecision{CardList{cardOf(1), cardOf(2), cardOf(3)}}, false},
                   {PlayDecision{cardOf(24)}, true}},
                  {{WidowDecision{false}, true}}};
  table.match = match;
  return table;
}

// Bob left at the fifth decision: the computer plays his seat, and his token is no longer his.
inline StoredTable tableWithALeftSeat() {
  StoredTable table = playingTable();
  table.seats[1] = {true, true, "Бо́рис", ""};
  table.grants[1].current = false;
  table.match->seats[1].computerFrom = 4;
  return table;
}

inline StoredTable withoutDecisions(StoredTable table) {
  if (table.match) table.match->rounds.clear();
  return table;
}

}  // namespace tamrik::server::cluster::testing
