// The table log: the one-line texts the presenter writes into the status banner, and the widow-decision
// badge of an opponent. Seat 0 gets the "You" form, another seat its name (empty when it has none).
// Pure; no GTK.
#pragma once

#include <array>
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

class TableLog {
 public:
  TableLog(i18n::Language language, std::array<std::string, 3> names)
      : language_(language), names_(std::move(names)) {}

  i18n::Language language() const { return language_; }
  const std::array<std::string, 3>& names() const { return names_; }
  // A seat outside 0..2 is ignored.
  void setName(int seat, std::string name);

  // "You hold the Jack of clubs" / "<name> holds the Jack of clubs".
  std::string widowOwner(int seat) const;
  // "You take the widow" / "<name> takes the widow", or the refusing forms.
  std::string widowDecision(int seat, bool taken) const;
  // "You put three back" / "<name> puts three back".
  std::string putBack(int seat) const;
  // "You take 21" / "<name> takes 21". The presenter writes it only for a trick worth points.
  std::string trickWon(int seat, int points) const;
  // "You alone: 71 — pair: 49" / "<soloist> alone: 71 — pair: 49".
  std::string roundScored(const RoundRecord& record) const;
  // An opponent's widow decision: "Take" or "Refuse".
  SeatBadgeText widowBadge(bool taken) const;

 private:
  std::string_view nameOf(int seat) const;

  i18n::Language language_;
  std::array<std::string, 3> names_;
};

}  // namespace tamrik::table
