/*
 * Builds each sentence at the moment it is asked for: text() picks the catalog entry by message
 * and by whether the seat is 0, then fills in name and points. shownText() and badge() pass the
 * stored line and decisions through the same lookups on each call, so a later setLanguage() or
 * setName() shows in their next result.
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
  return seat >= 0 && seat <= 2 ? std::string_view(names_[seat]) : std::string_view();
}

std::string TableLog::text(const LogLine& line) const {
  const bool you = line.seat == 0;
  const std::string_view name = nameOf(line.seat);
  const std::int64_t points = line.points;
  const auto fixed = [&](Text key) { return std::string(i18n::text(language_, key)); };
  switch (line.message) {
    case LogLine::Message::widowOwner:
      return you ? fixed(Text::widowOwnerYou) : i18n::format(language_, Message::widowOwner, {name});
    case LogLine::Message::widowTaken:
      return you ? fixed(Text::widowTakenByYou) : i18n::format(language_, Message::widowTakenBy, {name});
    case LogLine::Message::widowRefused:
      return you ? fixed(Text::widowRefusedByYou) : i18n::format(language_, Message::widowRefusedBy, {name});
    case LogLine::Message::putBack:
      return you ? fixed(Text::discardByYou) : i18n::format(language_, Message::discardBy, {name});
    case LogLine::Message::trickWon:
      return you ? i18n::format(language_, Message::trickWonByYou, {points})
                 : i18n::format(language_, Message::trickWonBy, {name, points});
    case LogLine::Message::roundScored: {
      const std::int64_t pair = line.pairPoints;
      return you ? i18n::format(language_, Message::roundResultYou, {points, pair})
                 : i18n::format(language_, Message::roundResultLine, {name, points, pair});
    }
  }
  // Reached only with a value outside the enumeration, since each enumerator returns above.
  return {};
}

SeatBadgeText TableLog::widowBadge(bool taken) const {
  return {std::string(i18n::text(language_, taken ? Text::widowTake : Text::widowRefuse)), !taken};
}

std::optional<std::string> TableLog::shownText() const {
  if (!shown_) return std::nullopt;
  return text(*shown_);
}

void TableLog::showBadge(int seat, bool taken) {
  if (seat == 1 || seat == 2) badges_[seat] = taken;
}

std::optional<SeatBadgeText> TableLog::badge(int seat) const {
  // The seat is tested first so that badges_ is not indexed out of range. `!badges_[seat]` asks
  // whether a decision is stored at all: a stored refusal is an optional holding false, and it
  // passes on to widowBadge(false).
  if ((seat != 1 && seat != 2) || !badges_[seat]) return std::nullopt;
  return widowBadge(*badges_[seat]);
}

}  // namespace tamrik::table
