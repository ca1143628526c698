/*
 * Draws a playing card as a stack of child components, added back to front by the constructor.
 * `setArt` hands each part its picture, `relayout` derives sizes and positions from the table
 * scale, and both finish in `setLargeIndex`, which places the rank and pip using the current art
 * and scale. That last step can be repeated at will because it rebuilds its state from the stored
 * fields. Facing, dimming and shadow strength touch only visibility and opacity, so they need no
 * new layout.
 */
#include "ui/cards/card_face.h"

#include <string>

namespace tamrik::cards {

namespace {

using scene::Colour;
using scene::Vec2;

// Lengths here are for table scale 1 and get multiplied by the scale where used, except
// `kShadowWidth`, which is applied as it stands, and `kIndexGroupScale`, a plain ratio.
constexpr double kCornerRadius = 7.5;
constexpr double kShadowWidth = 10;
constexpr double kIndexGroupScale = 0.7619048;
constexpr Vec2 kIndexGroupOffset{20.714285714285715, 16.071428571428577};
constexpr double kIndexX = 12.5;
constexpr double kIndexTop = 5;
constexpr double kRankTextSize = 29;
constexpr double kGlyphHeight = 23;
// Centred on x 12.5, a rank this wide spans 2.5 to 22.5 and so stops short of the shrunken drawing
// at 23.
constexpr double kRankTextMaxWidth = 20;
constexpr double kPipSize = 16;

// A missing picture becomes an empty sprite, so new art that lacks a part also clears the picture
// that part had before.
scene::Sprite spriteOr(const scene::Sprite* found) { return found ? *found : scene::Sprite{}; }

std::string rankLabel(Rank rank) {
  switch (rank) {
    case Rank::jack: return "J";
    case Rank::queen: return "Q";
    case Rank::king: return "K";
    case Rank::ace: return "A";
    case Rank::ten: return "10";
    case Rank::six: return "6";
  }
  // Reached only by a value outside the cases above; the rank text is then empty.
  return {};
}

bool isCourt(Rank rank) { return rank == Rank::jack || rank == Rank::queen || rank == Rank::king; }

// The size already includes the table scale, so the style has to be set anew whenever the scale
// changes.
scene::TextStyle rankStyle(Card card, double tableScale) {
  scene::TextStyle style;
  style.family = "Ropa";
  style.weight = 700;
  style.size = kRankTextSize * tableScale;
  style.lineHeight = 1.0;
  const bool red = card.suit() == Suit::hearts || card.suit() == Suit::diamonds;
  style.colour = Colour::rgb(red ? 0xF15858 : 0x010101);
  return style;
}

}  // namespace

// The order of the `emplace` calls is the drawing order, so moving one changes what covers what.
// Every part must exist before `setArt`, because that ends in `setLargeIndex`, which uses the
// index parts without null checks. The scale and the large-index flag it reads come from the
// initializer list.
CardFace::CardFace(Card card, const FaceSet& faces, const Atlas& atlas, double tableScale, bool largeIndex)
    : card_(card), tableScale_(tableScale), largeIndex_(largeIndex) {
  leftShadow_ = emplace<scene::SpriteComponent>();
  rightShadow_ = emplace<scene::SpriteComponent>();
  rightShadow_->setScale(Vec2{-1, 1});
  white_ = emplace<scene::RectComponent>(Vec2{}, Colour::rgb(0xFFFFFF));
  faceGroup_ = emplace<scene::Component>();
  // For other ranks both court pointers stay null, which is why later code tests `court_` before
  // using either.
  if (isCourt(card.rank())) {
    court_ = faceGroup_->emplace<scene::SpriteComponent>();
    courtTurned_ = faceGroup_->emplace<scene::SpriteComponent>();
    // Turned upside down and mirrored: a half turn.
    courtTurned_->setScale(Vec2{-1, -1});
  }
  face_ = faceGroup_->emplace<scene::SpriteComponent>();
  topPatch_ = faceGroup_->emplace<scene::RectComponent>(Vec2{}, Colour::rgb(0xFFFFFF));
  bottomPatch_ = faceGroup_->emplace<scene::RectComponent>(Vec2{}, Colour::rgb(0xFFFFFF));
  rankText_ = emplace<scene::TextComponent>("", rankStyle(card, tableScale));
  rankText_->setAnchor(scene::kTopCenter);
  glyph_ = emplace<scene::SpriteComponent>();
  glyph_->setAnchor(scene::kTopCenter);
  pip_ = emplace<scene::SpriteComponent>();
  pip_->setAnchor(scene::kTopCenter);
  backWhite_ = emplace<scene::RectComponent>(Vec2{}, Colour::rgb(0xFFFFFF));
  back_ = emplace<scene::SpriteComponent>();
  overlay_ = emplace<scene::RectComponent>(Vec2{}, Colour::rgb(0x000000, 0.5));
  overlay_->setVisible(false);
  setFaceUp(true);
  setArt(faces, atlas);
  relayout(tableScale);
}

void CardFace::setArt(const FaceSet& faces, const Atlas& atlas) {
  const std::string code = cardCode(card_);
  const scene::Sprite shadow = spriteOr(atlas.find("shadow"));
  leftShadow_->setSprite(shadow);
  rightShadow_->setSprite(shadow);
  if (court_) {
    const scene::Sprite picture = spriteOr(atlas.find(code));
    court_->setSprite(picture);
    courtTurned_->setSprite(picture);
  }
  face_->setSprite(spriteOr(faces.find(code)));
  const scene::Sprite* glyph = faces.find("idx_" + code);
  // `spriteOr` hides a miss, so it is remembered here for the choice between glyph and text.
  hasGlyph_ = glyph != nullptr;
  glyph_->setSprite(spriteOr(glyph));
  // The last character of the card code selects the pip. The explicit `std::string` matters: a
  // literal plus a `char` would be pointer arithmetic.
  pip_->setSprite(spriteOr(faces.find(std::string("pip_") + code.back())));
  back_->setSprite(spriteOr(faces.find(kBackCode)));
  setLargeIndex(largeIndex_);  // the index glyph's width comes from its picture
}

void CardFace::relayout(double tableScale) {
  tableScale_ = tableScale;
  const double s = tableScale;
  const Vec2 card = kCardSize * s;
  setSize(card);
  // Drawn once into an image of its own, shadows included, then blitted each frame.
  setCached(true, 3 * s + 2);
  // Each strip sticks out 3 * s beyond the card, which the cache margin above has to cover. The
  // right one is mirrored, so it reaches leftwards from its position at 93 * s.
  leftShadow_->setPosition({-3 * s, 0});
  leftShadow_->setSize({kShadowWidth, card.y});
  rightShadow_->setPosition({93 * s, 0});
  rightShadow_->setSize({kShadowWidth, card.y});
  white_->setSize(card);
  white_->setCornerRadius(kCornerRadius * s);
  if (court_) {
    // The upper picture covers x 7 to 83 and y 6 to 67. The turned one extends up and left from
    // (83, 129), covering the same columns and y 68 to 129, so the two are symmetric about the
    // card's centre.
    court_->setPosition({7 * s, 6 * s});
    court_->setSize({76 * s, 61 * s});
    courtTurned_->setPosition({83 * s, 129 * s});
    courtTurned_->setSize({76 * s, 61 * s});
  }
  face_->setPosition({3 * s, 3 * s});
  face_->setSize({84 * s, 129 * s});
  topPatch_->setPosition({3 * s, 3 * s});
  bottomPatch_->setPosition({76 * s, 105 * s});
  // Must come before `setLargeIndex` below, which measures the text in this style.
  rankText_->setStyle(rankStyle(card_, s));
  backWhite_->setSize(card);
  backWhite_->setCornerRadius(kCornerRadius * s);
  back_->setSize(card);
  overlay_->setSize(card);
  overlay_->setCornerRadius(kCornerRadius * s);
  setLargeIndex(largeIndex_);
}

// Sets every index part in both directions, since the previous state may be on or off, with a
// glyph or with text, or at another scale.
void CardFace::setLargeIndex(bool on) {
  largeIndex_ = on;
  const double s = tableScale_;
  if (!on) {
    faceGroup_->setPosition({0, 0});
    faceGroup_->setScale(1);
    topPatch_->setSize({});
    bottomPatch_->setSize({});
    glyph_->setSize({});
    pip_->setSize({});
    rankText_->setText("");
    rankText_->setScale(1);
    return;
  }
  // 1. The face group shrinks towards the bottom right, leaving a strip down the left and the top.
  faceGroup_->setScale(kIndexGroupScale);
  faceGroup_->setPosition(kIndexGroupOffset * s);
  // 2. The patches hide the drawing's own corner indices.
  topPatch_->setSize({11 * s, 27 * s});
  // Anchored at (76, 105), this ends at (87, 132), the bottom right corner of the face drawing.
  bottomPatch_->setSize({11 * s, 27 * s});
  // 3. The rank: the cut-out glyph when the face set has one, else the rank text.
  const Vec2 indexAt{kIndexX * s, kIndexTop * s};
  double rankHeight = 0;
  if (hasGlyph_) {
    const scene::Rect& source = glyph_->sprite().source;
    const double height = kGlyphHeight * s;
    // Keeps the picture's proportions: a 30 by 46 source at scale 1 becomes 15 by 23. A source
    // without height gives width 0 instead of a division by zero.
    const double width = source.height > 0 ? height * source.width / source.height : 0;
    glyph_->setPosition(indexAt);
    glyph_->setSize({width, height});
    rankText_->setText("");
    rankHeight = height;
  } else {
    glyph_->setSize({});
    rankText_->setText(rankLabel(card_.rank()));
    rankText_->setPosition(indexAt);
    const double width = rankText_->size().x;
    const double most = kRankTextMaxWidth * s;
    // Squeezes only the width, so a text 25 wide at scale 1 gets 0.8 across while its height, used
    // for the pip below, is unchanged.
    rankText_->setScale(Vec2{width > most ? most / width : 1, 1});
    rankHeight = rankText_->size().y;
  }
  // 4. The pip below it.
  pip_->setPosition({kIndexX * s, kIndexTop * s + rankHeight + 2 * s});
  pip_->setSize({kPipSize * s, kPipSize * s});
}

void CardFace::setFaceUp(bool faceUp) {
  faceUp_ = faceUp;
  const double backOpacity = faceUp ? 0 : 1;
  backWhite_->setOpacity(backOpacity);
  back_->setOpacity(backOpacity);
  // The face is covered while the back shows: skip drawing it.
  for (scene::Component* part : {faceGroup_, static_cast<scene::Component*>(rankText_),
                                 static_cast<scene::Component*>(glyph_), static_cast<scene::Component*>(pip_)}) {
    // The white base and the shadows stay visible, as the back needs them too.
    part->setVisible(faceUp);
  }
}

void CardFace::setDimmed(bool dimmed) {
  dimmed_ = dimmed;
  overlay_->setVisible(dimmed);
  applyShadows();
}

// A value set while the card is dimmed is kept and takes effect once dimming ends.
void CardFace::setShadowOpacity(double opacity) {
  shadowOpacity_ = opacity;
  applyShadows();
}

void CardFace::applyShadows() {
  const double opacity = dimmed_ ? 0 : shadowOpacity_;
  leftShadow_->setOpacity(opacity);
  rightShadow_->setOpacity(opacity);
}

}  // namespace tamrik::cards
