/*
 * Turns client messages into their wire name and JSON payload, and reads the id and seat shared by
 * the server's requests. std::visit picks the payloadOf overload for the alternative held, so a
 * new ClientMessage type without one fails to compile.
 */
#include "online/protocol/messages.h"

#include "online/protocol/wire_names.h"

namespace tamrik::online {
namespace {

// The payload of each client message, in wire order.
template <typename Room>
Json roomPayload(const Room& room) {
  // Both room messages share this body, so a field added to just one of them needs its own
  // payloadOf.
  return {{"name", room.name}, {"aiSkill", room.aiSkill}, {"rules", room.rules.toJson()}};
}
Json payloadOf(const CreateRoom& m) { return roomPayload(m); }
Json payloadOf(const QuickMatch& m) { return roomPayload(m); }
Json payloadOf(const JoinRoom& m) { return {{"code", m.code}, {"name", m.name}}; }
Json payloadOf(const Rejoin& m) { return {{"code", m.code}, {"token", m.token}}; }
Json payloadOf(const StartGame&) { return Json::object(); }
Json payloadOf(const LeaveRoom&) { return Json::object(); }
Json payloadOf(const TakeWidowAnswer& m) { return {{"id", m.id}, {"take", m.take}}; }
Json payloadOf(const DiscardAnswer& m) { return {{"id", m.id}, {"cards", cardsToJson(m.cards)}}; }
Json payloadOf(const PlayAnswer& m) { return {{"id", m.id}, {"card", m.card.number()}}; }

}  // namespace

std::string_view typeName(const ClientMessage& message) { return wire::wireNameOf(message); }

Json payload(const ClientMessage& message) {
  return std::visit([](const auto& m) { return payloadOf(m); }, message);
}

int requestId(const ServerRequest& request) {
  // Compiles only while every ServerRequest alternative has an id of the same type, since
  // std::visit needs one return type.
  return std::visit([](const auto& r) { return r.id; }, request);
}

int requestSeat(const ServerRequest& request) {
  return std::visit([](const auto& r) { return r.seat; }, request);
}

}  // namespace tamrik::online
