// The presenter's table on a TableScene.
#include "ui/table/table_presenter.h"

namespace tamrik::table {

namespace {

// Carries each presenter call over to a TableScene. The presenter speaks in cards, the scene
// partly in sprites, so the queries here look the sprite up and hand back plain values; no sprite
// pointer leaves this class.
class SceneTable final : public PresenterTable {
 public:
  explicit SceneTable(TableScene& scene) : scene_(scene) {}

  void deal(const std::array<CardList, 3>& hands, const CardList& widow) override { scene_.deal(hands, widow); }
  bool widowFaceUp() const override { return scene_.widowFaceUp(); }
  void setWidowFaceUp(bool faceUp) override { scene_.setWidowFaceUp(faceUp); }
  // The cards are copied out in the order the scene lists its sprites. The caller can therefore go
  // on to change zones while walking the list.
  CardList cardsIn(Zone zone) const override {
    CardList cards;
    for (const CardSprite* sprite : scene_.sprites(zone)) cards.push_back(sprite->card());
    return cards;
  }
  // Where the card is drawn now, which may be part-way through a move. A card without a sprite
  // gives the default position.
  scene::Vec2 cardPosition(Card card) const override {
    const CardSprite* sprite = scene_.sprite(card);
    return sprite ? sprite->position() : scene::Vec2{};
  }
  // Where the layout wants the card to lie, whatever its current position. Reading it after a
  // layout gives the target of a flight before the flight starts.
  scene::Vec2 restingPosition(Card card) const override {
    const CardSprite* sprite = scene_.sprite(card);
    return sprite ? scene_.restingPosition(*sprite) : scene::Vec2{};
  }
  void setZone(Card card, Zone zone, int order) override { scene_.setZone(card, zone, order); }
  void setPriority(Card card, int priority) override { scene_.setPriority(card, priority); }
  // A look without a scale keeps the sprite's present scale, while the other three properties are
  // overwritten each time. A card without a sprite is skipped.
  void setLook(Card card, CardLook look) override {
    CardSprite* sprite = scene_.sprite(card);
    if (!sprite) return;
    sprite->setFaceUp(look.faceUp);
    if (look.scale) sprite->setScale(*look.scale);
    sprite->setDimmed(look.dimmed);
    sprite->setShadowOpacity(look.shadowOpacity);
  }
  void layoutHands() override { scene_.layoutHands(); }
  void relayout() override { scene_.relayout(); }
  // The scene's own task is passed on, so the caller decides whether to wait for one move or
  // gather several.
  Task<void> moveCard(Card card, scene::Vec2 target, double seconds, std::optional<scene::Vec2> from) override {
    return scene_.moveCard(card, target, seconds, from);
  }
  Task<void> popCard(Card card, double seconds) override { return scene_.popCard(card, seconds); }
  scene::Vec2 centerSlot(int count, int index) const override { return scene_.centerSlot(count, index); }
  scene::Vec2 pileTarget(int seat) const override { return scene_.pileTarget(seat); }
  void setPlayable(CardSet cards) override { scene_.setPlayable(cards); }
  void dropLifted() override { scene_.cancelPress(); }

  void setSeatName(int seat, std::string name) override { scene_.setSeatName(seat, std::move(name)); }
  void setTurn(std::optional<int> seat) override { scene_.setTurn(seat); }
  void setOwner(std::optional<int> seat) override { scene_.setOwner(seat); }
  void setSeatPoints(const SeatPoints& points) override { scene_.setSeatPoints(points); }
  void setRoundTally(int soloistPoints, int pairPoints, bool visible) override {
    scene_.setRoundTally(soloistPoints, pairPoints, visible);
  }
  void setBadge(int seat, std::string text, bool refused) override {
    // Only seats 1 and 2 reach the scene; a badge for any other seat, such as the human's seat 0,
    // is dropped here.
    if (seat == 1 || seat == 2) scene_.setBadge(seat, std::move(text), refused);
  }
  void clearBadges() override { scene_.clearBadges(); }
  void setStatus(std::optional<std::string> text) override { scene_.setStatus(std::move(text)); }
  void flashStatus(std::string text) override { scene_.flashStatus(std::move(text)); }

 private:
  // Not owned: the scene must live longer than this object.
  TableScene& scene_;
};

}  // namespace

// The caller owns the returned table, but it only refers to `scene` and must not be used once the
// scene is gone.
std::unique_ptr<PresenterTable> tableOf(TableScene& scene) { return std::make_unique<SceneTable>(scene); }

}  // namespace tamrik::table
