// The table of an online match as the network driver sees it: the presenter's steps, and the table
// scene's cards, turn glow and speed, with the card swap that shows a card in a placeholder's place.
// UI thread only.
#pragma once

#include <optional>

#include "online/driver/network_match_driver.h"
#include "ui/table/table_presenter.h"
#include "ui/table/table_scene.h"

namespace tamrik::table {

// The scene's zone of a place where a card may lie before it is played.
Zone zoneOf(online::CardPlace place);

class SceneOnlineTable final : public online::OnlineTable {
 public:
  // REQUIRES: both outlive this object.
  SceneOnlineTable(TableScene& scene, TablePresenter& presenter) : scene_(scene), presenter_(presenter) {}

  MatchObserver& steps() override { return presenter_; }
  // The cards of the place's zone in the order the scene keeps them there.
  CardList cardsAt(online::CardPlace place) const override;
  void swapCards(Card a, Card b) override;
  void setTurnGlow(std::optional<int> seat) override { scene_.setTurn(seat); }
  void setFastForward(bool on) override { presenter_.setFastForward(on); }
  void playOwnCardAhead(Card card, int position) override { presenter_.playOwnCardAhead(card, position); }
  void clearOwnCardAhead() override { presenter_.clearOwnCardAhead(); }

 private:
  TableScene& scene_;
  TablePresenter& presenter_;
};

}  // namespace tamrik::table
