// The driver's view of a real table scene (drawn without a display): the cards of each place in the
// scene's order, the swap that shows a card in a placeholder's place, and the switches handed on.
#include "ui/table/online_table.h"

#include <gtest/gtest.h>

#include "base/manual_loop.h"

namespace tamrik::table {
namespace {

// Card numbers start at 1, so card(1) is kDeck[0].
Card card(int number) { return kDeck[number - 1]; }

// Members are built in the order they are declared, and each constructor takes only members
// declared above its own: the scene needs the loop, the presenter needs the scene and settings,
// and the table comes last. Keep that order when adding one.
struct Fixture {
  Fixture() : settings(store), scene(loop), presenter(loop, scene, settings, i18n::Language::english), table(scene, presenter) {
    scene.resize(1280, 720);
    // The deal is neither awaited nor followed by a run of the loop, so the tests see the zones as
    // they stand when this call returns.
    Task<void> dealt = presenter.deal(online::placeholderDeal(
        {card(1), card(4), card(7), card(10), card(13), card(16), card(19)}));
  }
  ManualLoop loop;
  MemoryPreferenceStore store;
  AppSettings settings;
  TableScene scene;
  TablePresenter presenter;
  SceneOnlineTable table;
};

TEST(SceneOnlineTable, EachPlaceHoldsItsZonesCardsInTheScenesOrder) {
  Fixture f;
  struct Case {
    online::CardPlace place;
    Zone zone;
  };
  for (const Case& c : {Case{online::CardPlace::seat0, Zone::human}, Case{online::CardPlace::seat1, Zone::seat1},
                        Case{online::CardPlace::seat2, Zone::seat2}, Case{online::CardPlace::widow, Zone::widow}}) {
    CardList expected;
    for (const CardSprite* sprite : f.scene.sprites(c.zone)) expected.push_back(sprite->card());
    EXPECT_EQ(f.table.cardsAt(c.place), expected) << static_cast<int>(c.zone);
    // Two empty lists would also compare equal, so an undealt zone must fail here.
    EXPECT_FALSE(expected.empty());
  }
  // Fixed cards, so the widow's order is also checked without asking the scene.
  EXPECT_EQ(f.table.cardsAt(online::CardPlace::widow), (CardList{card(22), card(23), card(24)}));
}

TEST(SceneOnlineTable, ASwapExchangesZoneAndPlaceAndLaysTheTableOut) {
  Fixture f;
  // 23 lies in the widow's middle; 5 is seat 1's third card.
  const CardSprite& widowCard = *f.scene.sprite(card(23));
  const CardSprite& seatCard = *f.scene.sprite(card(5));
  // Both orders are copied before the swap, because the sprite references show whatever the
  // sprites hold afterwards.
  const int widowOrder = widowCard.order();
  const int seatOrder = seatCard.order();
  f.table.swapCards(card(23), card(5));
  EXPECT_EQ(widowCard.zone(), Zone::seat1);
  EXPECT_EQ(widowCard.order(), seatOrder);
  EXPECT_EQ(seatCard.zone(), Zone::widow);
  EXPECT_EQ(seatCard.order(), widowOrder);
  // Card 5 takes the middle place that 23 left; its neighbours keep theirs.
  EXPECT_EQ(f.table.cardsAt(online::CardPlace::widow), (CardList{card(22), card(5), card(24)}));
  for (const CardSprite* sprite : {&widowCard, &seatCard}) {
    // No scene time is advanced after the swap, so the sprites must already be at rest when
    // swapCards returns.
    EXPECT_EQ(sprite->position(), f.scene.restingPosition(*sprite)) << sprite->describe();
    EXPECT_EQ(sprite->scale().x, f.scene.restingScale(*sprite)) << sprite->describe();
    EXPECT_FALSE(sprite->isFaceUp()) << sprite->describe();
  }
}

TEST(SceneOnlineTable, TheGlowSpeedAndOwnCardGoToSceneAndPresenter) {
  Fixture f;
  f.table.setTurnGlow(2);
  EXPECT_EQ(f.scene.turn(), 2);
  f.table.setTurnGlow(std::nullopt);
  EXPECT_EQ(f.scene.turn(), std::nullopt);
  f.table.setFastForward(true);
  EXPECT_TRUE(f.presenter.fastForward());
  f.table.setFastForward(false);
  EXPECT_FALSE(f.presenter.fastForward());
  // Card 4 is one of the seven dealt to the human in the fixture, so it can be played from the
  // hand.
  f.table.playOwnCardAhead(card(4), 0);
  EXPECT_EQ(f.presenter.ownCardAhead(), card(4));
  EXPECT_EQ(f.scene.sprite(card(4))->zone(), Zone::trick);
  f.table.clearOwnCardAhead();
  EXPECT_EQ(f.presenter.ownCardAhead(), std::nullopt);
  f.scene.scene().advance(10);  // the flight, forgotten, still ends
  EXPECT_EQ(f.scene.sprite(card(4))->position(), f.scene.centerSlot(3, 0));
  // The cast turns the presenter's address into that of its MatchObserver base, the type steps()
  // refers to.
  EXPECT_EQ(&f.table.steps(), static_cast<MatchObserver*>(&f.presenter));
}

}  // namespace
}  // namespace tamrik::table
