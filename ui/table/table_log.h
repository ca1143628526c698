// The table log: the one-line texts the presenter writes into the status banner, and the widow-decision
// badge of an opponent. Seat 0 gets the "You" form, another seat its name (empty when it has none).
//
// What the table shows now (the banner's line and the opponents' badges) is kept as what it says, a
// message and its arguments with seats standing for names, not as finished text: after a change of
// language or names the shown texts are written again in the new ones. Pure; no GTK.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/match_events.h"
#include "i18n/catalog.h"

namespace tamrik::table {

// A seat badge: the text and whether it shows a refusal (#BFC4A8 instead of white).
struct SeatBadgeText {
  std::string text;
  bool refused = false;
  friend bool operator==(const SeatBadgeText&, const SeatBadgeText&) = default;
};

// What one line of the log says.
struct LogLine {
  enum class Message : std::uint8_t { widowOwner, widowTaken, widowRefused, putBack, trickWon, roundScored };
  Message message = Message::widowOwner;
  int seat = 0;        // whom it is about; the soloist for roundScored
  int points = 0;      // trickWon: the trick's points; roundScored: the soloist's
  int pairPoints = 0;  // roundScored
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

class TableLog {
 public:
  TableLog(i18n::Language language, std::array<std::string, 3> names)
      : language_(language), names_(std::move(names)) {}

  i18n::Language language() const { return language_; }
  void setLanguage(i18n::Language language) { language_ = language; }
  const std::array<std::string, 3>& names() const { return names_; }
  // A seat outside 0..2 is ignored.
  void setName(int seat, std::string name);

  // The text of `line` in the log's language, with its names.
  std::string text(const LogLine& line) const;
  // "You hold the Jack of clubs" / "<name> holds the Jack of clubs".
  std::string widowOwner(int seat) const { return text({LogLine::Message::widowOwner, seat}); }
  // "You take the widow" / "<name> takes the widow", or the refusing forms.
  std::string widowDecision(int seat, bool taken) const {
    return text({taken ? LogLine::Message::widowTaken : LogLine::Message::widowRefused, seat});
  }
  // "You put three back" / "<name> puts three back".
  std::string putBack(int seat) const { return text({LogLine::Message::putBack, seat}); }
  // "You take 21" / "<name> takes 21". The presenter writes it only for a trick worth points.
  std::string trickWon(int seat, int points) const { return text({LogLine::Message::trickWon, seat, points}); }
  // "You alone: 71 — pair: 49" / "<soloist> alone: 71 — pair: 49".
  std::string roundScored(const RoundRecord& record) const {
    return text({LogLine::Message::roundScored, record.soloistSeat, record.soloistPoints, record.pairPoints});
  }
  // An opponent's widow decision: "Take" or "Refuse".
  SeatBadgeText widowBadge(bool taken) const;

  // --- What is shown ---
  // The banner's line; none empties it.
  void show(std::optional<LogLine> line) { shown_ = line; }
  const std::optional<LogLine>& shown() const { return shown_; }
  // The shown line's text, none when the banner is empty.
  std::optional<std::string> shownText() const;
  // An opponent's widow decision, shown on its badge until the badges are cleared. Seat 1 or 2;
  // another seat is ignored.
  void showBadge(int seat, bool taken);
  void clearBadges() { badges_ = {}; }
  // The badge of seat 1 or 2; none when it shows nothing (or for another seat).
  std::optional<SeatBadgeText> badge(int seat) const;

 private:
  std::string_view nameOf(int seat) const;

  i18n::Language language_;
  std::array<std::string, 3> names_;
  std::optional<LogLine> shown_;
  std::array<std::optional<bool>, 3> badges_{};  // taken or refused, by seat (seat 0 has none)
};

}  // namespace tamrik::table
