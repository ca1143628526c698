#include "core/table_rules.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/log.h"

namespace tamrik {
namespace {

using IntField = int TableRules::*;
using BoolField = bool TableRules::*;

// Row order is behaviour: it fixes the key order of the output and which bad key is reported
// first. Keep the 9 in step with the rows, since a size too large would leave a null key and a
// null pointer at the end.
constexpr std::array<std::pair<const char*, IntField>, 9> kIntFields{{
    {"cardsPerHand", &TableRules::cardsPerHand},
    {"widowSize", &TableRules::widowSize},
    {"drawBand", &TableRules::drawBand},
    {"lowPenaltyMax", &TableRules::lowPenaltyMax},
    {"midPenaltyMax", &TableRules::midPenaltyMax},
    {"lowPenaltyMarks", &TableRules::lowPenaltyMarks},
    {"midPenaltyMarks", &TableRules::midPenaltyMarks},
    {"sweepPoints", &TableRules::sweepPoints},
    {"goatMarks", &TableRules::goatMarks},
}};

// The range each threshold and mark count is held to. A side's points are 0 to 120, so a threshold
// outside [-1, 121] means the same as one at that edge; marks of at most 1000 a round keep a seat's
// marks far inside int over the round limit.
struct Bounded {
  const char* key;
  IntField field;
  int low;
  int high;
};

constexpr std::array<Bounded, 7> kBoundedFields{{
    {"drawBand", &TableRules::drawBand, -1000, 1000},
    {"lowPenaltyMax", &TableRules::lowPenaltyMax, -1000, 1000},
    {"midPenaltyMax", &TableRules::midPenaltyMax, -1000, 1000},
    {"lowPenaltyMarks", &TableRules::lowPenaltyMarks, -1000, 1000},
    {"midPenaltyMarks", &TableRules::midPenaltyMarks, -1000, 1000},
    {"sweepPoints", &TableRules::sweepPoints, -1000, 1000},
    {"goatMarks", &TableRules::goatMarks, 1, 1000},
}};

constexpr std::array<std::pair<const char*, BoolField>, 2> kBoolFields{{
    {"mustBeat", &TableRules::mustBeat},
    {"mustTrumpWhenVoid", &TableRules::mustTrumpWhenVoid},
}};

// An integer that fits the field; a JSON integer beyond int's range counts as not an integer
// rather than being cut down to some other number.
bool readsAsInt(const Json& value, int& out) {
  if (!value.is_number_integer()) return false;
  // Unsigned numbers get their own path because a huge one read as long long could wrap:
  // 18446744073709551615 would become -1 and pass the range check below.
  if (value.is_number_unsigned()) {
    const auto number = value.get<unsigned long long>();
    if (number > static_cast<unsigned long long>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(number);
    return true;
  }
  const auto number = value.get<long long>();
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(number);
  return true;
}

}  // namespace

TableRules TableRules::withAgreements(std::optional<bool> beat, std::optional<bool> trumpWhenVoid) const {
  TableRules copy = *this;
  if (beat) copy.mustBeat = *beat;
  if (trumpWhenVoid) copy.mustTrumpWhenVoid = *trumpWhenVoid;
  return copy;
}

Json TableRules::toJson() const {
  Json object = Json::object();
  for (const auto& [key, field] : kIntFields) object[key] = this->*field;
  for (const auto& [key, field] : kBoolFields) object[key] = this->*field;
  return object;
}

TableRules TableRules::fromJson(const Json& object) {
  TableRules rules;
  for (const auto& [key, field] : kIntFields) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) continue;
    if (!readsAsInt(*found, rules.*field)) {
      throw FormatError(std::string(key) + " is not an integer", sourceText(*found));
    }
  }
  for (const auto& [key, field] : kBoolFields) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) continue;
    if (!found->is_boolean()) throw FormatError(std::string(key) + " is not a bool", sourceText(*found));
    rules.*field = found->get<bool>();
  }
  if (3 * static_cast<long long>(rules.cardsPerHand) + rules.widowSize != 24) {
    throw FormatError("hands and widow do not add up to 24 cards", sourceText(object));
  }
  if (rules.goatMarks <= 0) throw FormatError("a match nobody can lose is not a match", sourceText(object));
  // The deal is always seven cards to each hand and three to the widow; another split that adds up
  // to 24 would leave the soloist short of cards in the middle of a round.
  if (rules.cardsPerHand != kDefaultRules.cardsPerHand || rules.widowSize != kDefaultRules.widowSize) {
    throw FormatError("this game deals 7 cards to each hand and 3 to the widow", sourceText(object));
  }
  for (const Bounded& bounded : kBoundedFields) {
    const int value = rules.*bounded.field;
    if (value < bounded.low || value > bounded.high) {
      throw FormatError(std::string(bounded.key) + " is not an integer from " + std::to_string(bounded.low) +
                            " to " + std::to_string(bounded.high),
                        sourceText(object.at(bounded.key)));
    }
  }
  return rules;
}

TableRules TableRules::fromStoredText(const std::optional<std::string>& text) {
  if (!text) return kDefaultRules;
  try {
    const Json parsed = parseJson(*text);
    if (!parsed.is_object()) return kDefaultRules;
    return fromJson(parsed);
  } catch (const FormatError& error) {
    log::debug(std::string("Discarding corrupted rules: ") + error.what());
  }
  return kDefaultRules;
}

}  // namespace tamrik
