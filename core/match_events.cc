/*
 * Converts decisions to their stored JSON and back, writes round records, and supplies an observer
 * that does nothing. The reader picks the kind from "t", fetches fields through member and cards
 * through decisionCard, and throws FormatError at the first thing that does not fit. It judges
 * shape only: whether a card is held or legal depends on a request, which putBackFault and
 * playFault receive.
 */
#include "core/match_events.h"

#include "base/errors.h"

namespace tamrik {
namespace {

// Returns null for an absent key, otherwise a pointer into the object, usable only while that
// object lives unchanged.
const Json* member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The whole entry is passed along so that the error quotes the full decision, not just the bad
// number.
Card decisionCard(const Json& entry, const Json& number) {
  const std::optional<Card> card = cardFromJson(number);
  if (!card) throw FormatError("a decision holds a card that is not an integer from 1 to 24", sourceText(entry));
  return *card;
}

}  // namespace

Json RoundRecord::toJson() const {
  return Json{{"soloistSeat", soloistSeat},     {"widowTaken", widowTaken},
              {"soloistPoints", soloistPoints}, {"pairPoints", pairPoints},
              {"marksBefore", marksBefore},     {"marksAfter", marksAfter}};
}

Json decisionToJson(const Decision& decision) {
  // std::visit needs an overload for every alternative, so a kind added to Decision will not
  // compile until it is written here.
  struct Writer {
    Json operator()(const WidowDecision& d) const { return {{"t", "w"}, {"take", d.take}}; }
    Json operator()(const DiscardDecision& d) const { return {{"t", "d"}, {"cards", cardsToJson(d.cards)}}; }
    Json operator()(const PlayDecision& d) const { return {{"t", "p"}, {"card", d.card.number()}}; }
  };
  return std::visit(Writer{}, decision);
}

Decision decisionFromJson(const Json& entry) {
  if (!entry.is_object()) throw FormatError("a decision is not a JSON object", sourceText(entry));
  const Json* kind = member(entry, "t");
  if (!kind || !kind->is_string()) throw FormatError("a decision has no kind \"t\"", sourceText(entry));
  const std::string& t = kind->get_ref<const std::string&>();
  if (t == "w") {
    const Json* take = member(entry, "take");
    if (!take || !take->is_boolean()) throw FormatError("a widow decision has no boolean \"take\"", sourceText(entry));
    return WidowDecision{take->get<bool>()};
  }
  if (t == "d") {
    const Json* cards = member(entry, "cards");
    // The size is checked before any push_back, so the list cannot outgrow its capacity. Repeated
    // cards pass here: [1,1,1] reads as three cards, and putBackFault refuses it.
    if (!cards || !cards->is_array() || cards->size() > CardList::capacity()) {
      throw FormatError("a put-back has no card array of at most 24 cards", sourceText(entry));
    }
    DiscardDecision discard;
    for (const Json& number : *cards) discard.cards.push_back(decisionCard(entry, number));
    return discard;
  }
  if (t == "p") {
    const Json* number = member(entry, "card");
    if (!number) throw FormatError("a decision holds a card that is not an integer from 1 to 24", sourceText(entry));
    return PlayDecision{decisionCard(entry, *number)};
  }
  throw FormatError("a decision of unknown kind", sourceText(entry));
}

// Each call returns a finished task, so a match awaiting it goes straight on.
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
