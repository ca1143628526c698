#include "online/protocol/messages.h"

namespace tamrik::online {
namespace {

// The wire name and payload of each client message, side by side so that the two cannot drift apart.
struct ClientWire {
  static std::string_view name(const CreateRoom&) { return "createRoom"; }
  static std::string_view name(const QuickMatch&) { return "quickMatch"; }
  static std::string_view name(const JoinRoom&) { return "joinRoom"; }
  static std::string_view name(const Rejoin&) { return "rejoin"; }
  static std::string_view name(const StartGame&) { return "startGame"; }
  static std::string_view name(const LeaveRoom&) { return "leaveRoom"; }
  static std::string_view name(const TakeWidowAnswer&) { return "takeWidowAnswer"; }
  static std::string_view name(const DiscardAnswer&) { return "discardAnswer"; }
  static std::string_view name(const PlayAnswer&) { return "playAnswer"; }

  static Json payload(const CreateRoom& m) {
    return {{"name", m.name}, {"aiSkill", m.aiSkill}, {"rules", m.rules.toJson()}};
  }
  static Json payload(const QuickMatch& m) {
    return {{"name", m.name}, {"aiSkill", m.aiSkill}, {"rules", m.rules.toJson()}};
  }
  static Json payload(const JoinRoom& m) { return {{"code", m.code}, {"name", m.name}}; }
  static Json payload(const Rejoin& m) { return {{"code", m.code}, {"token", m.token}}; }
  static Json payload(const StartGame&) { return Json::object(); }
  static Json payload(const LeaveRoom&) { return Json::object(); }
  static Json payload(const TakeWidowAnswer& m) { return {{"id", m.id}, {"take", m.take}}; }
  static Json payload(const DiscardAnswer& m) { return {{"id", m.id}, {"cards", cardsToJson(m.cards)}}; }
  static Json payload(const PlayAnswer& m) { return {{"id", m.id}, {"card", m.card.number()}}; }
};

}  // namespace

std::string_view typeName(const ClientMessage& message) {
  return std::visit([](const auto& m) { return ClientWire::name(m); }, message);
}

Json payload(const ClientMessage& message) {
  return std::visit([](const auto& m) { return ClientWire::payload(m); }, message);
}

int requestId(const ServerRequest& request) {
  return std::visit([](const auto& r) { return r.id; }, request);
}

int requestSeat(const ServerRequest& request) {
  return std::visit([](const auto& r) { return r.seat; }, request);
}

}  // namespace tamrik::online
