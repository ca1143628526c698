// Frames of the online protocol: one JSON object per WebSocket text frame, {"v":2,"type":..., payload}.
// Decoding checks in a fixed order and fails with ProtocolException and a fixed message on the first
// check that fails (or, for a "gameStarted" whose rules break the rules reader's checks, with its
// FormatError). Every nested value serialises back to exactly the object it was read from.
// Beyond the fixed messages of the wire format, a card list longer than the deck fails with "too many
// cards at " + the key in double quotes: it could not be held.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "online/protocol/messages.h"

namespace tamrik::online {

// Compact JSON text: "v", "type", then the payload keys in their wire order. Never fails: a string that
// is not valid UTF-8 is written with U+FFFD in place of its bad bytes.
std::string encodeClientMessage(const ClientMessage& message);
std::string encodeServerMessage(const ServerMessage& message);

// The client's reading of a server frame.
ServerMessage decodeServerMessage(std::string_view frame);
// The server's reading of a client frame: the same envelope checks, then "unknown client message
// type: " for a type it does not know, and the payload keys read with the same helpers.
ClientMessage decodeClientMessage(std::string_view frame);

// The nested objects, each to and from exactly its wire object.
Json eventToJson(const MatchEvent& event);
MatchEvent eventFromJson(const Json& object);
Json requestToJson(const ServerRequest& request);
ServerRequest requestFromJson(const Json& object);
Json seatInfoToJson(const SeatInfo& seat);
SeatInfo seatInfoFromJson(const Json& object);
Json roundRecordToJson(const RoundRecord& record);
RoundRecord roundRecordFromJson(const Json& object);

}  // namespace tamrik::online
