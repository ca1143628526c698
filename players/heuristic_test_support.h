// Small builders for the rule-based players' tests: requests written in card numbers.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "core/match_events.h"

namespace tamrik::heuristic::testing {

inline CardList cardsOf(std::initializer_list<int> numbers) {
  CardList cards;
  for (int number : numbers) cards.push_back(cardOf(number));
  return cards;
}

inline CardList cardsOf(const std::vector<int>& numbers) {
  CardList cards;
  for (int number : numbers) cards.push_back(cardOf(number));
  return cards;
}

inline std::vector<int> numbersOf(const CardList& cards) {
  std::vector<int> numbers;
  for (Card card : cards) numbers.push_back(card.number());
  return numbers;
}

// A play request for `seat` with `trickSoFar` already played (by the seats before it, in order), the
// given hand, and legal cards from the trick rules. `others` are the other seats' hands by seat.
// `firstTrick` leaves the completed tricks empty; otherwise one finished trick precedes this one.
inline PlayRequest playRequest(int seat, int soloist, const std::vector<int>& trickSoFar, const std::vector<int>& hand,
                               std::array<std::vector<int>, 3> others = {}, TableRules rules = kDefaultRules,
                               bool firstTrick = false) {
  PlayRequest request;
  request.seat = seat;
  request.soloist = soloist;
  request.rules = rules;
  request.hand = cardsOf(hand);
  const int count = static_cast<int>(trickSoFar.size());
  request.trick = Trick{(seat + 3 - count) % 3, {}};
  for (int i = 0; i < count; ++i) request.trick.addPlay((request.trick.leader + i) % 3, cardOf(trickSoFar[i]));
  request.legal = request.trick.plays.empty() ? request.hand : legalCards(request.hand, request.trick, rules);
  if (!firstTrick) request.completed.push_back(Trick{});
  std::array<CardList, 3> hands;
  for (int s = 0; s < 3; ++s) hands[s] = s == seat ? request.hand : cardsOf(others[s]);
  request.hands = hands;
  return request;
}

}  // namespace tamrik::heuristic::testing
