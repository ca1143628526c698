/*
 * Translates an online match's card places into scene zones, to list the cards lying there or to
 * exchange two of them.
 */
#include "ui/table/online_table.h"

namespace tamrik::table {

Zone zoneOf(online::CardPlace place) {
  return place == online::CardPlace::widow ? Zone::widow : seatZone(static_cast<int>(place));
}

CardList SceneOnlineTable::cardsAt(online::CardPlace place) const {
  CardList cards;
  for (const CardSprite* sprite : scene_.sprites(zoneOf(place))) cards.push_back(sprite->card());
  return cards;
}

void SceneOnlineTable::swapCards(Card a, Card b) {
  const CardSprite* first = scene_.sprite(a);
  const CardSprite* second = scene_.sprite(b);
  // With a card missing from the scene, or a swap with itself, the table stays untouched.
  if (!first || !second || a == b) return;
  // Copied now, because the first setZone below overwrites them.
  const Zone firstZone = first->zone();
  const int firstOrder = first->order();
  scene_.setZone(a, second->zone(), second->order());
  scene_.setZone(b, firstZone, firstOrder);
  // Faces, sizes and places follow the new zones.
  scene_.relayout();
}

}  // namespace tamrik::table
