// Card pictures: the 24 faces and the back rendered from SVG drawings, the suit pips cut from the tens,
// the rank glyphs cut from the Russian drawings, and the bitmap atlas with the court pictures and the
// "shadow" strip. Everything is loaded once, decoded off the UI thread, and cached for the program's
// life. The composed card component is in card_face.h.
//
// Files are read under one assets folder: faces as faceFileName() says, the atlas image at
// "images/deck.png" and its frame list at "deck.json".
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/task.h"
#include "core/card_types.h"
#include "ui/scene/scene.h"

namespace tamrik::cards {

// Rank number + suit letter: "6c", "10h", "11s" (Jack), "12d" (Queen), "13h" (King), "14c" (ace).
std::string cardCode(Card card);
inline constexpr std::string_view kBackCode = "back";

// The drawing of `code` ("back" or a card code) for `language` (any locale name; canonicalised first):
// "cards_en/" + code + ".svg" for a rank number of 11 to 14 unless the language is Russian, else
// code + ".svg".
std::string faceFileName(std::string_view code, std::string_view language);

// Logical render sizes: made for the largest table scale 1.2.
inline constexpr scene::Vec2 kFaceRenderSize{100.8, 154.8};
inline constexpr scene::Vec2 kBackRenderSize{108, 162};
inline constexpr scene::Vec2 kPipRenderSize{24, 24};
inline constexpr scene::Vec2 kGlyphRenderSize{22.8, 36};
// Images are made at the screen's pixel ratio, but never finer than this.
inline constexpr double kMaxPixelRatio = 3;
// min(ratio, 3); 1 for a ratio that is not positive.
double renderPixelRatio(double screenRatio);

using SpriteMap = std::map<std::string, scene::Sprite, std::less<>>;

// The atlas: court pictures under their card codes ("11h", "13s"), "shadow", and whatever else the
// frame list names.
struct Atlas {
  SpriteMap sprites;
  const scene::Sprite* find(std::string_view name) const;
};

// One language's pictures: the 24 faces under their codes, "back", "pip_" + suit letter, and (Russian
// only) "idx_" + card code.
struct FaceSet {
  std::string language;  // canonical code, "en" or "ru"
  double pixelRatio = 1;
  SpriteMap sprites;
  const scene::Sprite* find(std::string_view name) const;
};

// --- Pure steps (any thread) ---

// Renders an SVG text into an image of ceil(w·r) × ceil(h·r) pixels: the drawing scaled uniformly to
// fit w × h (logical) and centred. Fails with std::runtime_error (librsvg's message) on a bad drawing.
scene::Image renderSvg(std::string_view svg, scene::Vec2 size, double pixelRatio);

// The pip of a ten's drawing: the fifth "<path .../>" element alone in an SVG document with the view
// box "48 18 84 84". Fails with FormatError "no pip in the drawing" when there are fewer than five.
std::string pipDocument(std::string_view tenSvg);

// The rank glyph of a drawing: every "<path .../>" element without "stroke" whose start point (plus
// its first translate) lies at x < 33, y < 58, in an SVG document with the view box -1 -1 38 60.
// Absent when no element qualifies. Fails with FormatError "Invalid double" (source: the text) when a
// number of a start point or a translation cannot be read.
std::optional<std::string> rankGlyphDocument(std::string_view faceSvg);

// The image cut to the columns that hold a pixel with alpha above 8 (full height); the whole image
// when no column does.
scene::Sprite trimToInk(scene::Image image);

// The sprites of a frame list ({"frames": [{"filename", "frame": {"x", "y", "w", "h"}}]}) cut from
// `image`. Fails with FormatError on a malformed list.
SpriteMap atlasFrames(const scene::Image& image, std::string_view frameList);

// SVG texts by file name, shared between loads.
using SvgTexts = std::map<std::string, std::shared_ptr<const std::string>, std::less<>>;

// Builds a face set on the calling thread, rendering the faces, the back and the pips concurrently on
// worker threads. Texts found in `texts` are not read again; those read are added to it. Fails with
// the first error (a missing or unreadable file: std::runtime_error naming the file).
FaceSet buildFaceSet(const std::filesystem::path& assetsRoot, std::string_view language,
                     double pixelRatio, SvgTexts& texts);
Atlas buildAtlas(const std::filesystem::path& assetsRoot);

// --- Loading in the background, cached ---

// The program's card pictures. Loads run on a background thread and finish on the UI thread, through
// `post`; a load that is running is shared by every caller asking for the same thing; a result is kept
// for the loader's life; a failed load is forgotten, so the next request tries again. UI thread only.
// A load still running when the poster's loop goes never finishes.
class CardArt {
 public:
  // `screenRatio` is capped by renderPixelRatio. `post` reaches the UI thread's loop.
  CardArt(std::filesystem::path assetsRoot, double screenRatio, LoopPoster post);
  CardArt(const CardArt&) = delete;
  CardArt& operator=(const CardArt&) = delete;
  // Waits for running background work to end; loads still awaited fail (their promises go unanswered).
  ~CardArt();

  double pixelRatio() const { return pixelRatio_; }
  Task<std::shared_ptr<const Atlas>> loadAtlas();
  // Cached per canonical language code ("en", "ru").
  Task<std::shared_ptr<const FaceSet>> loadFaceSet(std::string language);

 private:
  struct State;
  std::filesystem::path root_;
  double pixelRatio_;
  LoopPoster post_;
  std::shared_ptr<State> state_;
};

}  // namespace tamrik::cards
