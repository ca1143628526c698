/*
 * Checks hiddenCardSeen on one deal from a fixed seed, with a table of messages each paired with
 * the card it should report, or with none. Each case also names the receiving seat, so that the
 * same kind of event is tried on the widow's owner and on another seat.
 */
#include "server/match/visibility.h"

#include <gtest/gtest.h>

#include "core/match_runner.h"

namespace tamrik::server {
namespace {

TEST(Visibility, ASeatSeesItsOwnCardsTheWidowAsItsOwnerAndWhatIsPlayed) {
  DealRng rng(12345);
  const Deal dealt = deal(shuffle(rng));
  const int owner = widowOwner(dealt);
  // The next of the three seats, so never the owner itself: owner 2 gives (2 + 1) % 3 = 0.
  const int other = (owner + 1) % 3;
  const Card ownersCard = dealt.hands[owner][0];
  const Card othersCard = dealt.hands[other][0];
  // Put back together with a card of the owner's hand below, so that the soloist's case passes
  // only if both sources count as visible.
  const Card widowCard = dealt.widow[1];
  using online::EventMessage;
  using online::RequestMessage;
  struct Case {
    const char* name;
    int seat;
    online::ServerMessage message;
    // The first hidden card in the message's own order: a whole foreign hand or widow reports its
    // card at index 0, while a visible card ahead of it is passed over.
    std::optional<Card> seen;
  };
  const Case cases[] = {
      {"its own deal", other, EventMessage{online::DealEvent{dealt.hands[other], 0}}, std::nullopt},
      {"another's deal", other, EventMessage{online::DealEvent{dealt.hands[owner], 0}}, ownersCard},
      {"the widow, to its owner", owner, EventMessage{online::WidowOwnerEvent{owner, dealt.widow}}, std::nullopt},
      {"the widow, to another", other, EventMessage{online::WidowOwnerEvent{owner, dealt.widow}}, dealt.widow[0]},
      {"the widow hidden", other, EventMessage{online::WidowOwnerEvent{owner, std::nullopt}}, std::nullopt},
      {"the put-back, to the soloist", owner,
       EventMessage{online::DiscardEvent{owner, CardList{widowCard, ownersCard}, 0}}, std::nullopt},
      {"the put-back, to another", other, EventMessage{online::DiscardEvent{owner, CardList{ownersCard}, 0}},
       ownersCard},
      {"a card played", other, EventMessage{online::CardPlayedEvent{owner, ownersCard}}, std::nullopt},
      {"the widow in another's request", other,
       RequestMessage{online::TakeWidowAsk{1, other, dealt.hands[other], dealt.widow, {}}}, dealt.widow[0]},
      {"another's hand in a play request", other,
       RequestMessage{online::PlayAsk{1, other, CardList{othersCard, ownersCard}, {othersCard}, 0, {}, {}, owner, {}}},
       ownersCard},
      {"played cards in a play request", other,
       RequestMessage{online::PlayAsk{1, other, CardList{othersCard}, {othersCard}, owner, {Play{owner, ownersCard}},
                                      {}, owner, {}}},
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hiddenCardSeen(c.seat, c.message, dealt), c.seen) << c.name;
}

}  // namespace
}  // namespace tamrik::server
