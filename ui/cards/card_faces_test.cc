/*
 * Checks the naming, text cutting and trimming steps on small hand-made inputs, then builds face
 * sets and an atlas from the real asset files. The CardArt tests drive a manual loop by hand,
 * since a load finishes only when its posted callback is run. They show that requests share a
 * load, that a result is kept and that a failure is not.
 */
#include "ui/cards/card_faces.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/asset_paths.h"
#include "base/errors.h"
#include "base/manual_loop.h"

namespace tamrik::cards {
namespace {

// The program's real drawings, so the tests that use them also fail when an asset is missing or
// badly drawn.
const std::filesystem::path kAssets = assetPath("assets");

TEST(CardCodeTest, RankNumberThenSuitLetter) {
  struct Case {
    Card card;
    const char* code;
  };
  const Case cases[] = {
      {{Suit::clubs, Rank::six}, "6c"},     {{Suit::hearts, Rank::ten}, "10h"},
      {{Suit::spades, Rank::jack}, "11s"},  {{Suit::diamonds, Rank::queen}, "12d"},
      {{Suit::hearts, Rank::king}, "13h"},  {{Suit::diamonds, Rank::ace}, "14d"},
  };
  for (const Case& c : cases) EXPECT_EQ(cardCode(c.card), c.code);
}

TEST(FaceFileNameTest, EnglishHigherRanksComeFromTheirOwnFolder) {
  struct Case {
    const char* code;
    const char* language;
    const char* file;
  };
  // The tens stay in the common folder for English, and German falls back to the English court
  // drawings. Region suffixes with a dash or an underscore make no difference.
  const Case cases[] = {
      {"back", "en", "back.svg"},       {"6c", "en", "6c.svg"},     {"10h", "en", "10h.svg"},
      {"11h", "en", "cards_en/11h.svg"}, {"14d", "en_US", "cards_en/14d.svg"},
      {"11h", "ru", "11h.svg"},          {"13s", "ru-RU", "13s.svg"}, {"14c", "de", "cards_en/14c.svg"},
  };
  for (const Case& c : cases) EXPECT_EQ(faceFileName(c.code, c.language), c.file) << c.code << " " << c.language;
}

TEST(PixelRatioTest, CappedAtThreeAndOneWhenUnknown) {
  EXPECT_EQ(renderPixelRatio(1), 1);
  EXPECT_EQ(renderPixelRatio(2), 2);
  EXPECT_EQ(renderPixelRatio(4), 3);
  EXPECT_EQ(renderPixelRatio(0), 1);
  EXPECT_EQ(renderPixelRatio(-2), 1);
}

TEST(PipDocumentTest, TakesTheFifthSelfClosingPathIntoTheTensViewBox) {
  const std::string drawing =
      "<svg><path d=\"M1 1\"/><path d=\"M2 2\"/><path d=\"M3 3\"></path><path d=\"M4 4\"/>"
      "<g><path d=\"M5 5\"/><path d=\"M6 6\"/></g></svg>";
  // The path starting at 3, 3 has a separate closing tag and isn't counted, so the fifth is the
  // one at 6, 6 and not the one at 5, 5.
  EXPECT_EQ(pipDocument(drawing),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"48 18 84 84\"><path d=\"M6 6\"/></svg>");
  EXPECT_THROW(pipDocument("<svg><path d=\"M1 1\"/></svg>"), FormatError);
}

TEST(RankGlyphTest, KeepsUnstrokedPathsStartingInTheTopLeftCorner) {
  struct Case {
    std::string element;
    bool kept;
  };
  // Both limits are strict: 32.9, 57.9 is kept, while x = 33 or y = 58 alone is enough to drop a
  // path. The two translated cases fall on opposite sides only because the shift is added.
  const Case cases[] = {
      {"<path d=\"M10 20 L 1 1\" fill=\"red\"/>", true},
      {"<path d=\"M 32.9,57.9 Z\"/>", true},
      {"<path d=\"M33 20 Z\"/>", false},
      {"<path d=\"M10 58 Z\"/>", false},
      {"<path d=\"M10 20 Z\" stroke=\"#000\"/>", false},
      {"<path d=\"M-40 -5 Z\" transform=\"translate(50, 10)\"/>", true},
      {"<path d=\"M20 20 Z\" transform=\"translate(20 0)\"/>", false},
      {"<path d=\"L10 20 Z\"/>", false},  // no move-to start
      {"<path d=\"M10 20 Z\">", false},   // not self-closing
  };
  for (const Case& c : cases) {
    const auto document = rankGlyphDocument("<svg>" + c.element + "</svg>");
    EXPECT_EQ(document.has_value(), c.kept) << c.element;
    if (document) {
      // The element must come through unchanged, with its fill and transform.
      EXPECT_EQ(*document, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-1 -1 38.0 60.0\">" + c.element + "</svg>");
    }
  }
}

TEST(RankGlyphTest, AnUnreadableNumberFailsWithItsText) {
  // Both texts pass the scanner, which accepts any run of digits and points, and fail only on
  // conversion. The second one has a good start point, so its failure comes from the translation.
  for (const std::string element : {"<path d=\"M1.2.3 4\"/>", "<path d=\"M1 2\" transform=\"translate(-. 3)\"/>"}) {
    try {
      rankGlyphDocument("<svg>" + element + "</svg>");
      // Reached only when nothing was thrown.
      ADD_FAILURE() << element;
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(), "Invalid double");
      EXPECT_FALSE(error.source().empty());
    }
  }
}

TEST(TrimTest, CutsToTheInkedColumnsAndKeepsABlankImageWhole) {
  scene::Image image = scene::Image::create(10, 4);
  // Nothing has been drawn yet, so no column holds ink.
  EXPECT_EQ(trimToInk(image).source, (scene::Rect{0, 0, 10, 4}));
  cairo_t* cr = cairo_create(image.surface());
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  // Covers columns 3 to 5 in row 1 only, to show that the height is left uncut.
  cairo_rectangle(cr, 3, 1, 3, 1);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.02);  // faint: alpha 5, not ink
  // Without the alpha threshold these columns, 8 and 9, would stretch the result to a width of 7.
  cairo_rectangle(cr, 8, 0, 2, 4);
  cairo_fill(cr);
  cairo_destroy(cr);
  EXPECT_EQ(trimToInk(image).source, (scene::Rect{3, 0, 3, 4}));
}

TEST(AtlasFramesTest, OneSpritePerEntryAndMalformedListsFail) {
  const scene::Image image = scene::Image::create(100, 100);
  const SpriteMap sprites = atlasFrames(
      image, R"({"frames": [{"filename": "shadow", "frame": {"x": 1, "y": 2, "w": 10, "h": 40.5}},
                            {"filename": "11h", "frame": {"x": 20, "y": 0, "w": 30, "h": 20}}]})");
  ASSERT_EQ(sprites.size(), 2u);
  // The fractional height survives, because the numbers are read as doubles.
  EXPECT_EQ(sprites.at("shadow").source, (scene::Rect{1, 2, 10, 40.5}));
  // The sprites share the atlas surface and don't copy the pixels.
  EXPECT_EQ(sprites.at("11h").image.surface(), image.surface());
  // Each text breaks a different check, down to a width given as a string in an otherwise good
  // entry.
  for (const char* bad : {"", "[]", R"({"frames": 3})", R"({"frames": [{"filename": 1, "frame": {}}]})",
                          R"({"frames": [{"filename": "a", "frame": {"x": 1, "y": 2, "w": "3", "h": 4}}]})"}) {
    EXPECT_THROW(atlasFrames(image, bad), FormatError) << bad;
  }
}

TEST(FaceSetTest, EnglishSetHasEveryFaceTheBackAndThePipsAtTheCappedRatio) {
  SvgTexts texts;
  // Asks for ratio 4 so that the sizes below prove the cap of 3.
  const FaceSet set = buildFaceSet(kAssets, "en", 4, texts);
  EXPECT_EQ(set.language, "en");
  EXPECT_EQ(set.pixelRatio, 3);
  for (Card card : kDeck) {
    const scene::Sprite* face = set.find(cardCode(card));
    ASSERT_NE(face, nullptr) << cardCode(card);
    EXPECT_EQ(face->image.width(), 303);  // ceil(100.8 × 3)
    EXPECT_EQ(face->image.height(), 465); // ceil(154.8 × 3)
    // Glyphs are cut only for the Russian set.
    EXPECT_EQ(set.find("idx_" + cardCode(card)), nullptr);
  }
  ASSERT_NE(set.find("back"), nullptr);
  // 108 × 3, with nothing to round.
  EXPECT_EQ(set.find("back")->image.width(), 324);
  // Shows that the caller's map is filled, under the file name with its folder.
  EXPECT_TRUE(texts.contains("cards_en/11h.svg"));
  // The pips are the suit symbols: red hearts and diamonds, dark spades and clubs, inked at the centre.
  for (auto [suit, red] : {std::pair{'h', true}, {'d', true}, {'s', false}, {'c', false}}) {
    const scene::Sprite* pip = set.find(std::string("pip_") + suit);
    ASSERT_NE(pip, nullptr) << suit;
    // 24 × 3 = 72, which puts the centre at pixel 36.
    ASSERT_EQ(pip->image.width(), 72);
    const scene::Colour centre = pip->image.pixel(36, 36);
    EXPECT_GT(centre.opacity, 0.9) << suit;
    EXPECT_EQ(centre.red > 0.5, red) << suit;
  }
}

TEST(FaceSetTest, RussianSetCutsARankGlyphForEveryCard) {
  SvgTexts texts;
  const FaceSet set = buildFaceSet(kAssets, "ru_RU", 1, texts);
  EXPECT_EQ(set.language, "ru");
  for (Card card : kDeck) {
    const scene::Sprite* glyph = set.find("idx_" + cardCode(card));
    ASSERT_NE(glyph, nullptr) << cardCode(card);
    // The trim leaves the height alone, so it is the full 36 at ratio 1.
    EXPECT_EQ(glyph->source.height, 36);
    // The untrimmed image is ceil(22.8) = 23 wide, so a smaller width means at least one column
    // was cut.
    EXPECT_LT(glyph->source.width, 23);  // trimmed to its ink
    EXPECT_GT(glyph->source.width, 2);
  }
}

TEST(FaceSetTest, AMissingDrawingFailsTheWholeLoad) {
  SvgTexts texts;
  // The error comes from the first file read, before any rendering starts.
  EXPECT_THROW(buildFaceSet(kAssets / "no-such-folder", "en", 1, texts), std::runtime_error);
}

// The loop the loads finish on: it runs what the loaders post until `done` holds.
struct UiLoop {
  ManualLoop loop;
  // ASSERT_TRUE returns from the function it stands in, so this one has to return void, and a
  // timeout doesn't by itself stop the calling test. `done` is tested first, so a condition that
  // already holds never waits.
  template <typename Done>
  void runUntil(Done done) {
    // The limit only keeps a hung loader from hanging the test; no test depends on it.
    while (!done()) ASSERT_TRUE(loop.waitForThreadPosts(std::chrono::minutes(1))) << "the loader posted nothing";
  }
};

TEST(CardArtTest, ConcurrentRequestsShareOneLoadAndTheResultIsKept) {
  // Declared before the CardArt and so destroyed after it: the workers are joined while the loop
  // they post to still exists.
  UiLoop ui;
  CardArt art(kAssets, 1, ui.loop.poster());
  std::shared_ptr<const FaceSet> first;
  std::shared_ptr<const FaceSet> second;
  // A coroutine lambda with parameters and no captures: captures would live in the lambda object,
  // not in the coroutine's frame. The referenced variables must outlive the task.
  auto take = [](CardArt& from, std::string language, std::shared_ptr<const FaceSet>& into) -> Task<void> {
    into = co_await from.loadFaceSet(std::move(language));
  };
  Task<void> a = take(art, "en", first);
  // Asked for before the loop has run, so the first load is still pending; "en_GB" maps to the
  // same key.
  Task<void> b = take(art, "en_GB", second);
  ui.runUntil([&] { return first && second; });
  // Compares the pointers: both callers got the same object, not two equal sets.
  EXPECT_EQ(first, second);
  std::shared_ptr<const FaceSet> third;
  Task<void> c = take(art, "en", third);
  // The loop isn't run in between, so the value can only have come without waiting.
  EXPECT_EQ(third, first);  // from the cache, at once

  std::shared_ptr<const Atlas> atlas;
  auto takeAtlas = [](CardArt& from, std::shared_ptr<const Atlas>& into) -> Task<void> { into = co_await from.loadAtlas(); };
  Task<void> d = takeAtlas(art, atlas);
  ui.runUntil([&] { return atlas != nullptr; });
  ASSERT_NE(atlas->find("shadow"), nullptr);
  for (const char* court : {"11h", "12c", "13s"}) EXPECT_NE(atlas->find(court), nullptr) << court;
}

TEST(CardArtTest, AFailedLoadIsForgottenAndTriedAgain) {
  const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "card_art_retry";
  // Clears what an interrupted run may have left behind; with the files in place the first attempt
  // would succeed.
  std::filesystem::remove_all(root);
  // The folders exist but hold no files, so the first load fails.
  std::filesystem::create_directories(root / "images");
  UiLoop ui;
  CardArt art(root, 1, ui.loop.poster());
  bool failed = false;
  std::shared_ptr<const Atlas> atlas;
  auto attempt = [](CardArt& from, bool& failed, std::shared_ptr<const Atlas>& into) -> Task<void> {
    try {
      into = co_await from.loadAtlas();
    } catch (const std::runtime_error&) {
      failed = true;
    }
  };
  Task<void> first = attempt(art, failed, atlas);
  ui.runUntil([&] { return failed; });
  // The files arrive: the next request loads them instead of repeating the failure.
  std::filesystem::copy_file(kAssets / "deck.json", root / "deck.json");
  std::filesystem::copy_file(kAssets / "images" / "deck.png", root / "images" / "deck.png");
  // Reset so that the next wait and check concern the second attempt alone.
  failed = false;
  Task<void> second = attempt(art, failed, atlas);
  // Waits for either outcome, so a second failure shows up at once and not as a timeout.
  ui.runUntil([&] { return failed || atlas != nullptr; });
  EXPECT_FALSE(failed);
  ASSERT_NE(atlas, nullptr);
  EXPECT_NE(atlas->find("shadow"), nullptr);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tamrik::cards
