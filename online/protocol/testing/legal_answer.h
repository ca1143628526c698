// A legal answer to a server's request, for tests that play a match over the protocol: the widow
// refused (or taken), the first cards of the hand put back, the first (or last) legal card played.
#pragma once

#include <variant>

#include "online/protocol/messages.h"

namespace tamrik::online::testing {

struct AnswerHabits {
  bool takeWidow = false;
  bool lastLegalCard = false;
};

inline ClientMessage legalAnswer(const ServerRequest& request, AnswerHabits habits = {}) {
  if (const auto* ask = std::get_if<TakeWidowAsk>(&request)) return TakeWidowAnswer{ask->id, habits.takeWidow};
  if (const auto* ask = std::get_if<DiscardAsk>(&request)) {
    CardList putBack;
    for (std::size_t i = 0; i < ask->widow.size(); ++i) putBack.push_back(ask->hand[i]);
    return DiscardAnswer{ask->id, putBack};
  }
  const auto& ask = std::get<PlayAsk>(request);
  return PlayAnswer{ask.id, habits.lastLegalCard ? ask.legalCards.back() : ask.legalCards.front()};
}

}  // namespace tamrik::online::testing
