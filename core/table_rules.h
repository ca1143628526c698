// TableRules: the numbers and agreements a match is played under, with its JSON form and readers.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace tamrik {

struct TableRules {
  int cardsPerHand = 7;
  int widowSize = 3;
  int drawBand = 60;
  int lowPenaltyMax = 30;
  int midPenaltyMax = 59;
  int lowPenaltyMarks = 4;
  int midPenaltyMarks = 2;
  int sweepPoints = 120;
  int goatMarks = 12;
  bool mustBeat = false;           // "Must beat when able"
  bool mustTrumpWhenVoid = true;   // "Must trump when void"

  friend bool operator==(const TableRules&, const TableRules&) = default;

  // A copy with the given agreements replaced; an absent one keeps its current value.
  TableRules withAgreements(std::optional<bool> mustBeat, std::optional<bool> mustTrumpWhenVoid) const;

  // The eleven keys in field order, integers as numbers and the agreements as booleans.
  Json toJson() const;

  // Strict reader. A missing or null key takes its default; fails with FormatError whose message is
  // "<key> is not an integer", "<key> is not a bool", "hands and widow do not add up to 24 cards" or
  // "a match nobody can lose is not a match" (the first failing check in field order). Unknown keys
  // and odd thresholds are accepted as they are. REQUIRES: `object` is a JSON object.
  static TableRules fromJson(const Json& object);

  // Lenient reader of the stored settings text: absent text, text that is not a JSON object, or an
  // object the strict reader refuses all give the default; a parse or format failure also logs
  // "Discarding corrupted rules: " + the error.
  static TableRules fromStoredText(const std::optional<std::string>& text);
};

inline constexpr TableRules kDefaultRules{};

}  // namespace tamrik
