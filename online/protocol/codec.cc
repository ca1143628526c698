#include "online/protocol/codec.h"

#include <utility>

#include "base/errors.h"
#include "online/protocol/wire_fields.h"

namespace tamrik::online {
namespace {

using namespace wire;

// ---- Frames

// Compact text; a string that is not valid UTF-8 (only a value built in memory can hold one) is
// written with replacement characters rather than failing the send.
std::string frameText(const Json& frame) { return frame.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json envelope(std::string_view type, const Json& payload) {
  Json frame{{"v", kProtocolVersion}, {"type", type}};
  for (const auto& [key, value] : payload.items()) frame[key] = value;
  return frame;
}

// Unicode code points of UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// Steps 1 to 5 of reading a frame, shared by both ends: the frame's object and its type.
std::pair<Json, std::string> openFrame(std::string_view text) {
  // 1. Size, in characters.
  if (characterCount(text) > kMaxFrameCharacters) throw ProtocolException("frame too large");
  // 2. JSON syntax.
  Json frame;
  try {
    frame = parseJson(text);
  } catch (const FormatError& error) {
    throw ProtocolException(std::string("invalid JSON: ") + error.what());
  }
  // 3. An object.
  if (!frame.is_object()) throw ProtocolException("frame is not a JSON object");
  // 4. The version: the integer 2 (2.0 is not written without a fraction).
  const Json& version = field(frame, "v");
  if (!version.is_number_integer() || version != kProtocolVersion) {
    throw ProtocolException("unsupported protocol version: " + sourceText(version));
  }
  // 5. The type, which the caller dispatches on.
  std::string type = readString(frame, "type");
  return {std::move(frame), std::move(type)};
}

// ---- Client messages

template <typename Room>
Room roomFromJson(const Json& frame) {
  Room room;
  room.name = readString(frame, "name");
  room.aiSkill = readInt(frame, "aiSkill");
  room.rules = TableRules::fromJson(readObject(frame, "rules"));
  return room;
}

struct ClientReader {
  std::string_view type;
  ClientMessage (*read)(const Json& frame);
};

// Each reader takes the fields in wire order, so the first failing field decides the error.
constexpr ClientReader kClientReaders[] = {
    {"createRoom", [](const Json& f) -> ClientMessage { return roomFromJson<CreateRoom>(f); }},
    {"quickMatch", [](const Json& f) -> ClientMessage { return roomFromJson<QuickMatch>(f); }},
    {"joinRoom",
     [](const Json& f) -> ClientMessage {
       JoinRoom join;
       join.code = readString(f, "code");
       join.name = readString(f, "name");
       return join;
     }},
    {"rejoin",
     [](const Json& f) -> ClientMessage {
       Rejoin rejoin;
       rejoin.code = readString(f, "code");
       rejoin.token = readString(f, "token");
       return rejoin;
     }},
    {"startGame", [](const Json&) -> ClientMessage { return StartGame{}; }},
    {"leaveRoom", [](const Json&) -> ClientMessage { return LeaveRoom{}; }},
    {"takeWidowAnswer",
     [](const Json& f) -> ClientMessage {
       TakeWidowAnswer answer;
       answer.id = readInt(f, "id");
       answer.take = readBool(f, "take");
       return answer;
     }},
    {"discardAnswer",
     [](const Json& f) -> ClientMessage {
       DiscardAnswer answer;
       answer.id = readInt(f, "id");
       answer.cards = readCards(f, "cards");
       return answer;
     }},
    {"playAnswer",
     [](const Json& f) -> ClientMessage {
       PlayAnswer answer;
       answer.id = readInt(f, "id");
       answer.card = readCard(f, "card");
       return answer;
     }},
};

}  // namespace

std::string encodeClientMessage(const ClientMessage& message) {
  return frameText(envelope(typeName(message), payload(message)));
}

ClientMessage decodeClientMessage(std::string_view frame) {
  const auto [object, type] = openFrame(frame);
  for (const ClientReader& reader : kClientReaders) {
    if (reader.type == type) return reader.read(object);
  }
  throw ProtocolException("unknown client message type: " + type);
}

}  // namespace tamrik::online
