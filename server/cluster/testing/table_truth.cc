#include "server/cluster/testing/table_truth.h"

#include <memory>
#include <string>

#include "base/manual_loop.h"
#include "base/promise.h"
#include "online/protocol/codec.h"
#include "server/match/decision_journal.h"
#include "server/match/table_match.h"

namespace tamrik::server::cluster::testing {
namespace {

// Each seat's view from the frames it is sent.
class SeatViews final : public SeatOutlet {
 public:
  void send(int seat, std::string frame) override { views[seat].apply(online::decodeServerMessage(frame)); }
  std::array<server::testing::ClientView, 3> views;
};

// A journal whose appends never become durable: a computer's decision the rebuilt match would take
// next is held, so that the match stands exactly where the cut record ends.
class StalledJournal final : public DecisionJournal {
 public:
  Task<bool> append(int, int, LoggedDecision) override { return awaitForever(never_.future()); }

 private:
  static Task<bool> awaitForever(Future<bool> durable) { co_return co_await durable; }
  Promise<bool> never_;
};

}  // namespace

TableRecord firstDecisions(const TableRecord& record, int count) {
  TableRecord cut = record;
  cut.rounds.clear();
  // A round is in the record from its deal on, before any decision of it: a cut right after a round's
  // last decision keeps the next round, empty, when the record has one.
  int before = 0;  // the decisions of the rounds before this one
  for (const std::vector<LoggedDecision>& round : record.rounds) {
    if (before > count) break;
    const int taken = std::min(count - before, static_cast<int>(round.size()));
    cut.rounds.emplace_back(round.begin(), round.begin() + taken);
    before += static_cast<int>(round.size());
  }
  return cut;
}

std::array<std::vector<server::testing::ClientView>, 3> resyncViews(const TableRecord& record) {
  std::array<std::vector<server::testing::ClientView>, 3> views;
  for (int count = 0; count <= record.decisionCount(); ++count) {
    // The loop never runs: the rebuilt match stands where its record ends, and nothing moves it on.
    ManualLoop loop;
    SeatViews outlet;
    StalledJournal journal;
    const std::unique_ptr<TableMatch> match = rebuildTableMatch(loop, firstDecisions(record, count), outlet, {},
                                                                MatchTimes{}, [](MatchEnd) {}, {}, &journal);
    for (int seat = 0; seat < 3; ++seat) {
      match->seatReturned(seat);
      views[seat].push_back(outlet.views[seat]);
    }
  }
  return views;
}

}  // namespace tamrik::server::cluster::testing
