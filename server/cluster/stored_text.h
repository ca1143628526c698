// The text forms in which the cluster's Redis keeps a table and each decision of its match. Writers
// give compact JSON; readers check every field and throw FormatError naming the first broken one.
//
// A table (tamrik:table:{code}):
//   {"code": six characters of kCodeAlphabet,
//    "rules": TableRules::toJson(), "computers": difficulty name ("easy", "normal", "hard", "master"),
//    "kind": "byCode" | "quickMatch", "state": "waiting" | "playing" | "finished", "host": seat 0-2,
//    "seats": [three {"taken": bool, "computer": bool, "name": text, "tokenHash": text}],
//    "grants": [{"tokenHash": text, "seat": 0-2, "current": bool}, ...],
//    "match": null | {"rules", "computers", "seed": 0 to below 2^53, "salt": 32 lower-case hex digits,
//                     "seats": [three {"name": text, "human": bool, "computerFrom": null | index >= 0}]}}
// A token hash is 64 lower-case hex digits; a seat's is empty exactly when no player holds it (a free
// or computer seat). A name is empty or a clean display name (cleanDisplayName leaves it as it is).
// The match's decisions are not in it (match->rounds is left out): the log holds them.
//
// A decision (one element of tamrik:log:{code}):
//   {"i": index in the match from 0, "r": round from 0 to below kRoundLimit, "c": made by the computer,
//    "d": decisionToJson()}
#pragma once

#include <string>
#include <string_view>

#include "server/lobby/stored_table.h"
#include "server/match/table_record.h"

namespace tamrik::server::cluster {

std::string storedTableText(const StoredTable& table);  // match->rounds left out
StoredTable storedTableFromText(std::string_view text);  // match->rounds empty

struct DecisionEntry {
  int index = 0;
  int round = 0;
  LoggedDecision decision;
  friend bool operator==(const DecisionEntry&, const DecisionEntry&) = default;
};
std::string decisionEntryText(int index, int round, const LoggedDecision& decision);
DecisionEntry decisionEntryFromText(std::string_view text);

}  // namespace tamrik::server::cluster
