/*
 * Checks both directions of the translation against fixed requests. The builders below make one
 * discard and one play request with few, distinct cards, so a card that strays into a message or
 * is wrongly accepted is easy to spot. The first test compares whole messages from askFor; the
 * second runs a table of answers through acceptedAnswer.
 */
#include "server/match/seat_requests.h"

#include <gtest/gtest.h>

namespace tamrik::server {
namespace {

Card c(int number) { return cardOf(number); }

DiscardRequest discardRequest() {
  DiscardRequest request;
  request.seat = 2;
  request.handBefore = {c(1), c(3), c(5), c(7), c(9), c(11), c(13)};
  request.widow = {c(20), c(21), c(22)};
  request.hand = request.handBefore;
  // The hand becomes the seven cards held before plus the three of the widow, ten in all, while
  // handBefore keeps its seven.
  for (Card card : request.widow) request.hand.push_back(card);
  request.rules = kDefaultRules;
  return request;
}

// Seat 1 follows a trick led with card 24 holding 10, 18 and 23: some of its cards may be played.
PlayRequest playRequest() {
  PlayRequest request;
  request.seat = 1;
  request.hand = {c(10), c(18), c(23)};
  request.trick = Trick{0, {}};
  request.trick.addPlay(0, c(24));
  request.completed.push_back(Trick{2, {}});
  // Seat 2 leads with card 4, seat 0 plays 2 and seat 1 plays 3: each card is the seat number plus
  // 2, so a play credited to the wrong seat breaks the comparison.
  for (int seat : {2, 0, 1}) request.completed.back().addPlay(seat, c(seat + 2));
  request.legal = {c(18), c(23)};
  request.soloist = 0;
  request.points = {4, 0, 11};
  // Cards 12 and 14 lie in the other seats' hands and nowhere else in the request. The expected
  // message has no place for them.
  request.hands = std::array<CardList, 3>{CardList{c(12)}, request.hand, CardList{c(14)}};
  return request;
}

TEST(SeatRequests, TheRequestCarriesOnlyTheSeatsOwnCardsAndThePlayedOnes) {
  const online::ServerRequest ask = askFor(17, playRequest());
  online::PlayAsk expected{17, 1, {c(10), c(18), c(23)}, {c(18), c(23)}, 0, {Play{0, c(24)}},
                           {online::CompletedTrick{2, {Play{2, c(4)}, Play{0, c(2)}, Play{1, c(3)}}}}, 0, {4, 0, 11}};
  EXPECT_EQ(ask, online::ServerRequest{expected});
  EXPECT_EQ(askFor(3, discardRequest()),
            (online::ServerRequest{online::DiscardAsk{3, 2, discardRequest().hand, discardRequest().handBefore,
                                                      discardRequest().widow}}));
}

TEST(SeatRequests, AnAnswerIsTakenOnlyInKindWithTheIdAndWithinTheRules) {
  const SeatRequest widow = WidowRequest{0, {c(1)}, {c(2), c(3), c(4)}, {}};
  const SeatRequest discard = discardRequest();
  const SeatRequest play = playRequest();
  struct Case {
    const char* name;
    // A reference, so the three requests above must outlive the cases.
    const SeatRequest& request;
    online::ClientMessage message;
    std::optional<Decision> expected;
  };
  // Every case is checked under id 5, so the answers with 4, 6 or 1 fail on the id alone. In the
  // discard cases 22 comes from the widow and 1 and 13 from the earlier hand, which shows that
  // both may be put back; card 2 is in neither. In the play cases 10 is held but not in legal, and
  // 12 is not held at all.
  const Case cases[] = {
      {"take the widow", widow, online::TakeWidowAnswer{5, true}, WidowDecision{true}},
      {"refuse the widow", widow, online::TakeWidowAnswer{5, false}, WidowDecision{false}},
      {"widow, stale id", widow, online::TakeWidowAnswer{4, true}, std::nullopt},
      {"widow, a card instead", widow, online::PlayAnswer{5, c(1)}, std::nullopt},
      {"put back three held", discard, online::DiscardAnswer{5, {c(22), c(1), c(13)}}, DiscardDecision{{c(22), c(1), c(13)}}},
      {"put back two", discard, online::DiscardAnswer{5, {c(22), c(1)}}, std::nullopt},
      {"put back four", discard, online::DiscardAnswer{5, {c(22), c(1), c(3), c(5)}}, std::nullopt},
      {"put back one twice", discard, online::DiscardAnswer{5, {c(22), c(22), c(1)}}, std::nullopt},
      {"put back one not held", discard, online::DiscardAnswer{5, {c(22), c(2), c(1)}}, std::nullopt},
      {"put back, another id", discard, online::DiscardAnswer{6, {c(22), c(1), c(13)}}, std::nullopt},
      {"put back, a widow answer", discard, online::TakeWidowAnswer{5, true}, std::nullopt},
      {"play a legal card", play, online::PlayAnswer{5, c(23)}, PlayDecision{c(23)}},
      {"play a held card not allowed", play, online::PlayAnswer{5, c(10)}, std::nullopt},
      {"play a card not held", play, online::PlayAnswer{5, c(12)}, std::nullopt},
      {"play, stale id", play, online::PlayAnswer{1, c(23)}, std::nullopt},
      {"play, a put-back", play, online::DiscardAnswer{5, {c(23)}}, std::nullopt},
      {"play, a lobby message", play, online::StartGame{}, std::nullopt},
  };
  for (const Case& cs : cases) EXPECT_EQ(acceptedAnswer(cs.request, 5, cs.message), cs.expected) << cs.name;
}

}  // namespace
}  // namespace tamrik::server
