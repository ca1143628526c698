// Readers of the fields of a received frame's objects. Each takes the object and a key (a missing key
// reads as null) and either gives the value or throws ProtocolException with the fixed message of
// the first check that fails. Internal to the codec.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/card_types.h"
#include "core/match_events.h"

namespace tamrik::online::wire {

// The value at `key`, or null when the key is missing.
const Json& field(const Json& object, const std::string& key);

std::string readString(const Json& object, const std::string& key);
// A JSON integer (never a number with a fraction) within the range of int.
int readInt(const Json& object, const std::string& key);
// A JSON integer within the range of std::int64_t.
std::int64_t readInt64(const Json& object, const std::string& key);
bool readBool(const Json& object, const std::string& key);
// The value at `key` when it is a list.
const Json& readList(const Json& object, const std::string& key);
std::vector<int> readIntList(const Json& object, const std::string& key);
// An int list of exactly one entry per table seat.
std::array<int, 3> readPerSeat(const Json& object, const std::string& key);
// A table seat: an int 0..2.
int readSeat(const Json& object, const std::string& key);
// An int list whose every entry is a table seat.
std::vector<int> readSeatList(const Json& object, const std::string& key);
Card readCard(const Json& object, const std::string& key);
CardList readCards(const Json& object, const std::string& key);
// Absent when the key is missing or null.
std::optional<CardList> readOptionalCards(const Json& object, const std::string& key);
std::optional<int> readOptionalSeat(const Json& object, const std::string& key);
// The value at `key` when it is a JSON object.
const Json& readObject(const Json& object, const std::string& key);
// A list whose every element is a JSON object.
const Json& readObjectList(const Json& object, const std::string& key);

}  // namespace tamrik::online::wire
