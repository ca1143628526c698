// The true table a client must see after a resync, computed from the table's record alone: the
// match rebuilt from the record cut after some decisions, and the seat's resync frames from it.
#pragma once

#include <array>
#include <vector>

#include "server/match/table_record.h"
#include "server/match/testing/client_view.h"

namespace tamrik::server::cluster::testing {

// The record as it stood after its first `count` decisions (all of them when it holds fewer): the
// rounds dealt by then, the last one cut.
TableRecord firstDecisions(const TableRecord& record, int count);

// Element [seat][k]: the view of `seat`'s client right after a resync while the match stood after its
// first k decisions, k from 0 to record.decisionCount(). Throws StateError when the record does not
// replay.
std::array<std::vector<server::testing::ClientView>, 3> resyncViews(const TableRecord& record);

}  // namespace tamrik::server::cluster::testing
