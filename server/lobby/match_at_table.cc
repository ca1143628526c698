/*
 * Adapts a TableMatch to the interface the lobby holds, and supplies the factories that start a
 * new match or rebuild one from its record. Calls from the lobby pass straight through to the
 * match, while frames from the match come back through the adapter's outlet to the lobby's sender.
 * Each factory creates the adapter first, because the match needs its outlet on construction, and
 * then hands it the match.
 */
#include "server/lobby/match_at_table.h"

namespace tamrik::server {
namespace {

// A TableMatch behind the lobby's interface; the match is made after this object, which is its outlet.
class TableMatchAtTable final : public MatchAtTable, private SeatOutlet {
 public:
  explicit TableMatchAtTable(SeatSender send) : send_(std::move(send)) {}

  std::optional<std::string_view> answer(int seat, const online::ClientMessage& message) override {
    return match_->answer(seat, message);
  }
  void seatLeft(int seat) override { match_->seatLeft(seat); }
  void seatDropped(int seat) override { match_->seatDropped(seat); }
  void seatReturned(int seat) override { match_->seatReturned(seat); }
  const TableRecord& record() const override { return match_->record(); }

  SeatOutlet& outlet() { return *this; }
  TableMatch& match() { return *match_; }
  // Must run before any other call that reaches the match, since those dereference match_
  // unchecked.
  void hold(std::unique_ptr<TableMatch> match) { match_ = std::move(match); }

 private:
  void send(int seat, std::string frame) override { send_(seat, std::move(frame)); }

  SeatSender send_;
  // Declared after send_, so it is destroyed first and the sender outlives the match that uses it.
  std::unique_ptr<TableMatch> match_;
};

}  // namespace

MatchLauncher tableMatchLauncher(EventLoop& loop, NeuralSeatFactory masters, MatchTimes times) {
  // The loop is held by reference and must outlive the launcher. masters is passed on without a
  // move, so the launcher can be called again for further tables.
  return [&loop, masters = std::move(masters), times](MatchSetup setup, SeatSender send,
                                                      std::function<void(MatchEnd)> ended, DecisionJournal* journal) {
    auto at = std::make_unique<TableMatchAtTable>(std::move(send));
    at->hold(std::make_unique<TableMatch>(loop, std::move(setup), at->outlet(), masters, times, std::move(ended),
                                          journal));
    at->match().start();
    return std::unique_ptr<MatchAtTable>(std::move(at));
  };
}

MatchRebuilder tableMatchRebuilder(EventLoop& loop, NeuralSeatFactory masters, MatchTimes times) {
  return [&loop, masters = std::move(masters), times](const TableRecord& record, std::string label, SeatSender send,
                                                      std::function<void(MatchEnd)> ended, DecisionJournal* journal) {
    auto at = std::make_unique<TableMatchAtTable>(std::move(send));
    // No start() follows here, unlike in the launcher: the rebuilt match already stands where its
    // record ends.
    at->hold(rebuildTableMatch(loop, record, at->outlet(), masters, times, std::move(ended), std::move(label),
                               journal));
    return std::unique_ptr<MatchAtTable>(std::move(at));
  };
}

}  // namespace tamrik::server
