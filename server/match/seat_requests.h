// A decision the match asks of one seat, as it crosses the wire: the request a client is sent, and the
// check of the answer it sends back.
#pragma once

#include <optional>
#include <variant>

#include "core/match_events.h"
#include "online/protocol/messages.h"

namespace tamrik::server {

// What the match asks of a seat, kept as the runner asked it.
using SeatRequest = std::variant<WidowRequest, DiscardRequest, PlayRequest>;

int seatOf(const SeatRequest& request);

// The request as the client at its seat is sent it under `id`. It holds only what that seat may see:
// its own hand, the widow when it is the soloist's to take, the cards played so far.
online::ServerRequest askFor(int id, const SeatRequest& request);

// The decision `message` gives as the answer to `request` asked under `id`: absent unless it is the
// answer of the request's kind, repeats `id`, and keeps the request's contract (decision_checks.h).
std::optional<Decision> acceptedAnswer(const SeatRequest& request, int id, const online::ClientMessage& message);

}  // namespace tamrik::server
