/*
 * Turns SVG drawings and one PNG into the sprites that cards are composed from, and caches them.
 * The pure steps cut pieces out of SVG text by plain string search, render them with librsvg onto
 * Cairo images and trim or slice the result; buildFaceSet and buildAtlas chain these steps on the
 * calling thread. CardArt runs those two on background threads and posts each outcome to the UI
 * loop, where the shared State is changed. A request returns the cached result, or joins the
 * running load, or starts one, then awaits its future and reads the cache.
 */
#include "ui/cards/card_faces.h"

#include <glib.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/promise.h"
#include "i18n/catalog.h"

namespace tamrik::cards {

namespace {

// Stops inside the open viewBox attribute, so wrapSvg has to add the box and the closing quote.
constexpr std::string_view kSvgOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";

// These numbers become file names and sprite keys, so they must agree with the rank list in
// buildFaceSet and the 11 to 14 test in faceFileName.
int rankNumber(Rank rank) {
  switch (rank) {
    case Rank::six: return 6;
    case Rank::ten: return 10;
    case Rank::jack: return 11;
    case Rank::queen: return 12;
    case Rank::king: return 13;
    case Rank::ace: return 14;
  }
  return 0;
}

char suitLetter(Suit suit) {
  switch (suit) {
    case Suit::diamonds: return 'd';
    case Suit::hearts: return 'h';
    case Suit::spades: return 's';
    case Suit::clubs: return 'c';
  }
  return '?';
}

// Every "<path .../>" element in document order: an element counts when the first '>' after "<path"
// closes it as "/>".
std::vector<std::string_view> pathElements(std::string_view svg) {
  // The views point into `svg`, so the caller's text must outlive them.
  std::vector<std::string_view> elements;
  for (std::size_t start = svg.find("<path"); start != std::string_view::npos; start = svg.find("<path", start + 1)) {
    const std::size_t close = svg.find('>', start);
    // With no '>' left, no later element can be closed either.
    if (close == std::string_view::npos) break;
    if (svg[close - 1] == '/') elements.push_back(svg.substr(start, close + 1 - start));
  }
  return elements;
}

// Deliberately loose: a run such as "1.2.3" passes here and is rejected later by parseDouble.
bool isNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// A number at `at`: an optional minus sign, then digits and points. Advances `at` past it; absent when
// there is none.
std::optional<std::string_view> numberAt(std::string_view text, std::size_t& at) {
  std::size_t end = at;
  if (end < text.size() && text[end] == '-') ++end;
  const std::size_t digits = end;
  while (end < text.size() && isNumberCharacter(text[end])) ++end;
  // A lone minus sign is no number, and `at` then stays where it was.
  if (end == digits) return std::nullopt;
  std::string_view number = text.substr(at, end - at);
  at = end;
  return number;
}

double parseDouble(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "1.2.3" stops after "1.2" and fails. from_chars ignores the
  // locale, so the point is the decimal mark under every language setting.
  if (error != std::errc() || end != text.data() + text.size()) throw FormatError("Invalid double", std::string(text));
  return value;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first ` d="M x y` (x and y separated by a space or a comma) of an element.
std::optional<std::pair<std::string_view, std::string_view>> moveToStart(std::string_view element) {
  // The leading space in the pattern keeps an attribute that merely ends in d, such as id="M1",
  // from matching.
  for (std::size_t at = element.find(" d=\"M"); at != std::string_view::npos; at = element.find(" d=\"M", at + 1)) {
    std::size_t cursor = at + 5;
    while (cursor < element.size() && isSpace(element[cursor])) ++cursor;
    const auto x = numberAt(element, cursor);
    // Exactly one separator is stepped over, so "M10,20" gives 10 and 20, while in "M10, 20" a
    // space stands where y should begin and the search moves on.
    if (!x || cursor >= element.size() || (element[cursor] != ' ' && element[cursor] != ',')) continue;
    ++cursor;
    const auto y = numberAt(element, cursor);
    if (y) return std::pair{*x, *y};
  }
  return std::nullopt;
}

// The first translate(x, y) of an element, the numbers separated by spaces or commas.
std::optional<std::pair<std::string_view, std::string_view>> firstTranslate(std::string_view element) {
  for (std::size_t at = element.find("translate("); at != std::string_view::npos; at = element.find("translate(", at + 1)) {
    std::size_t cursor = at + 10;
    while (cursor < element.size() && isSpace(element[cursor])) ++cursor;
    const auto x = numberAt(element, cursor);
    if (!x) continue;
    const std::size_t separator = cursor;
    while (cursor < element.size() && (isSpace(element[cursor]) || element[cursor] == ',')) ++cursor;
    // At least one separator is required, so the one-number form translate(5) is passed over.
    if (cursor == separator) continue;
    const auto y = numberAt(element, cursor);
    while (cursor < element.size() && isSpace(element[cursor])) ++cursor;
    if (y && cursor < element.size() && element[cursor] == ')') return std::pair{*x, *y};
  }
  return std::nullopt;
}

// The content goes in unchanged. Whatever a path took from its surroundings in the source drawing,
// such as a group's transform or fill, does not come along.
std::string wrapSvg(std::string_view viewBox, std::string_view content) {
  std::string document(kSvgOpen);
  document += viewBox;
  document += "\">";
  document += content;
  document += "</svg>";
  return document;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // An empty file yields an empty string rather than an error.
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return text.str();
}

// The pointer leads into the map itself and holds only while that entry exists.
const scene::Sprite* findIn(const SpriteMap& sprites, std::string_view name) {
  const auto found = sprites.find(name);
  return found == sprites.end() ? nullptr : &found->second;
}

// Runs `jobs` on a few threads; rethrows the first failure after all have ended.
void runConcurrently(std::vector<std::function<void()>>& jobs) {
  // Guards `next` and `failure`; the jobs themselves run outside the lock.
  std::mutex mutex;
  std::size_t next = 0;
  std::exception_ptr failure;
  auto worker = [&] {
    for (;;) {
      std::function<void()>* job = nullptr;
      {
        std::lock_guard lock(mutex);
        // After a failure no further job is handed out, but those already running finish.
        if (next == jobs.size() || failure) return;
        job = &jobs[next++];
      }
      try {
        (*job)();
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound. With 8
  // cores the limit is 4: three pool threads plus the calling thread, which works too.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(worker);
  worker();
  // The workers use this function's locals by reference, so all must have ended before it returns
  // or throws. The joins also make reading `failure` without the lock correct.
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string cardCode(Card card) { return std::to_string(rankNumber(card.rank())) + suitLetter(card.suit()); }

std::string faceFileName(std::string_view code, std::string_view language) {
  int rank = 0;
  // Parsing stops at the suit letter, so "12d" gives 12. "back" has no digits and leaves 0, which
  // keeps it out of the "cards_en/" folder.
  std::from_chars(code.data(), code.data() + code.size(), rank);
  const bool russian = i18n::canonicalLanguage(language) == "ru";
  std::string name = !russian && rank >= 11 && rank <= 14 ? "cards_en/" : "";
  name += code;
  name += ".svg";
  return name;
}

double renderPixelRatio(double screenRatio) {
  // Written as a negation so that NaN also gives 1.
  if (!(screenRatio > 0)) return 1;
  return std::min(screenRatio, kMaxPixelRatio);
}

const scene::Sprite* Atlas::find(std::string_view name) const { return findIn(sprites, name); }
const scene::Sprite* FaceSet::find(std::string_view name) const { return findIn(sprites, name); }

scene::Image renderSvg(std::string_view svg, scene::Vec2 size, double pixelRatio) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    // The message is copied before the error that owns it is freed.
    std::string message = error ? error->message : "unreadable drawing";
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
  double width = 0;
  double height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    // No absolute width and height: the view box gives the drawing's size.
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
    // Without a view box the target size stands in, which makes the fit below 1.
    width = hasViewBox ? viewBox.width : size.x;
    height = hasViewBox ? viewBox.height : size.y;
  }
  // Checked before the divisions below; the negated form also catches NaN.
  if (!(width > 0) || !(height > 0)) {
    g_object_unref(handle);
    throw std::runtime_error("the drawing has no size");
  }
  // The smaller ratio keeps the whole drawing inside the target. A rank glyph's 38 × 60 view box
  // in 22.8 × 36 gives 0.6 both ways, so it fills the area exactly.
  const double fit = std::min(size.x / width, size.y / height);
  // Rounded up so that no fraction of a pixel is cut off: a face at ratio 2 needs 201.6 × 309.6
  // and gets 202 × 310.
  scene::Image image = scene::Image::create(static_cast<int>(std::ceil(size.x * pixelRatio)),
                                            static_cast<int>(std::ceil(size.y * pixelRatio)));
  cairo_t* cr = cairo_create(image.surface());
  // Cairo applies the transform set last to the drawing first: fit, then the centring shift in
  // logical units, then the pixel ratio. Reordering these calls would scale the shift wrongly.
  cairo_scale(cr, pixelRatio, pixelRatio);
  cairo_translate(cr, (size.x - width * fit) / 2, (size.y - height * fit) / 2);
  cairo_scale(cr, fit, fit);
  // The drawing's own size, because the context already carries the scaling.
  const RsvgRectangle viewport{0, 0, width, height};
  const gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    std::string message = error ? error->message : "the drawing could not be rendered";
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
  cairo_surface_flush(image.surface());
  return image;
}

std::string pipDocument(std::string_view tenSvg) {
  const std::vector<std::string_view> paths = pathElements(tenSvg);
  if (paths.size() < 5) throw FormatError("no pip in the drawing");
  // The box covers x 48 to 132 and y 18 to 102 of the ten's drawing. The cut depends on the fifth
  // path lying there, so a drawing with its paths reordered would yield another shape.
  return wrapSvg("48 18 84 84", paths[4]);
}

std::optional<std::string> rankGlyphDocument(std::string_view faceSvg) {
  std::string kept;
  for (std::string_view element : pathElements(faceSvg)) {
    // The word anywhere in the element rules it out, including in a name such as stroke-width.
    if (element.find("stroke") != std::string_view::npos) continue;
    const auto start = moveToStart(element);
    if (!start) continue;
    double x = parseDouble(start->first);
    double y = parseDouble(start->second);
    if (const auto shift = firstTranslate(element)) {
      x += parseDouble(shift->first);
      y += parseDouble(shift->second);
    }
    // Only the start point is tested, and the path is then kept whole. For example, "M40 20" with
    // translate(-10, 5) starts at 30, 25 and is kept; without the shift, x = 40 would drop it.
    if (x < 33 && y < 58) kept += element;
  }
  if (kept.empty()) return std::nullopt;
  return wrapSvg("-1 -1 38.0 60.0", kept);
}

scene::Sprite trimToInk(scene::Image image) {
  scene::Sprite whole = scene::Sprite::of(image);
  const int width = image.width();
  const int height = image.height();
  if (width == 0 || height == 0) return whole;
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(image.surface());
  const unsigned char* data = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
  auto inked = [&](int x) {
    for (int y = 0; y < height; ++y) {
      // A pixel is a 32-bit value in native byte order with alpha in the top byte. Copying it into
      // an integer makes the shift below independent of byte order.
      std::uint32_t argb;
      std::copy_n(data + y * stride + 4 * x, 4, reinterpret_cast<unsigned char*>(&argb));
      if ((argb >> 24) > 8) return true;
    }
    return false;
  };
  int first = 0;
  while (first < width && !inked(first)) ++first;
  // Must come before the scan from the right, which has no bound of its own and relies on an inked
  // column to stop.
  if (first == width) return whole;
  int last = width - 1;
  while (!inked(last)) --last;
  // `last` is inclusive, hence the + 1: ink in columns 5 to 40 gives x = 5 and width 36.
  return {std::move(image), {static_cast<double>(first), 0, static_cast<double>(last + 1 - first),
                             static_cast<double>(height)}};
}

SpriteMap atlasFrames(const scene::Image& image, std::string_view frameList) {
  const Json list = parseJson(frameList, /*allowExceptions=*/false);
  if (list.is_discarded() || !list.is_object() || !list.contains("frames") || !list["frames"].is_array()) {
    throw FormatError("frames is not a list", std::string(frameList.substr(0, 200)));
  }
  SpriteMap sprites;
  for (const Json& entry : list["frames"]) {
    // Each test guards the next: a member is looked up only after contains has found it.
    if (!entry.is_object() || !entry.contains("filename") || !entry["filename"].is_string() ||
        !entry.contains("frame") || !entry["frame"].is_object()) {
      throw FormatError("frame entry is malformed", entry.dump());
    }
    const Json& frame = entry["frame"];
    std::array<double, 4> box{};
    const std::array<const char*, 4> keys{"x", "y", "w", "h"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!frame.contains(keys[i]) || !frame[keys[i]].is_number()) {
        throw FormatError(std::string("frame ") + keys[i] + " is not a number", entry.dump());
      }
      box[i] = frame[keys[i]].get<double>();
    }
    // When a file name occurs twice, the later entry wins.
    sprites[entry["filename"].get<std::string>()] = {image, {box[0], box[1], box[2], box[3]}};
  }
  return sprites;
}

FaceSet buildFaceSet(const std::filesystem::path& assetsRoot, std::string_view language, double pixelRatio,
                     SvgTexts& texts) {
  FaceSet set;
  // Any language other than Russian gets the English set.
  set.language = i18n::canonicalLanguage(language) == "ru" ? "ru" : "en";
  set.pixelRatio = renderPixelRatio(pixelRatio);
  const bool russian = set.language == "ru";

  // 1. The codes: the suits h, d, c, s with the ranks 6 to ace, then the back.
  std::vector<std::string> codes;
  for (char suit : {'h', 'd', 'c', 's'}) {
    for (int rank : {6, 10, 11, 12, 13, 14}) codes.push_back(std::to_string(rank) + suit);
  }
  codes.emplace_back(kBackCode);

  auto text = [&](const std::string& file) -> std::shared_ptr<const std::string> {
    // The cache is keyed by file name, so drawings common to both languages are shared, while the
    // court cards and aces have separate entries.
    if (auto found = texts.find(file); found != texts.end()) return found->second;
    auto read = std::make_shared<const std::string>(readFile(assetsRoot / file));
    texts.emplace(file, read);
    return read;
  };

  // Read every text first (on this thread), then render concurrently into slots of their own.
  struct Render {
    std::string name;
    // Null for pips and glyphs, whose text is in `document`; the render job chooses between the
    // two by this.
    std::shared_ptr<const std::string> svg;
    std::string document;  // when the drawing is made here rather than read
    scene::Vec2 size;
    bool trim = false;
    scene::Sprite result;
  };
  std::vector<Render> renders;
  for (const std::string& code : codes) {
    const scene::Vec2 size = code == kBackCode ? kBackRenderSize : kFaceRenderSize;
    renders.push_back({code, text(faceFileName(code, set.language)), {}, size, false, {}});
  }
  // 3. Pips from the tens.
  for (char suit : {'s', 'c', 'd', 'h'}) {
    const std::string ten = std::string("10") + suit;
    // The tens were read in the loop above, so this takes their text from the cache.
    renders.push_back({std::string("pip_") + suit, nullptr, pipDocument(*text(faceFileName(ten, set.language))),
                       kPipRenderSize, false, {}});
  }
  // 4. Rank glyphs of the Russian drawings.
  if (russian) {
    for (const std::string& code : codes) {
      if (code == kBackCode) continue;
      // A drawing without a qualifying path simply gets no "idx_" sprite.
      if (auto glyph = rankGlyphDocument(*text(faceFileName(code, set.language)))) {
        renders.push_back({"idx_" + code, nullptr, std::move(*glyph), kGlyphRenderSize, true, {}});
      }
    }
  }

  // 2. Render all at once.
  std::vector<std::function<void()>> jobs;
  // The jobs keep references to elements of `renders`, so nothing may be added to it from here on.
  // Each job writes only its own `result`, which is why no lock is needed.
  for (Render& render : renders) {
    jobs.emplace_back([&render, ratio = set.pixelRatio] {
      const std::string_view svg = render.svg ? std::string_view(*render.svg) : std::string_view(render.document);
      scene::Image image = renderSvg(svg, render.size, ratio);
      render.result = render.trim ? trimToInk(std::move(image)) : scene::Sprite::of(std::move(image));
    });
  }
  runConcurrently(jobs);
  for (Render& render : renders) set.sprites[render.name] = std::move(render.result);
  return set;
}

Atlas buildAtlas(const std::filesystem::path& assetsRoot) {
  const std::filesystem::path imagePath = assetsRoot / "images" / "deck.png";
  scene::Image image = scene::Image::fromPng(imagePath.string());
  if (!image) throw std::runtime_error("cannot read " + imagePath.string());
  return Atlas{atlasFrames(image, readFile(assetsRoot / "deck.json"))};
}

// --- CardArt ---

struct CardArt::State {
  std::shared_ptr<const Atlas> atlas;
  // Present only while a load runs; callers arriving meanwhile take their future from it.
  std::optional<Promise<void>> atlasLoad;
  std::map<std::string, std::shared_ptr<const FaceSet>, std::less<>> faceSets;
  std::map<std::string, Promise<void>, std::less<>> faceLoads;
  // Changed on the UI thread only: each load works on a copy that is merged back when it ends.
  SvgTexts texts;
  // Finished threads stay here, still joinable, until the destructor joins them.
  std::vector<std::thread> workers;
};

CardArt::CardArt(std::filesystem::path assetsRoot, double screenRatio, LoopPoster post)
    : root_(std::move(assetsRoot)),
      pixelRatio_(renderPixelRatio(screenRatio)),
      post_(std::move(post)),
      state_(std::make_shared<State>()) {}

CardArt::~CardArt() {
  // Joining is required, since destroying a joinable std::thread ends the program. It can take as
  // long as the loads still running.
  std::vector<std::thread> workers = std::move(state_->workers);
  for (std::thread& worker : workers) worker.join();
}

Task<std::shared_ptr<const Atlas>> CardArt::loadAtlas() {
  if (state_->atlas) co_return state_->atlas;
  if (!state_->atlasLoad) {
    state_->atlasLoad.emplace();
    // The worker gets copies and a weak pointer, never `this`, so a result that arrives after the
    // loader has gone is dropped.
    std::weak_ptr<State> weak = state_;
    state_->workers.emplace_back([weak, root = root_, post = post_] {
      std::shared_ptr<const Atlas> atlas;
      std::exception_ptr failure;
      try {
        atlas = std::make_shared<const Atlas>(buildAtlas(root));
      } catch (...) {
        failure = std::current_exception();
      }
      post.post([weak, atlas, failure] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->atlasLoad) return;
        // A failed load is forgotten, so the next request tries again.
        Promise<void> done = std::move(*state->atlasLoad);
        // Cleared before the promise is answered, so that a caller resumed by the answer and
        // asking again finds no stale load.
        state->atlasLoad.reset();
        if (failure) {
          done.fail(failure);
        } else {
          // Stored before completing, because the waiting callers read the cache once they resume.
          state->atlas = atlas;
          done.complete();
        }
      });
    });
  }
  // Taken before the wait, as the posted callback clears `atlasLoad`.
  const Future<void> loaded = state_->atlasLoad->future();
  co_await loaded;
  co_return state_->atlas;
}

Task<std::shared_ptr<const FaceSet>> CardArt::loadFaceSet(std::string language) {
  const std::string key = i18n::canonicalLanguage(language) == "ru" ? "ru" : "en";
  if (auto found = state_->faceSets.find(key); found != state_->faceSets.end()) co_return found->second;
  auto running = state_->faceLoads.find(key);
  if (running == state_->faceLoads.end()) {
    running = state_->faceLoads.emplace(key, Promise<void>()).first;
    std::weak_ptr<State> weak = state_;
    // The worker's own copy of the texts can be read and extended without a lock, and copying
    // shares the strings. Once one language has loaded, the other need not reread the four sixes,
    // the four tens and the back.
    state_->workers.emplace_back([weak, key, texts = state_->texts, root = root_, ratio = pixelRatio_,
                                  post = post_]() mutable {
      std::shared_ptr<const FaceSet> set;
      std::exception_ptr failure;
      try {
        set = std::make_shared<const FaceSet>(buildFaceSet(root, key, ratio, texts));
      } catch (...) {
        failure = std::current_exception();
      }
      post.post([weak, key, set, failure, texts = std::move(texts)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        const auto load = state->faceLoads.find(key);
        if (load == state->faceLoads.end()) return;
        Promise<void> done = std::move(load->second);
        state->faceLoads.erase(load);
        // Merged even after a failure, so a retry does not reread the files that were read. insert
        // keeps entries already present.
        state->texts.insert(texts.begin(), texts.end());
        if (failure) {
          done.fail(failure);
        } else {
          state->faceSets[key] = set;
          done.complete();
        }
      });
    });
  }
  // `running` must not be used after the wait, since the callback erases the entry it points to.
  const Future<void> loaded = running->second.future();
  co_await loaded;
  co_return state_->faceSets.at(key);
}

}  // namespace tamrik::cards
