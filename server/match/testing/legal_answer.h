// A legal answer to a server's request, for tests that play a match through the lobby: the widow
// refused, the first cards of the hand put back, the first legal card played.
#pragma once

#include <variant>

#include "online/protocol/messages.h"

namespace tamrik::server::testing {

inline online::ClientMessage legalAnswer(const online::ServerRequest& request) {
  if (const auto* ask = std::get_if<online::TakeWidowAsk>(&request)) return online::TakeWidowAnswer{ask->id, false};
  if (const auto* ask = std::get_if<online::DiscardAsk>(&request)) {
    CardList putBack;
    for (std::size_t i = 0; i < ask->widow.size(); ++i) putBack.push_back(ask->hand[i]);
    return online::DiscardAnswer{ask->id, putBack};
  }
  const auto& ask = std::get<online::PlayAsk>(request);
  return online::PlayAnswer{ask.id, ask.legalCards.front()};
}

}  // namespace tamrik::server::testing
