// What a client keeps of a match from the frames it receives, for tests that compare a client that
// dropped and came back with one that never left.
#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/match_events.h"
#include "online/protocol/messages.h"

namespace tamrik::server::testing {

// Marks, scored rounds, the round's events since its deal, and the request it is asked while no event
// has come after it.
struct ClientView {
  SeatMarks marks{};
  std::vector<RoundRecord> history;
  std::vector<online::MatchEvent> round;
  std::optional<online::ServerRequest> request;

  void apply(const online::ServerMessage& message) {
    if (const auto* start = std::get_if<online::ResyncStart>(&message)) {
      marks = start->marks;
      history = start->history;
      round.clear();
      request.reset();
    } else if (const auto* event = std::get_if<online::EventMessage>(&message)) {
      if (std::holds_alternative<online::DealEvent>(event->event)) round.clear();
      if (const auto* scored = std::get_if<online::RoundScoredEvent>(&event->event)) {
        history.push_back(scored->record);
        marks = scored->record.marksAfter;
      }
      round.push_back(event->event);
      request.reset();
    } else if (const auto* asked = std::get_if<online::RequestMessage>(&message)) {
      request = asked->request;
    }
  }
  friend bool operator==(const ClientView&, const ClientView&) = default;
};

inline ClientView viewOf(std::span<const online::ServerMessage> messages) {
  ClientView view;
  for (const online::ServerMessage& message : messages) view.apply(message);
  return view;
}

}  // namespace tamrik::server::testing
