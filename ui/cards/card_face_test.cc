/*
 * Checks the card face against the real asset pictures. The large-index tests compare text, sizes
 * and positions of the parts with numbers worked out from the layout, at several table scales and
 * with both the English and the Russian face set. Where the look itself matters, a scene is
 * rendered to an image and its pixels are sampled. All tests share one set of loaded art, which
 * they only read.
 */
#include "ui/cards/card_face.h"

#include <gtest/gtest.h>

#include "base/asset_paths.h"

namespace tamrik::cards {
namespace {

// The real pictures, loaded once for the whole binary.
struct Art {
  FaceSet english;
  FaceSet russian;
  Atlas atlas;
};

const Art& art() {
  // A function-local static, so loading happens on the first call and later calls return the same
  // object.
  static const Art loaded = [] {
    SvgTexts texts;
    const auto root = assetPath("assets");
    return Art{buildFaceSet(root, "en", 1, texts), buildFaceSet(root, "ru", 1, texts), buildAtlas(root)};
  }();
  return loaded;
}

// The bounds are loose to allow for differences in shade: 0xF15858 is about (0.95, 0.35, 0.35) and
// passes, while white fails both this and `isDark`.
bool isRed(scene::Colour c) { return c.red > 0.6 && c.green < 0.5 && c.blue < 0.5; }
bool isDark(scene::Colour c) { return c.red < 0.3 && c.green < 0.3 && c.blue < 0.3; }

// The pip's colour at its centre, drawn alone.
scene::Colour pipColour(const CardFace& face) {
  scene::Scene scene;
  scene.root().emplace<scene::SpriteComponent>(face.pip().sprite(), scene::Vec2{16, 16});
  return scene::renderScene(scene, 16, 16).pixel(8, 8);
}

TEST(LargeIndexTest, ShowsTheRankAndPipDownTheLeftEdge) {
  struct Case {
    Card card;
    const char* rank;
    bool red;
  };
  // Covers all four suits, the two-character rank, and both court and plain cards.
  const Case cases[] = {
      {{Suit::hearts, Rank::ten}, "10", true},
      {{Suit::hearts, Rank::jack}, "J", true},
      {{Suit::clubs, Rank::ace}, "A", false},
      {{Suit::diamonds, Rank::six}, "6", true},
      {{Suit::spades, Rank::king}, "K", false},
  };
  for (const Case& c : cases) {
    CardFace face(c.card, art().english, art().atlas, 1, true);
    EXPECT_EQ(face.rankText().text(), c.rank);
    // The text's size does not include its scale, so the drawn width is their product; the small
    // allowance is for rounding in the squeeze.
    EXPECT_LE(face.rankText().size().x * face.rankText().scale().x, 20 + 1e-9);
    // An empty glyph shows that the text branch was taken.
    EXPECT_EQ(face.rankGlyph().size(), (scene::Vec2{0, 0}));
    EXPECT_EQ(face.pip().size(), (scene::Vec2{16, 16}));
    // Top margin 5, text height 29 and a gap of 2 put the pip at y 36.
    EXPECT_EQ(face.pip().position(), (scene::Vec2{12.5, 5 + 29 + 2}));
    EXPECT_NEAR(face.faceGroup().scale().x, 0.7619048, 1e-9);
    EXPECT_EQ(isRed(pipColour(face)), c.red) << c.rank;
    EXPECT_EQ(isDark(pipColour(face)), !c.red) << c.rank;
    EXPECT_EQ(face.rankText().style().colour, scene::Colour::rgb(c.red ? 0xF15858 : 0x010101));
  }
}

TEST(LargeIndexTest, RussianCardsShowTheCutGlyphInsteadOfText) {
  CardFace face({Suit::hearts, Rank::queen}, art().russian, art().atlas, 1.2, true);
  EXPECT_EQ(face.rankText().text(), "");
  EXPECT_NEAR(face.rankGlyph().size().y, 23 * 1.2, 1e-9);
  // The width follows the picture's proportions, so only its presence is checked.
  EXPECT_GT(face.rankGlyph().size().x, 0);
  // The glyph is 23 high where text is 29, so the pip sits higher: 30 * 1.2 = 36.
  EXPECT_NEAR(face.pip().position().y, (5 + 23 + 2) * 1.2, 1e-9);
}

TEST(LargeIndexTest, SwitchingOffRestoresTheWholeFaceAndOnAgainAtANewScale) {
  CardFace face({Suit::spades, Rank::ten}, art().english, art().atlas, 1, true);
  face.setLargeIndex(false);
  EXPECT_EQ(face.rankText().text(), "");
  EXPECT_EQ(face.pip().size(), (scene::Vec2{0, 0}));
  EXPECT_EQ(face.faceGroup().scale(), (scene::Vec2{1, 1}));
  EXPECT_EQ(face.faceGroup().position(), (scene::Vec2{0, 0}));
  // Changing the scale while the index is off must still be felt when it comes back on, as the
  // checks after `setLargeIndex(true)` show: the rank size, for one, becomes 23.2.
  face.relayout(0.8);
  EXPECT_EQ(face.size(), (scene::Vec2{72, 108}));
  EXPECT_EQ(face.face().size(), (scene::Vec2{84 * 0.8, 129 * 0.8}));
  face.setLargeIndex(true);
  EXPECT_NEAR(face.faceGroup().position().x, 20.714285714285715 * 0.8, 1e-9);
  EXPECT_NEAR(face.rankText().style().size, 29 * 0.8, 1e-9);
  EXPECT_NEAR(face.pip().size().x, 16 * 0.8, 1e-9);
}

TEST(CardFaceTest, DrawsTheFaceUpTheBackDownAndDimsUnderTheOverlay) {
  scene::Scene scene;
  auto* card = static_cast<CardFace*>(scene.root().add(std::make_unique<CardFace>(
      Card{Suit::hearts, Rank::king}, art().english, art().atlas, 1, false)));
  // Leaves 10 pixels on each side of the card, which now spans x 10 to 100, so its shadows fit in
  // the image.
  card->setPosition({10, 0});
  const scene::Image up = scene::renderScene(scene, 110, 135);
  card->setFaceUp(false);
  const scene::Image down = scene::renderScene(scene, 110, 135);
  // Turned face up again so that the dimmed image can be compared pixel by pixel with `up`.
  card->setFaceUp(true);
  card->setDimmed(true);
  const scene::Image dimmed = scene::renderScene(scene, 110, 135);

  // Opaque inside the card, clear beyond its shadows.
  EXPECT_GT(up.pixel(55, 67).opacity, 0.99);
  // The right shadow ends at 10 + 93 = 103, so x 105 is past it.
  EXPECT_EQ(up.pixel(105, 67).opacity, 0);
  int differing = 0;
  int darker = 0;
  // Every third pixel gives 45 rows of 30, or 1350 samples, against which the two limits below are
  // set.
  for (int y = 0; y < 135; y += 3) {
    for (int x = 10; x < 100; x += 3) {
      const scene::Colour a = up.pixel(x, y);
      const scene::Colour b = down.pixel(x, y);
      if (std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) > 0.2) ++differing;
      // Half brightness falls under the 0.6 factor, and the added 0.01 lets pixels that were
      // already black count as well.
      if (dimmed.pixel(x, y).red < a.red * 0.6 + 0.01) ++darker;
    }
  }
  EXPECT_GT(differing, 100);  // the back looks different from the King
  EXPECT_GT(darker, 1000);    // the overlay halves the card's brightness
  EXPECT_EQ(card->dimOverlay().isVisible(), true);
}

}  // namespace
}  // namespace tamrik::cards
