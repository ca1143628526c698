#include "server/cluster/testing/table_truth.h"

#include <memory>
#include <string>

#include "base/manual_loop.h"
#include "online/protocol/codec.h"
#include "server/match/table_match.h"

namespace tamrik::server::cluster::testing {
namespace {

// Keeps the frames sent to one seat.
class SeatFrames final : public SeatOutlet {
 public:
  explicit SeatFrames(int seat) : seat_(seat) {}
  void send(int seat, std::string frame) override {
    if (seat == seat_) frames.push_back(std::move(frame));
  }
  std::vector<std::string> frames;

 private:
  int seat_;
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

std::vector<server::testing::ClientView> resyncViews(const TableRecord& record, int seat) {
  std::vector<server::testing::ClientView> views;
  for (int count = 0; count <= record.decisionCount(); ++count) {
    // The loop never runs: the rebuilt match stands where its record ends, and nothing moves it on.
    ManualLoop loop;
    SeatFrames outlet(seat);
    const std::unique_ptr<TableMatch> match =
        rebuildTableMatch(loop, firstDecisions(record, count), outlet, {}, MatchTimes{}, [](MatchEnd) {});
    match->seatReturned(seat);
    server::testing::ClientView view;
    for (const std::string& frame : outlet.frames) view.apply(online::decodeServerMessage(frame));
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace tamrik::server::cluster::testing
