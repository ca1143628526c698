/*
 * Carries cards across the program's edge as numbers, JSON and names, and puts hands in display
 * order. Outside numbers are checked against 1 to kDeckSize before they reach cardOf, which checks
 * nothing itself. The strict readers report bad input by throwing FormatError, while the lenient
 * one answers nullopt.
 */
#include "core/card_types.h"

#include <algorithm>

#include "base/errors.h"

namespace tamrik {

Card cardFromNumber(long long number) {
  if (number < 1 || number > kDeckSize) {
    throw FormatError("card number out of range: " + std::to_string(number), std::to_string(number));
  }
  return cardOf(static_cast<int>(number));
}

std::optional<Card> cardFromJson(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<long long>();
  // An unsigned value is judged in its own type, because 2^64 - 1 read as long long comes out as
  // -1.
  if (value.is_number_unsigned() && value.get<unsigned long long>() > kDeckSize) return std::nullopt;
  if (number < 1 || number > kDeckSize) return std::nullopt;
  return cardOf(static_cast<int>(number));
}

std::string cardName(Card card) {
  // Both tables are indexed by enum value, so their order must follow Rank and Suit.
  static constexpr const char* ranks[] = {"six", "Jack", "Queen", "king", "ten", "ace"};
  static constexpr const char* suits[] = {"diamonds", "hearts", "spades", "clubs"};
  return std::string(ranks[static_cast<int>(card.rank())]) + " of " + suits[static_cast<int>(card.suit())];
}

int points(const CardList& cards) {
  int sum = 0;
  for (Card card : cards) sum += card.points();
  return sum;
}

Json cardsToJson(const CardList& cards) {
  Json numbers = Json::array();
  for (Card card : cards) numbers.push_back(card.number());
  return numbers;
}

CardList cardsFromJson(const Json& numbers) {
  if (!numbers.is_array()) throw FormatError("expected a list", sourceText(numbers));
  // Checked before the first push_back, since the inline list cannot grow past its capacity.
  // Duplicates are not refused: [3,3] gives two equal cards.
  if (numbers.size() > CardList::capacity()) throw FormatError("too many cards", sourceText(numbers));
  CardList cards;
  for (const Json& element : numbers) {
    if (!element.is_number_integer()) throw FormatError("expected an int", sourceText(element));
    // A huge unsigned value becomes 25 here, which the range check refuses; the error text still
    // shows the number as it was sent.
    const long long number = element.is_number_unsigned() && element.get<unsigned long long>() > kDeckSize
                                 ? kDeckSize + 1
                                 : element.get<long long>();
    if (number < 1 || number > kDeckSize) {
      throw FormatError("card number out of range: " + element.dump(), element.dump());
    }
    cards.push_back(cardOf(static_cast<int>(number)));
  }
  return cards;
}

bool handOrderLess(Card a, Card b, HandOrder order) {
  // The group order ignores `order`: the ace of diamonds (4) precedes the king of clubs (13) even
  // when descending.
  if (a.suitGroup() != b.suitGroup()) return a.suitGroup() < b.suitGroup();
  return order == HandOrder::ascending ? a.number() < b.number() : a.number() > b.number();
}

void sortHand(CardList& hand, HandOrder order) {
  std::sort(hand.begin(), hand.end(), [order](Card a, Card b) { return handOrderLess(a, b, order); });
}

}  // namespace tamrik
