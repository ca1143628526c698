// CardFace: the drawn card, a scene component of 90s × 135s (s the table scale) anchored at its top
// left, composed from a face set and the atlas. Back to front: a shadow strip along each long side,
// a white card, the face group (court pictures, the face drawing, two white patches over the
// drawing's corner indices), the large index (rank text or glyph, and the suit pip), the back, and the
// dim overlay. The table's card sprite builds on it; the table keeps the large-index setting and calls
// setLargeIndex when it changes.
#pragma once

#include "core/card_types.h"
#include "ui/cards/card_faces.h"
#include "ui/scene/scene.h"

namespace tamrik::cards {

// A card's size at table scale 1.
inline constexpr scene::Vec2 kCardSize{90, 135};
inline constexpr double kShadowOpacity = 0.7;

class CardFace : public scene::Component {
 public:
  // Copies the sprites it needs (sharing their images); a missing face leaves that part empty.
  CardFace(Card card, const FaceSet& faces, const Atlas& atlas, double tableScale, bool largeIndex);

  Card card() const { return card_; }
  double tableScale() const { return tableScale_; }
  // Re-sizes every part for a new table scale (and re-applies the large index).
  void relayout(double tableScale);
  // Takes its pictures from a new face set and atlas, in place: the card stays the same component,
  // so moves and fades running on it go on undisturbed.
  void setArt(const FaceSet& faces, const Atlas& atlas);

  bool largeIndex() const { return largeIndex_; }
  // On: the face group shrinks to 0.7619048 towards the bottom right, the patches cover the drawing's
  // corner indices, and the rank (glyph, or text "J", "Q", "K", "A", "6", "10") with the pip below it
  // shows down the left. Off: the face group is whole and the index parts are empty.
  void setLargeIndex(bool on);

  // Face up: the back parts are at opacity 0; face down: 1.
  bool isFaceUp() const { return faceUp_; }
  void setFaceUp(bool faceUp);
  // Dimmed: the overlay (black at 50 %) shows and the shadows are at 0.
  bool isDimmed() const { return dimmed_; }
  void setDimmed(bool dimmed);
  // The shadows' opacity while not dimmed (0.7 unless the table hides them, as during a pop).
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);

  // The parts, for the table's effects and for tests.
  scene::Component& faceGroup() const { return *faceGroup_; }
  const scene::SpriteComponent& face() const { return *face_; }
  const scene::TextComponent& rankText() const { return *rankText_; }
  const scene::SpriteComponent& rankGlyph() const { return *glyph_; }
  const scene::SpriteComponent& pip() const { return *pip_; }
  const scene::RectComponent& dimOverlay() const { return *overlay_; }

 private:
  void applyShadows();

  Card card_;
  double tableScale_;
  bool largeIndex_;
  bool faceUp_ = true;
  bool dimmed_ = false;
  double shadowOpacity_ = kShadowOpacity;
  bool hasGlyph_ = false;
  scene::SpriteComponent* leftShadow_;
  scene::SpriteComponent* rightShadow_;
  scene::RectComponent* white_;
  scene::Component* faceGroup_;
  scene::SpriteComponent* court_ = nullptr;
  scene::SpriteComponent* courtTurned_ = nullptr;
  scene::SpriteComponent* face_;
  scene::RectComponent* topPatch_;
  scene::RectComponent* bottomPatch_;
  scene::TextComponent* rankText_;
  scene::SpriteComponent* glyph_;
  scene::SpriteComponent* pip_;
  scene::RectComponent* backWhite_;
  scene::SpriteComponent* back_;
  scene::RectComponent* overlay_;
};

}  // namespace tamrik::cards
