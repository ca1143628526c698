/*
 * Translates between the match's requests and the wire messages, in both directions. askFor builds
 * the message for a seat under an id, and acceptedAnswer takes the client's reply back into a
 * Decision only if its kind, id and cards fit the same request. Neither keeps any state, so the
 * caller must hold on to the request and its id until the answer comes.
 */
#include "server/match/seat_requests.h"

#include "core/decision_checks.h"

namespace tamrik::server {
namespace {

std::vector<Play> playsOf(const Trick& trick) { return {trick.plays.begin(), trick.plays.end()}; }

// Merges one lambda per request kind into a single visitor. A kind added to SeatRequest without
// its lambda in askFor fails to compile.
template <typename... Kind>
struct Overloaded : Kind... {
  using Kind::operator()...;
};

}  // namespace

int seatOf(const SeatRequest& request) {
  return std::visit([](const auto& asked) { return asked.seat; }, request);
}

online::ServerRequest askFor(int id, const SeatRequest& request) {
  return std::visit(
      Overloaded{
          [id](const WidowRequest& asked) -> online::ServerRequest {
            return online::TakeWidowAsk{id, asked.seat, asked.hand, asked.widow, asked.marks};
          },
          [id](const DiscardRequest& asked) -> online::ServerRequest {
            return online::DiscardAsk{id, asked.seat, asked.hand, asked.handBefore, asked.widow};
          },
          [id](const PlayRequest& asked) -> online::ServerRequest {
            // asked.hands is left out on purpose of the message's contract: it can hold the other
            // seats' cards. The empty braces are the completed tricks, filled by the loop below.
            online::PlayAsk ask{id, asked.seat, asked.hand, asked.legal, asked.trick.leader, playsOf(asked.trick),
                                {}, asked.soloist, asked.points};
            for (const Trick& trick : asked.completed) ask.completedTricks.push_back({trick.leader, playsOf(trick)});
            return ask;
          },
      },
      request);
}

std::optional<Decision> acceptedAnswer(const SeatRequest& request, int id, const online::ClientMessage& message) {
  if (std::holds_alternative<WidowRequest>(request)) {
    // Taking and refusing are both always allowed.
    const auto* answer = std::get_if<online::TakeWidowAnswer>(&message);
    if (!answer || answer->id != id) return std::nullopt;
    return WidowDecision{answer->take};
  }
  if (const auto* asked = std::get_if<DiscardRequest>(&request)) {
    const auto* answer = std::get_if<online::DiscardAnswer>(&message);
    // The null test must come first, since the later operands read through answer. A fault from
    // the check counts as true and refuses the answer.
    if (!answer || answer->id != id || putBackFault(*asked, answer->cards)) return std::nullopt;
    return DiscardDecision{answer->cards};
  }
  // The two other kinds have returned by now, so std::get cannot throw here.
  const auto& asked = std::get<PlayRequest>(request);
  const auto* answer = std::get_if<online::PlayAnswer>(&message);
  if (!answer || answer->id != id || playFault(asked, answer->card)) return std::nullopt;
  return PlayDecision{answer->card};
}

}  // namespace tamrik::server
