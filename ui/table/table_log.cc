/*
 * Builds the table log's lines from the catalog in the log's language. Seat 0 gets its "You" text
 * without a name lookup, while another seat's name goes through nameOf into the message. The line
 * methods only read the stored language and names; after construction setName alone changes a
 * name.
 */
#include "ui/table/table_log.h"

namespace tamrik::table {

using i18n::Message;
using i18n::Text;

void TableLog::setName(int seat, std::string name) {
  if (seat < 0 || seat > 2) return;
  names_[seat] = std::move(name);
}

std::string_view TableLog::nameOf(int seat) const {
  // A seat outside 0..2 gives an empty view, so its line is still built, just without a name. The
  // view points into names_ and must be used before setName replaces that name.
  return seat >= 0 && seat <= 2 ? std::string_view(names_[seat]) : std::string_view();
}

std::string TableLog::widowOwner(int seat) const {
  if (seat == 0) return std::string(i18n::text(language_, Text::widowOwnerYou));
  return i18n::format(language_, Message::widowOwner, {nameOf(seat)});
}

std::string TableLog::widowDecision(int seat, bool taken) const {
  if (seat == 0) return std::string(i18n::text(language_, taken ? Text::widowTakenByYou : Text::widowRefusedByYou));
  return i18n::format(language_, taken ? Message::widowTakenBy : Message::widowRefusedBy, {nameOf(seat)});
}

std::string TableLog::putBack(int seat) const {
  if (seat == 0) return std::string(i18n::text(language_, Text::discardByYou));
  return i18n::format(language_, Message::discardBy, {nameOf(seat)});
}

std::string TableLog::trickWon(int seat, int points) const {
  if (seat == 0) return i18n::format(language_, Message::trickWonByYou, {std::int64_t{points}});
  return i18n::format(language_, Message::trickWonBy, {nameOf(seat), std::int64_t{points}});
}

std::string TableLog::roundScored(const RoundRecord& record) const {
  const std::int64_t soloist = record.soloistPoints;
  const std::int64_t pair = record.pairPoints;
  if (record.soloistSeat == 0) return i18n::format(language_, Message::roundResultYou, {soloist, pair});
  return i18n::format(language_, Message::roundResultLine, {nameOf(record.soloistSeat), soloist, pair});
}

SeatBadgeText TableLog::widowBadge(bool taken) const {
  // The flag is the opposite of `taken`, since it marks a refusal.
  return {std::string(i18n::text(language_, taken ? Text::widowTake : Text::widowRefuse)), !taken};
}

}  // namespace tamrik::table
