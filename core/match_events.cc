#include "core/match_events.h"

namespace tamrik {

Json RoundRecord::toJson() const {
  return Json{{"soloistSeat", soloistSeat},     {"widowTaken", widowTaken},
              {"soloistPoints", soloistPoints}, {"pairPoints", pairPoints},
              {"marksBefore", marksBefore},     {"marksAfter", marksAfter}};
}

Json decisionToJson(const Decision& decision) {
  struct Writer {
    Json operator()(const WidowDecision& d) const { return {{"t", "w"}, {"take", d.take}}; }
    Json operator()(const DiscardDecision& d) const { return {{"t", "d"}, {"cards", cardsToJson(d.cards)}}; }
    Json operator()(const PlayDecision& d) const { return {{"t", "p"}, {"card", d.card.number()}}; }
  };
  return std::visit(Writer{}, decision);
}

Task<void> QuietObserver::deal(Deal) { co_return; }
Task<void> QuietObserver::widowOwner(int, std::optional<CardList>) { co_return; }
Task<void> QuietObserver::widowDecision(int, bool, int) { co_return; }
Task<void> QuietObserver::discard(int, std::optional<CardList>, int) { co_return; }
Task<void> QuietObserver::roles(int) { co_return; }
Task<void> QuietObserver::trickStart(int, int) { co_return; }
Task<void> QuietObserver::cardPlayed(int, Card, Trick) { co_return; }
Task<void> QuietObserver::trickWon(int, int) { co_return; }
Task<void> QuietObserver::roundFinished() { co_return; }
Task<void> QuietObserver::roundScored(RoundRecord) { co_return; }

}  // namespace tamrik
