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

}  // namespace tamrik
