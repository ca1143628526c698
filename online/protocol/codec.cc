/*
 * Turns protocol messages into JSON text and back. On the way out, an overload set supplies the
 * payload keys of a message, event or request, and a shared step puts the envelope keys, or the
 * "kind" key of a nested object, in front of them. On the way in, a frame passes the envelope
 * checks first, then its type name picks a reader overload that takes the fields out one at a
 * time. Events and requests repeat that scheme one level down. Writers and readers are separate
 * code that must agree on key names and order, and no state is kept between calls.
 */
#include "online/protocol/codec.h"

#include <utility>

#include "base/errors.h"
#include "online/protocol/wire_fields.h"
#include "online/protocol/wire_names.h"

namespace tamrik::online {
namespace {

using namespace wire;

// ---- Writing

// Compact text; a string that is not valid UTF-8 (only a value built in memory can hold one) is
// written with replacement characters rather than failing the send.
std::string frameText(const Json& frame) { return frame.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `head` followed by the keys of `tail`, in their order.
Json joined(Json head, const Json& tail) {
  // Json keeps keys in the order they were added, so starting from `head` puts its keys first on
  // the wire. A key present in both would keep its place but take the value from `tail`, so a
  // payload must not use "v" or "type", nor an event or request "kind".
  for (const auto& [key, value] : tail.items()) head[key] = value;
  return head;
}

// Wraps an event or request for nesting inside a message. `value` is the whole variant, since the
// name depends on the alternative it holds; `fields` comes from the matching fieldsOf overload.
template <typename Variant>
Json namedObject(const Variant& value, const Json& fields) {
  return joined({{"kind", wireNameOf(value)}}, fields);
}

// None becomes an explicit null, so the key is still written. That keeps hidden cards (null) apart
// from a known but empty list ([]), and both survive reading back.
Json optionalCardsToJson(const std::optional<CardList>& cards) { return cards ? cardsToJson(*cards) : Json(); }

Json playsToJson(const std::vector<Play>& plays) {
  // Starts as an array because a default Json is null: with no plays this must give [], as the
  // reader asks for a list.
  Json list = Json::array();
  for (const Play& play : plays) list.push_back({{"seat", play.seat}, {"card", play.card.number()}});
  return list;
}

// The keys after "kind" of each event, in wire order.
Json fieldsOf(const DealEvent& e) { return {{"hand", cardsToJson(e.hand)}, {"round", e.round}}; }
Json fieldsOf(const WidowOwnerEvent& e) { return {{"seat", e.seat}, {"widow", optionalCardsToJson(e.widow)}}; }
Json fieldsOf(const WidowDecisionEvent& e) { return {{"seat", e.seat}, {"taken", e.taken}, {"points", e.points}}; }
// `points` is sent even when `cards` is null, so a client that may not see the discard still
// learns its value.
Json fieldsOf(const DiscardEvent& e) {
  return {{"seat", e.seat}, {"cards", optionalCardsToJson(e.cards)}, {"points", e.points}};
}
Json fieldsOf(const RolesEvent& e) { return {{"soloistSeat", e.soloistSeat}, {"defenderSeats", e.defenderSeats}}; }
Json fieldsOf(const TrickStartEvent& e) { return {{"leader", e.leader}, {"trickIndex", e.trickIndex}}; }
Json fieldsOf(const CardPlayedEvent& e) { return {{"seat", e.seat}, {"card", e.card.number()}}; }
Json fieldsOf(const TrickWonEvent& e) { return {{"seat", e.seat}, {"points", e.points}}; }
Json fieldsOf(const RoundFinishedEvent& e) {
  return {{"soloistSeat", e.soloistSeat}, {"widowTaken", e.widowTaken}, {"pointsPerSeat", e.pointsPerSeat}};
}
Json fieldsOf(const RoundScoredEvent& e) { return {{"record", roundRecordToJson(e.record)}}; }
// Both branches are spelled as Json because the conditional needs one common type. No goat is
// written as null, as in {"kind":"matchFinished","goat":null,"marks":[3,12,0]}.
Json fieldsOf(const MatchFinishedEvent& e) { return {{"goat", e.goat ? Json(*e.goat) : Json()}, {"marks", e.marks}}; }
Json fieldsOf(const TurnEvent& e) { return {{"seat", e.seat}, {"thinking", e.thinking}}; }

// The keys after "kind" of each request, in wire order.
Json fieldsOf(const TakeWidowAsk& r) {
  return {{"id", r.id},
          {"seat", r.seat},
          {"hand", cardsToJson(r.hand)},
          {"widow", cardsToJson(r.widow)},
          {"marks", r.marks}};
}
Json fieldsOf(const DiscardAsk& r) {
  return {{"id", r.id},
          {"seat", r.seat},
          {"hand", cardsToJson(r.hand)},
          {"dealtHand", cardsToJson(r.dealtHand)},
          {"widow", cardsToJson(r.widow)}};
}
// Carries the state of the round along with the question: the finished tricks, the open trick and
// the points so far. Plays are written in list order, so a trick led by seat 2 can read 2, 0, 1.
Json fieldsOf(const PlayAsk& r) {
  Json completed = Json::array();
  for (const CompletedTrick& trick : r.completedTricks) {
    completed.push_back({{"leader", trick.leader}, {"plays", playsToJson(trick.plays)}});
  }
  return {{"id", r.id},
          {"seat", r.seat},
          {"hand", cardsToJson(r.hand)},
          {"legalCards", cardsToJson(r.legalCards)},
          {"trickLeader", r.trickLeader},
          {"trickPlays", playsToJson(r.trickPlays)},
          {"completedTricks", std::move(completed)},
          {"soloistSeat", r.soloistSeat},
          {"trickPoints", r.trickPoints}};
}

// The payload of each server message, in wire order.
Json fieldsOf(const RoomState& m) {
  // Built as an array up front so that a room without seat entries writes "seats":[] and not null.
  Json seats = Json::array();
  for (const SeatInfo& seat : m.seats) seats.push_back(seatInfoToJson(seat));
  return {{"code", m.code},
          {"seats", std::move(seats)},
          {"hostSeat", m.hostSeat},
          {"yourSeat", m.yourSeat},
          {"started", m.started}};
}
Json fieldsOf(const SessionToken& m) { return {{"token", m.token}, {"seat", m.seat}}; }
Json fieldsOf(const GameStarted& m) { return {{"rules", m.rules.toJson()}, {"seedCommitment", m.seedCommitment}}; }
Json fieldsOf(const EventMessage& m) { return {{"event", eventToJson(m.event)}}; }
Json fieldsOf(const RequestMessage& m) { return {{"request", requestToJson(m.request)}}; }
// The history uses the same record object as the "roundScored" event, so both go through
// roundRecordToJson and change together.
Json fieldsOf(const ResyncStart& m) {
  Json history = Json::array();
  for (const RoundRecord& record : m.history) history.push_back(roundRecordToJson(record));
  return {{"marks", m.marks}, {"history", std::move(history)}};
}
// No payload keys, so the frame is just the envelope: {"v":2,"type":"resyncEnd"}.
Json fieldsOf(const ResyncEnd&) { return Json::object(); }
Json fieldsOf(const SeedReveal& m) { return {{"seed", m.seed}, {"salt", m.salt}}; }
Json fieldsOf(const ErrorMessage& m) { return {{"code", m.code}, {"message", m.message}}; }
Json fieldsOf(const Pong&) { return Json::object(); }

// `message` is the full ClientMessage or ServerMessage variant, from which the type name is taken.
// The caller works out the payload, since the two directions get theirs from different functions.
template <typename Message>
std::string frameOf(const Message& message, const Json& payload) {
  return frameText(joined({{"v", kProtocolVersion}, {"type", wireNameOf(message)}}, payload));
}

// ---- Reading

// Unicode code points of UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  // The top two bits of a continuation byte are 10. For é, bytes C3 A9, C3 masks to C0 and counts,
  // A9 masks to 80 and does not: one character. The text has not been parsed yet, so this must
  // also cope with malformed UTF-8, which it merely counts by the same rule.
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// Steps 1 to 5 of reading a frame, shared by both ends: the frame's object and its type.
std::pair<Json, std::string> openFrame(std::string_view text) {
  // 1. Size, in characters.
  if (characterCount(text) > kMaxFrameCharacters) throw ProtocolException("frame too large");
  // 2. JSON syntax.
  Json frame;
  // A syntax error is turned into a ProtocolException here, so that a FormatError leaving a
  // decoder means the table rules were refused. The size check comes first, which keeps an
  // oversized frame from being parsed at all.
  try {
    frame = parseJson(text);
  } catch (const FormatError& error) {
    throw ProtocolException(std::string("invalid JSON: ") + error.what());
  }
  // 3. An object.
  if (!frame.is_object()) throw ProtocolException("frame is not a JSON object");
  // 4. The version: the integer 2 (2.0 is not written without a fraction).
  const Json& version = field(frame, "v");
  // The integer test is needed besides the comparison, because the JSON library holds 2.0 equal to
  // 2. A frame without "v" fails here too, reported as version null.
  if (!version.is_number_integer() || version != kProtocolVersion) {
    throw ProtocolException("unsupported protocol version: " + sourceText(version));
  }
  // 5. The type, which the caller dispatches on.
  std::string type = readString(frame, "type");
  // `type` is already a string of its own, so moving the frame away does not disturb it. The
  // object still holds "v" and "type"; the readers ask for keys by name and pass over the rest.
  return {std::move(frame), std::move(type)};
}

// The one reader whose failure can be a FormatError: what TableRules::fromJson throws is let
// through unchanged. A missing "rules" fails earlier, as not being an object.
TableRules readRules(const Json& object) { return TableRules::fromJson(readObject(object, "rules")); }

// Used for the open trick and for finished ones. Entries keep their order, which is the order of
// play, and an entry wrong in both fields fails on its seat.
std::vector<Play> readPlays(const Json& object, const std::string& key) {
  std::vector<Play> plays;
  for (const Json& play : readObjectList(object, key)) {
    const int seat = readSeat(play, "seat");
    plays.push_back({seat, readCard(play, "card")});
  }
  return plays;
}

// Each reader takes the fields in wire order, so that the first failing field decides the error.
struct ClientReader {
  // CreateRoom and QuickMatch share these three fields, so one template fills either. A field
  // added to one of them alone would need its own reader.
  template <typename Room>
  static Room room(const Json& f) {
    Room room;
    room.name = readString(f, "name");
    room.aiSkill = readInt(f, "aiSkill");
    room.rules = readRules(f);
    return room;
  }
  // The Tag argument holds nothing that is read; its type selects the overload for the alternative
  // named in the frame.
  CreateRoom operator()(Tag<CreateRoom>, const Json& f) const { return room<CreateRoom>(f); }
  QuickMatch operator()(Tag<QuickMatch>, const Json& f) const { return room<QuickMatch>(f); }
  JoinRoom operator()(Tag<JoinRoom>, const Json& f) const {
    JoinRoom m;
    m.code = readString(f, "code");
    m.name = readString(f, "name");
    return m;
  }
  Rejoin operator()(Tag<Rejoin>, const Json& f) const {
    Rejoin m;
    m.code = readString(f, "code");
    m.token = readString(f, "token");
    return m;
  }
  // The object is not looked at, so extra keys in a payload-free message are ignored.
  StartGame operator()(Tag<StartGame>, const Json&) const { return {}; }
  LeaveRoom operator()(Tag<LeaveRoom>, const Json&) const { return {}; }
  TakeWidowAnswer operator()(Tag<TakeWidowAnswer>, const Json& f) const {
    TakeWidowAnswer m;
    m.id = readInt(f, "id");
    m.take = readBool(f, "take");
    return m;
  }
  DiscardAnswer operator()(Tag<DiscardAnswer>, const Json& f) const {
    DiscardAnswer m;
    m.id = readInt(f, "id");
    // An empty list is accepted, and so is a full deck of 24; a 25th entry fails before the list
    // would outgrow what a CardList can hold.
    m.cards = readCards(f, "cards");
    return m;
  }
  PlayAnswer operator()(Tag<PlayAnswer>, const Json& f) const {
    PlayAnswer m;
    m.id = readInt(f, "id");
    m.card = readCard(f, "card");
    return m;
  }
};

// Counterpart of the event overloads of fieldsOf. A new event kind needs an overload in both
// places, with the same keys in the same order.
struct EventReader {
  DealEvent operator()(Tag<DealEvent>, const Json& o) const {
    DealEvent e;
    e.hand = readCards(o, "hand");
    e.round = readInt(o, "round");
    return e;
  }
  WidowOwnerEvent operator()(Tag<WidowOwnerEvent>, const Json& o) const {
    WidowOwnerEvent e;
    e.seat = readSeat(o, "seat");
    // A missing key and null both read as none, while [] reads as a known, empty list.
    e.widow = readOptionalCards(o, "widow");
    return e;
  }
  WidowDecisionEvent operator()(Tag<WidowDecisionEvent>, const Json& o) const {
    WidowDecisionEvent e;
    e.seat = readSeat(o, "seat");
    e.taken = readBool(o, "taken");
    e.points = readInt(o, "points");
    return e;
  }
  DiscardEvent operator()(Tag<DiscardEvent>, const Json& o) const {
    DiscardEvent e;
    e.seat = readSeat(o, "seat");
    e.cards = readOptionalCards(o, "cards");
    e.points = readInt(o, "points");
    return e;
  }
  RolesEvent operator()(Tag<RolesEvent>, const Json& o) const {
    RolesEvent e;
    e.soloistSeat = readSeat(o, "soloistSeat");
    // The list is read in the order sent, so [2,0] stays [2,0] and encodes back to the same text.
    e.defenderSeats = readSeatList(o, "defenderSeats");
    return e;
  }
  TrickStartEvent operator()(Tag<TrickStartEvent>, const Json& o) const {
    TrickStartEvent e;
    e.leader = readSeat(o, "leader");
    e.trickIndex = readInt(o, "trickIndex");
    return e;
  }
  CardPlayedEvent operator()(Tag<CardPlayedEvent>, const Json& o) const {
    CardPlayedEvent e;
    e.seat = readSeat(o, "seat");
    e.card = readCard(o, "card");
    return e;
  }
  TrickWonEvent operator()(Tag<TrickWonEvent>, const Json& o) const {
    TrickWonEvent e;
    e.seat = readSeat(o, "seat");
    e.points = readInt(o, "points");
    return e;
  }
  RoundFinishedEvent operator()(Tag<RoundFinishedEvent>, const Json& o) const {
    RoundFinishedEvent e;
    e.soloistSeat = readSeat(o, "soloistSeat");
    e.widowTaken = readBool(o, "widowTaken");
    // Exactly three entries, indexed by seat; two or four fail with "expected 3 entries".
    e.pointsPerSeat = readPerSeat(o, "pointsPerSeat");
    return e;
  }
  RoundScoredEvent operator()(Tag<RoundScoredEvent>, const Json& o) const {
    return {roundRecordFromJson(readObject(o, "record"))};
  }
  MatchFinishedEvent operator()(Tag<MatchFinishedEvent>, const Json& o) const {
    MatchFinishedEvent e;
    e.goat = readOptionalSeat(o, "goat");
    e.marks = readPerSeat(o, "marks");
    return e;
  }
  TurnEvent operator()(Tag<TurnEvent>, const Json& o) const {
    TurnEvent e;
    e.seat = readSeat(o, "seat");
    e.thinking = readBool(o, "thinking");
    return e;
  }
};

struct RequestReader {
  // "id" and "seat", which every request has before the keys of its kind.
  template <typename Ask>
  static Ask head(const Json& o) {
    // Reading these two here, before the caller touches the other keys, keeps the wire order: a
    // request with a bad seat and a bad hand is reported for its seat.
    Ask ask;
    ask.id = readInt(o, "id");
    ask.seat = readSeat(o, "seat");
    return ask;
  }
  TakeWidowAsk operator()(Tag<TakeWidowAsk>, const Json& o) const {
    auto r = head<TakeWidowAsk>(o);
    r.hand = readCards(o, "hand");
    r.widow = readCards(o, "widow");
    r.marks = readPerSeat(o, "marks");
    return r;
  }
  DiscardAsk operator()(Tag<DiscardAsk>, const Json& o) const {
    auto r = head<DiscardAsk>(o);
    r.hand = readCards(o, "hand");
    r.dealtHand = readCards(o, "dealtHand");
    r.widow = readCards(o, "widow");
    return r;
  }
  PlayAsk operator()(Tag<PlayAsk>, const Json& o) const {
    auto r = head<PlayAsk>(o);
    r.hand = readCards(o, "hand");
    r.legalCards = readCards(o, "legalCards");
    r.trickLeader = readSeat(o, "trickLeader");
    r.trickPlays = readPlays(o, "trickPlays");
    // The leader is read before the plays of the same trick, and a trick is finished before the
    // next one starts, so the first bad value in the text is the one reported.
    for (const Json& trick : readObjectList(o, "completedTricks")) {
      const int leader = readSeat(trick, "leader");
      r.completedTricks.push_back({leader, readPlays(trick, "plays")});
    }
    r.soloistSeat = readSeat(o, "soloistSeat");
    r.trickPoints = readPerSeat(o, "trickPoints");
    return r;
  }
};

struct ServerReader {
  RoomState operator()(Tag<RoomState>, const Json& f) const {
    RoomState m;
    m.code = readString(f, "code");
    // The seat entries are read in full before "hostSeat", so a bad entry hides errors in the keys
    // after it.
    for (const Json& seat : readObjectList(f, "seats")) m.seats.push_back(seatInfoFromJson(seat));
    m.hostSeat = readSeat(f, "hostSeat");
    m.yourSeat = readSeat(f, "yourSeat");
    m.started = readBool(f, "started");
    return m;
  }
  SessionToken operator()(Tag<SessionToken>, const Json& f) const {
    SessionToken m;
    m.token = readString(f, "token");
    m.seat = readSeat(f, "seat");
    return m;
  }
  GameStarted operator()(Tag<GameStarted>, const Json& f) const {
    GameStarted m;
    m.rules = readRules(f);
    m.seedCommitment = readString(f, "seedCommitment");
    return m;
  }
  EventMessage operator()(Tag<EventMessage>, const Json& f) const { return {eventFromJson(readObject(f, "event"))}; }
  RequestMessage operator()(Tag<RequestMessage>, const Json& f) const {
    return {requestFromJson(readObject(f, "request"))};
  }
  ResyncStart operator()(Tag<ResyncStart>, const Json& f) const {
    ResyncStart m;
    m.marks = readPerSeat(f, "marks");
    for (const Json& record : readObjectList(f, "history")) m.history.push_back(roundRecordFromJson(record));
    return m;
  }
  ResyncEnd operator()(Tag<ResyncEnd>, const Json&) const { return {}; }
  SeedReveal operator()(Tag<SeedReveal>, const Json& f) const {
    SeedReveal m;
    // Read as 64 bits, unlike the other numbers: seeds use the whole signed range, down to
    // -9223372036854775808.
    m.seed = readInt64(f, "seed");
    // Optional and never checked: anything but a string reads as none.
    const Json& salt = field(f, "salt");
    // With a missing or non-string salt the member keeps its default, the empty string, and the
    // frame is still accepted.
    if (salt.is_string()) m.salt = salt.get<std::string>();
    return m;
  }
  ErrorMessage operator()(Tag<ErrorMessage>, const Json& f) const {
    ErrorMessage m;
    m.code = readString(f, "code");
    m.message = readString(f, "message");
    return m;
  }
  Pong operator()(Tag<Pong>, const Json&) const { return {}; }
};

// The alternative named by the string at `key`, or ProtocolException(unknown + the name).
template <typename Variant, typename Reader>
Variant readByName(const std::string& name, const Json& object, const Reader& reader, const std::string& unknown) {
  // An empty result means that no alternative has this name. Errors in the fields are thrown from
  // inside the reader and pass straight through.
  std::optional<Variant> value = readNamed<Variant>(name, object, reader);
  if (!value) throw ProtocolException(unknown + name);
  // The move is written out because *value is not a plain local variable, and returning it would
  // otherwise copy the message.
  return std::move(*value);
}

}  // namespace

std::string encodeClientMessage(const ClientMessage& message) { return frameOf(message, payload(message)); }

std::string encodeServerMessage(const ServerMessage& message) {
  // The visit picks the fieldsOf overload at compile time, so a new server message without one
  // does not build.
  return frameOf(message, std::visit([](const auto& m) { return fieldsOf(m); }, message));
}

ServerMessage decodeServerMessage(std::string_view frame) {
  // The pair owns the parsed object, so the readers can refer into it until the message is built;
  // `frame` itself is no longer needed.
  const auto [object, type] = openFrame(frame);
  return readByName<ServerMessage>(type, object, ServerReader{}, "unknown server message type: ");
}

// Only client types are known here: "pong", valid from a server, is an unknown client message
// type.
ClientMessage decodeClientMessage(std::string_view frame) {
  const auto [object, type] = openFrame(frame);
  return readByName<ClientMessage>(type, object, ClientReader{}, "unknown client message type: ");
}

Json eventToJson(const MatchEvent& event) {
  return namedObject(event, std::visit([](const auto& e) { return fieldsOf(e); }, event));
}

// Event and request kinds are separate sets of names: "play" is a request kind and fails here as
// an unknown event kind.
MatchEvent eventFromJson(const Json& object) {
  return readByName<MatchEvent>(readString(object, "kind"), object, EventReader{}, "unknown event kind: ");
}

Json requestToJson(const ServerRequest& request) {
  return namedObject(request, std::visit([](const auto& r) { return fieldsOf(r); }, request));
}

ServerRequest requestFromJson(const Json& object) {
  return readByName<ServerRequest>(readString(object, "kind"), object, RequestReader{}, "unknown request kind: ");
}

Json seatInfoToJson(const SeatInfo& seat) {
  return {{"seat", seat.seat}, {"name", seat.name}, {"isAi", seat.isAi}, {"connected", seat.connected}};
}

SeatInfo seatInfoFromJson(const Json& object) {
  SeatInfo seat;
  seat.seat = readSeat(object, "seat");
  seat.name = readString(object, "name");
  seat.isAi = readBool(object, "isAi");
  seat.connected = readBool(object, "connected");
  return seat;
}

Json roundRecordToJson(const RoundRecord& record) { return record.toJson(); }

// Writing goes through RoundRecord::toJson but reading is done here, key by key. A key renamed or
// added there must be changed here as well, or records stop surviving the round trip.
RoundRecord roundRecordFromJson(const Json& object) {
  RoundRecord record;
  record.soloistSeat = readSeat(object, "soloistSeat");
  record.widowTaken = readBool(object, "widowTaken");
  record.soloistPoints = readInt(object, "soloistPoints");
  record.pairPoints = readInt(object, "pairPoints");
  record.marksBefore = readPerSeat(object, "marksBefore");
  record.marksAfter = readPerSeat(object, "marksAfter");
  return record;
}

}  // namespace tamrik::online
