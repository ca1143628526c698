/*
 * Picks an overload of answer by the request's type; each overload copies the ask's id into its
 * reply and draws from the caller's generator, so the same generator state and request give the
 * same answer.
 */
#include "tools/loadtest/move_chooser.h"

#include <algorithm>
#include <vector>

namespace tamrik::loadtest {
namespace {

using online::ClientMessage;

std::optional<ClientMessage> answer(const online::TakeWidowAsk& ask, std::mt19937_64& random) {
  return online::TakeWidowAnswer{ask.id, std::bernoulli_distribution(0.5)(random)};
}

std::optional<ClientMessage> answer(const online::DiscardAsk& ask, std::mt19937_64& random) {
  std::vector<Card> distinct;
  for (Card card : ask.hand) {
    // A card held twice enters once, so the draw below cannot put it back twice: from a hand A, A,
    // B with a widow of two, the answer holds A and B.
    if (std::find(distinct.begin(), distinct.end(), card) == distinct.end()) distinct.push_back(card);
  }
  if (distinct.size() < ask.widow.size()) return std::nullopt;
  std::shuffle(distinct.begin(), distinct.end(), random);
  online::DiscardAnswer put;
  put.id = ask.id;
  for (std::size_t i = 0; i < ask.widow.size(); ++i) put.cards.push_back(distinct[i]);
  return put;
}

std::optional<ClientMessage> answer(const online::PlayAsk& ask, std::mt19937_64& random) {
  if (ask.legalCards.empty()) return std::nullopt;
  // Both bounds are inclusive, hence the minus one; on an empty list it would wrap round, so the
  // check above must come first.
  std::uniform_int_distribution<std::size_t> pick(0, ask.legalCards.size() - 1);
  return online::PlayAnswer{ask.id, ask.legalCards[pick(random)]};
}

}  // namespace

std::optional<ClientMessage> chooseAnswer(const online::ServerRequest& request, std::mt19937_64& random) {
  return std::visit([&](const auto& ask) { return answer(ask, random); }, request);
}

}  // namespace tamrik::loadtest
