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

  // Strict reader. A missing or null key takes its default; fails with FormatError on the first
  // failing check, in this order: "<key> is not an integer" or "<key> is not a bool" (in field order),
  // "hands and widow do not add up to 24 cards", "a match nobody can lose is not a match", "this game
  // deals 7 cards to each hand and 3 to the widow", then "<key> is not an integer from <low> to
  // <high>" in field order: drawBand, lowPenaltyMax, midPenaltyMax, lowPenaltyMarks, midPenaltyMarks
  // and sweepPoints from -1000 to 1000, goatMarks from 1 to 1000. Within those ranges no mark count
  // can overflow an int over the round limit. Unknown keys and odd thresholds (negative, a middle band
  // below the low one) are accepted as they are. REQUIRES: `object` is a JSON object.
  static TableRules fromJson(const Json& object);

  // Lenient reader of the stored settings text: absent text, text that is not a JSON object, or an
  // object the strict reader refuses all give the default; a parse or format failure also logs
  // "Discarding corrupted rules: " + the error.
  static TableRules fromStoredText(const std::optional<std::string>& text);
};

inline constexpr TableRules kDefaultRules{};

}  // namespace tamrik
