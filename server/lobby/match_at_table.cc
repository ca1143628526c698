#include "server/lobby/match_at_table.h"

namespace tamrik::server {
namespace {

class TableMatchAtTable final : public MatchAtTable, private SeatOutlet {
 public:
  TableMatchAtTable(EventLoop& loop, MatchSetup setup, SeatSender send, const NeuralSeatFactory& masters,
                    MatchTimes times, std::function<void(MatchEnd)> ended)
      : send_(std::move(send)), match_(loop, std::move(setup), *this, masters, times, std::move(ended)) {}

  void start() { match_.start(); }

  std::optional<std::string_view> answer(int seat, const online::ClientMessage& message) override {
    return match_.answer(seat, message);
  }
  void seatLeft(int seat) override { match_.seatLeft(seat); }
  void seatDropped(int seat) override { match_.seatDropped(seat); }
  void seatReturned(int seat) override { match_.seatReturned(seat); }

 private:
  void send(int seat, std::string frame) override { send_(seat, std::move(frame)); }

  SeatSender send_;
  TableMatch match_;  // last: it sends through this object's outlet from its first call on
};

}  // namespace

MatchLauncher tableMatchLauncher(EventLoop& loop, NeuralSeatFactory masters, MatchTimes times) {
  return [&loop, masters = std::move(masters), times](MatchSetup setup, SeatSender send,
                                                      std::function<void(MatchEnd)> ended, DecisionJournal*) {
    auto match = std::make_unique<TableMatchAtTable>(loop, std::move(setup), std::move(send), masters, times,
                                                     std::move(ended));
    match->start();
    return std::unique_ptr<MatchAtTable>(std::move(match));
  };
}

}  // namespace tamrik::server
