// What every match session does for the human seat at its table, local or online: the hooks it hands
// the table, the put-back question held to its card count, and the card play with its sound.
#pragma once

#include <functional>

#include "app/match_prompts.h"
#include "app/match_table_view.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/card_types.h"
#include "core/match_events.h"
#include "core/table_rules.h"

namespace tamrik {

// The session's side of the table: its names, stop, turn and rules, the clear-trick wait put to
// `prompts`, and the round-result step. No deal-shown hook (a session that shows a lesson adds it).
// REQUIRES: `turn` and `prompts` outlive the table's hold on the session.
MatchTableView::Session tableSession(const SeatNames& names, StopToken stop, HumanTurn& turn, const TableRules& rules,
                                     MatchPrompts& prompts, std::function<Task<void>(RoundRecord)> roundResult);

// The put-back question over `hand`. The match trusts the answer, so a panel that confirmed another
// number of cards than `count` fails with ArgumentError("cards", "expected " + count).
Task<CardList> askPutBack(MatchPrompts& prompts, CardList hand, int count, StopToken stop);

// The human's card, one of `legal`, played into `turn`; the accepted card sounds on `view`.
Task<Card> askCard(HumanTurn& turn, MatchTableView& view, CardList legal, StopToken stop);

}  // namespace tamrik
