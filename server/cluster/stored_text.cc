/*
 * Converts a StoredTable and a logged decision to compact JSON and back. The writers copy fields
 * into a Json and dump it without checking them; the readers do the checking. Reading parses the
 * text into a Json held by the calling function, then walks it through a Reader, whose checks take
 * a Field: a reference to a value together with the path that names it in errors. The helpers for
 * seats, grants and the match each read one object and are put together by storedTableFromText.
 * The first failed check throws FormatError, so a caller gets a complete record or none.
 */
#include "server/cluster/stored_text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "base/json.h"
#include "core/match_runner.h"
#include "server/lobby/display_name.h"
#include "server/lobby/secrets.h"

namespace tamrik::server::cluster {
namespace {

// Lengths in hex digits, two to a byte: 64 digits spell 32 bytes, 32 digits spell 16.
constexpr std::size_t kHashDigits = 64;
constexpr std::size_t kSaltDigits = 32;

// ---- Writers

constexpr std::array<std::pair<TableKind, const char*>, 2> kKindNames{{
    {TableKind::byCode, "byCode"},
    {TableKind::quickMatch, "quickMatch"},
}};
// Like kKindNames, used in both directions: nameOf writes from it and Reader::oneOf reads from it.
// Renaming an entry makes records stored under the old name unreadable.
constexpr std::array<std::pair<TableState, const char*>, 3> kStateNames{{
    {TableState::waiting, "waiting"},
    {TableState::playing, "playing"},
    {TableState::finished, "finished"},
}};

// Precondition: `value` has a row in `names`, because the iterator is dereferenced directly. A new
// enumerator therefore needs its row before it is written.
template <typename T, std::size_t N>
const char* nameOf(T value, const std::array<std::pair<T, const char*>, N>& names) {
  return std::find_if(names.begin(), names.end(), [&](const auto& entry) { return entry.first == value; })->second;
}

Json difficultyJson(AiDifficulty difficulty) { return std::string(difficultyName(difficulty)); }

// Seats are written in array order; the position is the only record of which seat is meant.
Json matchJson(const TableRecord& match) {
  Json seats = Json::array();
  for (const SeatRecord& seat : match.seats) {
    // An unset computerFrom is written as an explicit null, since the reader refuses a seat in
    // which the key is missing.
    seats.push_back({{"name", seat.name},
                     {"human", seat.human},
                     {"computerFrom", seat.computerFrom ? Json(*seat.computerFrom) : Json(nullptr)}});
  }
  return {{"rules", match.rules.toJson()},
          {"computers", difficultyJson(match.computers)},
          {"seed", match.seed},
          {"salt", match.salt},
          {"seats", std::move(seats)}};
}

// ---- Readers. Each check names the field it failed on ("seats[1].tokenHash"); the whole text is the
// error's source.

struct Field {
  // Refers into the parsed document and owns nothing, so the Json from parseObject must outlive
  // each Field taken from it.
  const Json& value;
  // Path from the record's root, such as "match.seats[0].human".
  std::string name;
};

// Keeps only a view of the text, which must outlive it, and no reading position. Fields can be
// read in any order; the order decides only which of several errors is reported.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // `why` must read on from the field's name: "host" and "is missing" give "host is missing".
  // Being [[noreturn]], it can end a function such as oneOf that would otherwise need a return
  // value.
  [[noreturn]] void fail(const std::string& field, const std::string& why) const {
    throw FormatError(field + " " + why, std::string(text_));
  }

  Json parseObject() const {
    // With exceptions off, malformed text such as "{" gives a value that is not an object, so it
    // ends in the same error as a well-formed array.
    Json value = parseJson(text_, /*allowExceptions=*/false);
    if (!value.is_object()) fail("the record", "is not a JSON object");
    return value;
  }

  // Member `key` of a JSON object (the record itself when `object` has no name).
  Field member(const Field& object, const char* key) const {
    std::string name = object.name.empty() ? key : object.name + "." + key;
    // Checked before the lookup so that the error names the parent: a seat that is the number 1
    // gives "seats[0] is not a JSON object", not a missing member.
    if (!object.value.is_object()) fail(object.name, "is not a JSON object");
    auto found = object.value.find(key);
    if (found == object.value.end()) fail(name, "is missing");
    return {*found, std::move(name)};
  }

  // Element `index` of an array of exactly `size` (any size when none).
  Field element(const Field& array, std::size_t index) const {
    // Checks neither type nor bounds: call array on the same Field first and keep `index` below
    // the confirmed size.
    return {array.value[index], array.name + "[" + std::to_string(index) + "]"};
  }
  const Json& array(const Field& field, std::optional<std::size_t> size = {}) const {
    if (!field.value.is_array() || (size && field.value.size() != *size)) {
      fail(field.name, size ? "is not an array of " + std::to_string(*size) : "is not an array");
    }
    return field.value;
  }

  bool boolean(const Field& field) const {
    if (!field.value.is_boolean()) fail(field.name, "is not a bool");
    return field.value.get<bool>();
  }

  // The reference points into the parsed document and lives no longer than it does.
  const std::string& text(const Field& field) const {
    if (!field.value.is_string()) fail(field.name, "is not a text");
    return field.value.get_ref<const std::string&>();
  }

  // An integer from `low` to below `high`.
  std::int64_t integer(const Field& field, std::int64_t low, std::int64_t high) const {
    const Json& value = field.value;
    // Values above INT64_MAX are ruled out before the conversion, which would turn 2^63 into a
    // negative number. A float such as 1.0 is refused too, even though its value is whole.
    const bool fits = value.is_number_integer() &&
                      !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t{INT64_MAX});
    // The 0 only avoids converting a value that does not fit; the next check refuses it through
    // `fits`, even where 0 is in range.
    const std::int64_t number = fits ? value.get<std::int64_t>() : 0;
    if (!fits || number < low || number >= high) {
      fail(field.name, "is not an integer from " + std::to_string(low) + " to below " + std::to_string(high));
    }
    return number;
  }

  int seat(const Field& field) const { return static_cast<int>(integer(field, 0, kSeatCount)); }

  std::string hex(const Field& field, std::size_t digits) const {
    const std::string& value = text(field);
    // all_of holds for an empty text, so it is the length check below that refuses one.
    const bool isHex = std::all_of(value.begin(), value.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (value.size() != digits || !isHex) {
      fail(field.name, "is not " + std::to_string(digits) + " lower-case hex digits");
    }
    return value;
  }

  std::string name(const Field& field) const {
    const std::string& value = text(field);
    // A name that cleaning would alter is refused, not repaired, so the caller gets the stored
    // name or an error.
    if (!value.empty() && cleanDisplayName(value) != value) fail(field.name, "is not a clean display name");
    return value;
  }

  std::string code(const Field& field) const {
    const std::string& value = text(field);
    const bool inAlphabet =
        std::all_of(value.begin(), value.end(), [](char c) { return kCodeAlphabet.find(c) != std::string_view::npos; });
    if (value.size() != kCodeLength || !inAlphabet) fail(field.name, "is not a table code");
    return value;
  }

  TableRules rules(const Field& field) const {
    if (!field.value.is_object()) fail(field.name, "is not a JSON object");
    // fromJson sees only the rules, not where they stand in the record. Failing again through the
    // reader adds the path, so the same error reads "rules is refused: ..." or "match.rules is
    // refused: ...".
    try {
      return TableRules::fromJson(field.value);
    } catch (const FormatError& error) {
      fail(field.name, std::string("is refused: ") + error.what());
    }
  }

  AiDifficulty difficulty(const Field& field) const {
    const std::optional<AiDifficulty> difficulty = difficultyFromName(text(field));
    if (!difficulty) fail(field.name, "is not a difficulty name");
    return *difficulty;
  }

  // The member of `names` (a table of each value and its name) named by the field's text.
  template <typename T, std::size_t N>
  T oneOf(const Field& field, const std::array<std::pair<T, const char*>, N>& names, const char* what) const {
    const std::string& value = text(field);
    for (const auto& [member, name] : names) {
      // Compares characters, as `value` is a std::string, and exactly: "bycode" does not match
      // "byCode".
      if (value == name) return member;
    }
    fail(field.name, std::string("is not ") + what);
  }

 private:
  std::string_view text_;
};

StoredSeat seat(const Reader& reader, const Field& field) {
  StoredSeat seat;
  seat.taken = reader.boolean(reader.member(field, "taken"));
  seat.computer = reader.boolean(reader.member(field, "computer"));
  seat.name = reader.name(reader.member(field, "name"));
  const Field hash = reader.member(field, "tokenHash");
  // These two flags decide what the hash may be, so they are read first. A player's seat with an
  // empty hash fails the length check in hex; in other seats the key must still be there and hold
  // a text, so null is refused.
  if (seat.taken && !seat.computer) {
    seat.tokenHash = reader.hex(hash, kHashDigits);
  } else if (!reader.text(hash).empty()) {
    reader.fail(hash.name, "is not empty for a seat no player holds");
  }
  return seat;
}

StoredGrant grant(const Reader& reader, const Field& field) {
  StoredGrant grant;
  grant.tokenHash = reader.hex(reader.member(field, "tokenHash"), kHashDigits);
  grant.seat = reader.seat(reader.member(field, "seat"));
  grant.current = reader.boolean(reader.member(field, "current"));
  return grant;
}

SeatRecord seatRecord(const Reader& reader, const Field& field) {
  SeatRecord seat;
  seat.name = reader.name(reader.member(field, "name"));
  seat.human = reader.boolean(reader.member(field, "human"));
  const Field from = reader.member(field, "computerFrom");
  // Null leaves computerFrom unset, which differs from 0, a valid index. The upper bound keeps the
  // cast to int exact.
  if (!from.value.is_null()) seat.computerFrom = static_cast<int>(reader.integer(from, 0, INT_MAX));
  return seat;
}

TableRecord matchRecord(const Reader& reader, const Field& field) {
  TableRecord match;
  match.rules = reader.rules(reader.member(field, "rules"));
  match.computers = reader.difficulty(reader.member(field, "computers"));
  match.seed = reader.integer(reader.member(field, "seed"), 0, kMatchSeedLimit);
  match.salt = reader.hex(reader.member(field, "salt"), kSaltDigits);
  const Field seats = reader.member(field, "seats");
  // Called for its check alone: the loop below relies on exactly kSeatCount elements, because
  // element does not test the index.
  reader.array(seats, kSeatCount);
  for (std::size_t i = 0; i < kSeatCount; ++i) match.seats[i] = seatRecord(reader, reader.element(seats, i));
  return match;
}

}  // namespace

// Each key is written even when its value is null or empty, since the reader treats a missing key
// as an error. A key added here is ignored on reading until storedTableFromText asks for it, and
// from then on records written without it are refused.
std::string storedTableText(const StoredTable& table) {
  Json seats = Json::array();
  for (const StoredSeat& seat : table.seats) {
    seats.push_back(
        {{"taken", seat.taken}, {"computer", seat.computer}, {"name", seat.name}, {"tokenHash", seat.tokenHash}});
  }
  Json grants = Json::array();
  for (const StoredGrant& grant : table.grants) {
    grants.push_back({{"tokenHash", grant.tokenHash}, {"seat", grant.seat}, {"current", grant.current}});
  }
  const Json text = {{"code", table.code},
                     {"rules", table.settings.rules.toJson()},
                     {"computers", difficultyJson(table.settings.computers)},
                     {"kind", nameOf(table.settings.kind, kKindNames)},
                     {"state", nameOf(table.state, kStateNames)},
                     {"host", table.hostSeat},
                     {"seats", std::move(seats)},
                     {"grants", std::move(grants)},
                     {"match", table.match ? matchJson(*table.match) : Json(nullptr)}};
  return text.dump();
}

StoredTable storedTableFromText(std::string_view text) {
  const Reader reader(text);
  // Has to live until the function returns, as the Fields below refer into it.
  const Json json = reader.parseObject();
  const Field record{json, ""};
  StoredTable table;
  table.code = reader.code(reader.member(record, "code"));
  table.settings.rules = reader.rules(reader.member(record, "rules"));
  table.settings.computers = reader.difficulty(reader.member(record, "computers"));
  table.settings.kind = reader.oneOf(reader.member(record, "kind"), kKindNames, "a table kind");
  table.state = reader.oneOf(reader.member(record, "state"), kStateNames, "a table state");
  table.hostSeat = reader.seat(reader.member(record, "host"));
  const Field seats = reader.member(record, "seats");
  reader.array(seats, kSeatCount);
  for (std::size_t i = 0; i < kSeatCount; ++i) table.seats[i] = seat(reader, reader.element(seats, i));
  const Field grants = reader.member(record, "grants");
  // Any number of grants is accepted, including none.
  const std::size_t grantCount = reader.array(grants).size();
  for (std::size_t i = 0; i < grantCount; ++i) table.grants.push_back(grant(reader, reader.element(grants, i)));
  const Field match = reader.member(record, "match");
  if (!match.value.is_null()) table.match = matchRecord(reader, match);
  return table;
}

// Writes index and round as given; a negative index or a round at kRoundLimit is refused only when
// the entry is read.
std::string decisionEntryText(int index, int round, const LoggedDecision& decision) {
  const Json entry = {{"i", index}, {"r", round}, {"c", decision.byComputer}, {"d", decisionToJson(decision.decision)}};
  return entry.dump();
}

DecisionEntry decisionEntryFromText(std::string_view text) {
  const Reader reader(text);
  const Json json = reader.parseObject();
  const Field entry{json, ""};
  DecisionEntry read;
  read.index = static_cast<int>(reader.integer(reader.member(entry, "i"), 0, INT_MAX));
  read.round = static_cast<int>(reader.integer(reader.member(entry, "r"), 0, kRoundLimit));
  read.decision.byComputer = reader.boolean(reader.member(entry, "c"));
  const Field decision = reader.member(entry, "d");
  // decisionFromJson checks the inside of `d` itself; its error is passed on under the field's
  // name, as in Reader::rules.
  try {
    read.decision.decision = decisionFromJson(decision.value);
  } catch (const FormatError& error) {
    reader.fail(decision.name, std::string("is refused: ") + error.what());
  }
  return read;
}

}  // namespace tamrik::server::cluster
