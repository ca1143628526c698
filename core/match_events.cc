/*
 * Turns round records and decisions into JSON and gives QuietObserver its empty notifications.
 * Each decision object carries a "t" tag for its kind, and cards are written as numbers. The
 * observer methods read none of their arguments and return finished tasks, so a match waiting on
 * them is not held up.
 */
#include "core/match_events.h"

namespace tamrik {

Json RoundRecord::toJson() const {
  return Json{{"soloistSeat", soloistSeat},     {"widowTaken", widowTaken},
              {"soloistPoints", soloistPoints}, {"pairPoints", pairPoints},
              {"marksBefore", marksBefore},     {"marksAfter", marksAfter}};
}

Json decisionToJson(const Decision& decision) {
  // std::visit picks the overload for the alternative held, so a new kind of Decision does not
  // compile until it has an overload here.
  struct Writer {
    Json operator()(const WidowDecision& d) const { return {{"t", "w"}, {"take", d.take}}; }
    Json operator()(const DiscardDecision& d) const { return {{"t", "d"}, {"cards", cardsToJson(d.cards)}}; }
    Json operator()(const PlayDecision& d) const { return {{"t", "p"}, {"card", d.card.number()}}; }
  };
  return std::visit(Writer{}, decision);
}

Task<void> QuietObserver::deal(Deal) { return Task<>::ready(); }
Task<void> QuietObserver::widowOwner(int, std::optional<CardList>) { return Task<>::ready(); }
Task<void> QuietObserver::widowDecision(int, bool, int) { return Task<>::ready(); }
Task<void> QuietObserver::discard(int, std::optional<CardList>, int) { return Task<>::ready(); }
Task<void> QuietObserver::roles(int) { return Task<>::ready(); }
Task<void> QuietObserver::trickStart(int, int) { return Task<>::ready(); }
Task<void> QuietObserver::cardPlayed(int, Card, Trick) { return Task<>::ready(); }
Task<void> QuietObserver::trickWon(int, int) { return Task<>::ready(); }
Task<void> QuietObserver::roundFinished() { return Task<>::ready(); }
Task<void> QuietObserver::roundScored(RoundRecord) { return Task<>::ready(); }

}  // namespace tamrik
