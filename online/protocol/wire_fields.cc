/*
 * Reads typed values out of a received JSON object, throwing on the first check that fails. Every
 * reader gets its value through field, which turns a missing key into null, so required readers
 * reject both alike and optional ones return nothing for both. Integers pass through integerIn,
 * which settles type and range before any narrowing; seats and cards add their own range on top.
 * Readers that return a reference point into the caller's object, which must outlive the result.
 */
#include "online/protocol/wire_fields.h"

#include <limits>

#include "base/errors.h"

namespace tamrik::online::wire {
namespace {

// Being noreturn, it lets the readers dereference an optional right after the check that calls it.
[[noreturn]] void fail(const std::string& message) { throw ProtocolException(message); }

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// The value of a JSON integer when it lies in low..high. nlohmann keeps a non-negative integer as
// unsigned, which is compared as such so that a value beyond the signed range cannot wrap.
std::optional<std::int64_t> integerIn(const Json& value, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // For high = 2^63 - 1, the value 2^63 stops here; cast to signed first, it would turn
    // negative. The cast of high needs high >= 0, which holds for every caller, and once this test
    // has passed the cast of number below cannot overflow.
    if (number > static_cast<std::uint64_t>(high)) return std::nullopt;
    if (static_cast<std::int64_t>(number) < low) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) return std::nullopt;
  return number;
}

std::optional<int> intOf(const Json& value) {
  const auto number = integerIn(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

// Gives the number back so that it serves both as a pass-through and as a bare check.
int seatOf(int number) {
  if (number < 0 || number > 2) fail("seat number out of range: " + std::to_string(number));
  return number;
}

// A card from a JSON integer; any integer outside 1..24 (of whatever size) is out of range.
Card cardOfInteger(const Json& value) {
  // 0, 25 and 2^40 all fail here with the same message. Going through intOf first would set 2^40
  // apart as not an int.
  const auto number = integerIn(value, 1, kDeckSize);
  if (!number) fail("card number out of range: " + value.dump());
  return cardOf(static_cast<int>(*number));
}

}  // namespace

const Json& field(const Json& object, const std::string& key) {
  // Static, so the reference returned for a missing key stays valid after the call. The lookup
  // uses find because operator[] on a const object requires the key to exist.
  static const Json null;
  const auto found = object.find(key);
  return found == object.end() ? null : *found;
}

std::string readString(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  if (!value.is_string()) fail("expected string at " + quoted(key));
  return value.get<std::string>();
}

int readInt(const Json& object, const std::string& key) {
  const auto number = intOf(field(object, key));
  if (!number) fail("expected int at " + quoted(key));
  return *number;
}

std::int64_t readInt64(const Json& object, const std::string& key) {
  // With the full signed range as bounds, what fails is a value that is not an integer or an
  // unsigned one above 2^63 - 1.
  const auto number =
      integerIn(field(object, key), std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  if (!number) fail("expected int at " + quoted(key));
  return *number;
}

bool readBool(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  if (!value.is_boolean()) fail("expected bool at " + quoted(key));
  return value.get<bool>();
}

const Json& readList(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  if (!value.is_array()) fail("expected list at " + quoted(key));
  return value;
}

std::vector<int> readIntList(const Json& object, const std::string& key) {
  std::vector<int> numbers;
  for (const Json& element : readList(object, key)) {
    const auto number = intOf(element);
    // An element has no key of its own, so the message names none. An empty list passes and gives
    // an empty vector.
    if (!number) fail("expected an int");
    numbers.push_back(*number);
  }
  return numbers;
}

std::array<int, 3> readPerSeat(const Json& object, const std::string& key) {
  const std::vector<int> numbers = readIntList(object, key);
  // A shorter list would be read out of range by whoever indexes it by seat.
  if (numbers.size() != 3) fail("expected 3 entries at " + quoted(key));
  return {numbers[0], numbers[1], numbers[2]};
}

int readSeat(const Json& object, const std::string& key) { return seatOf(readInt(object, key)); }

std::vector<int> readSeatList(const Json& object, const std::string& key) {
  std::vector<int> seats = readIntList(object, key);
  // Called only for its throw; the returned number is not needed.
  for (int seat : seats) seatOf(seat);
  return seats;
}

Card readCard(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  // Tested apart from the range, so that text, a fraction or a missing key is reported with the
  // key, while a bad integer gets cardOfInteger's message.
  if (!value.is_number_integer()) fail("expected int at " + quoted(key));
  return cardOfInteger(value);
}

CardList readCards(const Json& object, const std::string& key) {
  const Json& list = readList(object, key);
  CardList cards;
  for (const Json& element : list) {
    if (!element.is_number_integer()) fail("expected an int");
    const Card card = cardOfInteger(element);
    // A card list holds at most a deck; a longer one would overrun its storage.
    if (cards.size() == CardList::capacity()) fail("too many cards at " + quoted(key));
    cards.push_back(card);
  }
  return cards;
}

std::optional<CardList> readOptionalCards(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  if (value.is_null()) return std::nullopt;
  // Checked here although readCards checks it again, because the message differs. An empty list is
  // not absence: it gives an empty CardList.
  if (!value.is_array()) fail("expected card list? at " + quoted(key));
  return readCards(object, key);
}

std::optional<int> readOptionalSeat(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  if (value.is_null()) return std::nullopt;
  const auto number = intOf(value);
  if (!number) fail("expected int? at " + quoted(key));
  return seatOf(*number);
}

const Json& readObject(const Json& object, const std::string& key) {
  const Json& value = field(object, key);
  if (!value.is_object()) fail("expected an object");
  return value;
}

const Json& readObjectList(const Json& object, const std::string& key) {
  const Json& list = readList(object, key);
  // All elements are checked before the list is returned, so a caller can hand each one to these
  // readers as an object.
  for (const Json& element : list) {
    if (!element.is_object()) fail("expected an object");
  }
  return list;
}

}  // namespace tamrik::online::wire
