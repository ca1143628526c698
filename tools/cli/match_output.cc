/*
 * Turns the events of a match into output, either one JSON object per event or a short text line
 * per round. Both observers count rounds for themselves: deal moves round_ on, and what is printed
 * until the next deal carries that number. A deal must therefore come before the decisions and the
 * score of its round, and finish comes last. Each handler returns a ready task, so printing does
 * not hold up the match.
 */
#include "tools/cli/match_output.h"

namespace tamrik::cli {

Task<void> JsonLinesObserver::deal(Deal dealt) {
  // round_ starts one below the first round, so the first deal brings it to firstRound: from -1 to
  // 0 in a new match.
  ++round_;
  Json hands = Json::array();
  for (const CardList& hand : dealt.hands) hands.push_back(cardsToJson(hand));
  write(Json{{"type", "deal"}, {"round", round_}, {"hands", hands}, {"widow", cardsToJson(dealt.widow)}});
  return Task<>::ready();
}

Task<void> JsonLinesObserver::widowDecision(int seat, bool taken, int) {
  writeDecision(seat, WidowDecision{taken});
  return Task<>::ready();
}

Task<void> JsonLinesObserver::discard(int seat, std::optional<CardList> cards, int) {
  writeDecision(seat, DiscardDecision{*cards});
  return Task<>::ready();
}

Task<void> JsonLinesObserver::cardPlayed(int seat, Card card, Trick) {
  writeDecision(seat, PlayDecision{card});
  return Task<>::ready();
}

Task<void> JsonLinesObserver::roundScored(RoundRecord record) {
  write(Json{{"type", "roundScored"}, {"round", round_}, {"record", record.toJson()}});
  return Task<>::ready();
}

void JsonLinesObserver::finish(const MatchResult& result) {
  // Rounds are numbered from zero, hence the + 1. A match resumed at round 2 that ends in round 3
  // reports 4, the earlier rounds included.
  Json finished{{"type", "matchFinished"}, {"goat", nullptr}, {"marks", result.marks}, {"rounds", round_ + 1}};
  if (result.goat) finished["goat"] = *result.goat;
  write(finished);
}

void JsonLinesObserver::writeDecision(int seat, const Decision& decision) {
  write(Json{{"type", "decision"}, {"round", round_}, {"seat", seat}, {"decision", decisionToJson(decision)}});
}

Task<void> SummaryObserver::deal(Deal) {
  ++round_;
  return Task<>::ready();
}

Task<void> SummaryObserver::roundScored(RoundRecord record) {
  out_ << "round " << round_ << ": " << seatName(record.soloistSeat) << " plays alone, "
       << (record.widowTaken ? "takes" : "refuses") << " the widow, " << record.soloistPoints << " to "
       << record.pairPoints << "; marks " << record.marksAfter[0] << ' ' << record.marksAfter[1] << ' '
       << record.marksAfter[2] << '\n';
  return Task<>::ready();
}

std::string SummaryObserver::seatName(int seat) const {
  return "seat " + std::to_string(seat) + " (" + seats_[seat].text() + ")";
}

void SummaryObserver::finish(const MatchResult& result) {
  const int rounds = round_ + 1;
  if (result.goat) {
    out_ << seatName(*result.goat) << " is the goat after " << rounds << " rounds\n";
  } else {
    out_ << "no goat after " << rounds << " rounds\n";
  }
}

}  // namespace tamrik::cli
