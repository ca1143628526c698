// The table's 2D scene: a retained tree of components drawn with Cairo.
//
// A Scene owns a root Component; components own their children. Each component has a position in its
// parent's coordinates, a size, an anchor (the point of its own box that sits at the position), a
// scale (negative values mirror), a priority (drawing order among siblings), an opacity, a visibility
// flag and a paint hook. Effects move, scale or fade a component over a duration along a cubic curve
// and call a completion once. Time moves only through Scene::advance, so tests drive it by hand and
// SceneView (scene_view.h) drives it from the widget's frame clock while something moves.
//
// Everything here is used on the UI thread, except Image, which may be created on another thread and
// handed over by value.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/scene/colour.h"

namespace tamrik::scene {

class Scene;

struct Vec2 {
  double x = 0;
  double y = 0;

  friend constexpr bool operator==(Vec2, Vec2) = default;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
  // Edges included on the left and top, excluded on the right and bottom.
  constexpr bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

// A point of a component's own box as fractions of its size: (0, 0) top left, (1, 1) bottom right.
struct Anchor {
  double x = 0;
  double y = 0;
  friend constexpr bool operator==(Anchor, Anchor) = default;
};
inline constexpr Anchor kTopLeft{0, 0};
inline constexpr Anchor kTopCenter{0.5, 0};
inline constexpr Anchor kCenter{0.5, 0.5};
inline constexpr Anchor kBottomRight{1, 1};

// A timing curve: the cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2), as
// in CSS. x1 and x2 must lie in 0..1; y1 and y2 may leave it (a curve that overshoots).
struct Curve {
  double x1 = 0;
  double y1 = 0;
  double x2 = 1;
  double y2 = 1;

  // The eased progress at time fraction `t` (clamped to 0..1); exactly 0 at 0 and 1 at 1.
  double at(double t) const;

  static constexpr Curve linear() { return {0, 0, 1, 1}; }
  static constexpr Curve ease() { return {0.25, 0.1, 0.25, 1.0}; }
  static constexpr Curve easeIn() { return {0.42, 0, 1, 1}; }
  static constexpr Curve easeOut() { return {0, 0, 0.58, 1}; }
  static constexpr Curve easeInOut() { return {0.42, 0, 0.58, 1}; }
  static constexpr Curve fastOutSlowIn() { return {0.4, 0, 0.2, 1}; }
  // The card moves of the table.
  static constexpr Curve easeOutCubic() { return {0.215, 0.61, 0.355, 1.0}; }
  // The pop of a card shown in the centre row: overshoots slightly before settling.
  static constexpr Curve easeOutBack() { return {0.175, 0.885, 0.32, 1.275}; }
};

// A Cairo surface held by reference count. Copies share the pixels; safe to create on one thread and
// hand to another by value (the count is atomic). An empty Image holds no surface.
class Image {
 public:
  Image() = default;
  // Takes over one reference to `surface` (which may be null).
  explicit Image(cairo_surface_t* surface) noexcept : surface_(surface) {}
  Image(const Image& other) noexcept;
  Image(Image&& other) noexcept;
  Image& operator=(Image other) noexcept;
  ~Image();

  // A transparent ARGB32 image of `width` × `height` pixels.
  static Image create(int width, int height);
  // Decodes a PNG file; an empty Image when the file is missing or not a PNG.
  static Image fromPng(const std::string& path);

  explicit operator bool() const noexcept { return surface_ != nullptr; }
  cairo_surface_t* surface() const noexcept { return surface_; }
  // Size in pixels (0 for an empty image).
  int width() const;
  int height() const;
  // The straight (not premultiplied) colour of one pixel of an ARGB32 image. REQUIRES: inside.
  Colour pixel(int x, int y) const;
  bool writePng(const std::string& path) const;

 private:
  cairo_surface_t* surface_ = nullptr;
};

// A picture cut from an image: the whole image or one frame of an atlas, in pixels.
struct Sprite {
  Image image;
  Rect source;

  // The whole of `image`.
  static Sprite of(Image image);
};

// Why an effect's completion was called. Every effect's completion is called exactly once, unless its
// component is destroyed first (then the callback is destroyed uncalled).
enum class EffectEnd {
  finished,  // reached its target (also at once for a duration of 0, or by finishEffects)
  replaced,  // a new effect of the same kind (move, scale or fade) on the same component took over
  stopped,   // stopEffects left it where it was
};
using Completion = std::function<void(EffectEnd)>;

// Where a pointer is, for press, drag and release callbacks.
struct PointerEvent {
  Vec2 scenePosition;  // in the scene's (root's) coordinates
  Vec2 localPosition;  // in the coordinates of the component that receives the event
  Vec2 delta;          // drags only: the movement since the last press or drag, in scene coordinates
};

// One node of the scene. Non-copyable: a component has one parent and is owned by it.
class Component {
 public:
  using PaintHook = std::function<void(cairo_t* cr, const Component& self, double alpha)>;

  Component();
  explicit Component(Vec2 size);
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  // Destroys the children and the running effects (their completions are not called) and gives up the
  // pointer if this component holds it.
  virtual ~Component();

  // --- Tree ---
  // Adds `child` on top of the siblings of equal priority and returns it (still owned by this).
  Component* add(std::unique_ptr<Component> child);
  template <typename T, typename... Args>
  T* emplace(Args&&... args) {
    return static_cast<T*>(add(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  // Takes `child` out of this component and hands it to the caller; null when it is not a child.
  std::unique_ptr<Component> remove(Component* child);
  // Destroys every child.
  void clearChildren();
  Component* parent() const { return parent_; }
  // The children in drawing order: ascending priority, equal priorities in the order they were added.
  const std::vector<Component*>& children() const;
  // The scene this component is attached to, or null.
  Scene* scene() const;

  // --- Geometry, in the parent's coordinates ---
  Vec2 position() const { return position_; }
  void setPosition(Vec2 position);
  Vec2 size() const { return size_; }
  virtual void setSize(Vec2 size);
  Anchor anchor() const { return anchor_; }
  void setAnchor(Anchor anchor);
  Vec2 scale() const { return scale_; }
  void setScale(Vec2 scale);
  void setScale(double scale) { setScale(Vec2{scale, scale}); }
  // A point of this component's box in its parent's coordinates, and back. REQUIRES (toLocal): no
  // scale of 0.
  Vec2 toParent(Vec2 local) const;
  Vec2 toLocal(Vec2 inParent) const;
  // A point of this component's box in the scene's coordinates, and back.
  Vec2 toScene(Vec2 local) const;
  Vec2 fromScene(Vec2 scenePoint) const;

  // --- Drawing ---
  // Higher priorities are drawn later (on top) and are hit first.
  int priority() const { return priority_; }
  void setPriority(int priority);
  // 0..1. Multiplies down the tree: a child at 0.5 under a parent at 0.5 is drawn at 0.25. Each part is
  // drawn with its own share (no off-screen group), so overlapping children show through each other;
  // a cached component (below) is the exception: it is drawn as one group.
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  // An invisible component and its children are neither drawn nor hit; their effects still run.
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  // Paints this component's own content in its local box (0, 0)..size, before its children; `alpha`
  // is the opacity to draw with (the product down the tree). The default runs `paintHook` if set.
  virtual void paint(cairo_t* cr, double alpha) const;
  PaintHook paintHook;
  // Tells the scene that what this component paints changed (its own state, not its geometry).
  void markChanged();
  // Cached: the component and its children are drawn into an image of their own (at the device's
  // pixel ratio, with `margin` logical pixels around the box for parts that reach outside it), and
  // each frame only that image is drawn, as a group with the component's opacity. The image is made
  // again when something inside changes; moving, fading or re-ordering the component does not.
  void setCached(bool cached, double margin = 0);
  bool isCached() const { return cached_; }

  // --- Effects ---
  // Moves the position from where it is now to `target` over `seconds` along `curve`; then calls
  // `done`. A running effect of the same kind is ended first with EffectEnd::replaced. A duration of
  // 0 or less sets the target and calls `done(finished)` before returning.
  void moveTo(Vec2 target, double seconds, Curve curve = Curve::linear(), Completion done = {});
  void scaleTo(Vec2 target, double seconds, Curve curve = Curve::linear(), Completion done = {});
  void fadeTo(double opacity, double seconds, Curve curve = Curve::linear(), Completion done = {});
  bool hasEffects() const;
  // Jumps every running effect to its target (completions: finished).
  void finishEffects();
  // Ends every running effect where it is (completions: stopped).
  void stopEffects();

  // --- Pointer ---
  // A component takes part in hit testing only when `onPress` is set. The top-most visible one under
  // the point whose `onPress` returns true holds the pointer: drags and the release go to it, whatever
  // lies under the pointer later. Returning false lets the press go on to what lies below.
  std::function<bool(const PointerEvent&)> onPress;
  std::function<void(const PointerEvent&)> onDrag;
  std::function<void(const PointerEvent&)> onRelease;
  // The press ended without a release (the pointer was cancelled or the holder left the scene).
  std::function<void()> onCancel;
  // Whether a point of the local box counts as inside; by default the box (0, 0)..size.
  virtual bool contains(Vec2 local) const;

 private:
  friend class Scene;
  struct Effect;

  void startEffect(Effect effect);
  void endEffects(EffectEnd why);
  bool subtreeHasEffects() const;
  void collectEffects(std::vector<Component*>& out);
  void paintTree(cairo_t* cr, double alpha) const;
  void paintCached(cairo_t* cr, double alpha, double parentRatio) const;
  // Where this component sits in its parent changed (not what it paints).
  void placementChanged();
  // Where a cached component draws, in scene coordinates (its box and margin, padded for smoothing
  // and pixel snapping); none while it draws nothing.
  std::optional<Rect> drawnBounds() const;
  void collectHits(Vec2 inParent, std::vector<Component*>& out) const;

  Component* parent_ = nullptr;
  Scene* ownerScene_ = nullptr;  // set on the root only
  std::vector<std::unique_ptr<Component>> owned_;
  mutable std::vector<Component*> drawOrder_;
  mutable bool orderStale_ = false;
  std::uint64_t sequence_ = 0;  // order among siblings of equal priority
  std::uint64_t nextChildSequence_ = 0;
  Vec2 position_;
  Vec2 size_;
  Anchor anchor_ = kTopLeft;
  Vec2 scale_{1, 1};
  int priority_ = 0;
  double opacity_ = 1;
  bool visible_ = true;
  bool cached_ = false;
  double cacheMargin_ = 0;
  mutable Image cache_;
  mutable double cacheRatio_ = 0;
  mutable bool cacheStale_ = true;
  // For cached components right under the root: where the host was last told it draws, and whether
  // it is in the scene's list of changes since.
  std::optional<Rect> reportedBounds_;
  bool damageNoted_ = false;
  std::vector<Effect> effects_;
  // Lets the scene notice that the component holding the pointer was destroyed.
  std::shared_ptr<Component*> self_;
};

// A filled rectangle, optionally rounded and bordered.
class RectComponent : public Component {
 public:
  explicit RectComponent(Vec2 size = {}, Colour fill = {}, double cornerRadius = 0);

  Colour fill() const { return fill_; }
  void setFill(Colour fill);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  // A border of `width` drawn inside the box; width 0 draws none.
  void setBorder(Colour colour, double width);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  Colour fill_;
  double cornerRadius_ = 0;
  Colour borderColour_;
  double borderWidth_ = 0;
};

// Draws a sprite stretched to the component's size. A new sprite does not change the size.
class SpriteComponent : public Component {
 public:
  SpriteComponent() = default;
  SpriteComponent(Sprite sprite, Vec2 size);

  const Sprite& sprite() const { return sprite_; }
  void setSprite(Sprite sprite);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  Sprite sprite_;
};

enum class TextAlign { left, center, right };

struct TextStyle {
  std::string family = "Ropa";
  double size = 15;  // logical pixels
  int weight = 400;  // 400 regular, 700 bold
  Colour colour{1, 1, 1, 1};
  // The height of the line box as a multiple of the size (CSS line-height); 0 keeps the font's own.
  double lineHeight = 0;
  double letterSpacing = 0;  // logical pixels between letters
  TextAlign align = TextAlign::left;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The size of one line of `text` in `style`, in logical pixels, as TextComponent lays it out. Uses the
// process's Pango font map (no display needed).
Vec2 measureText(const TextStyle& style, std::string_view text);

// One line of text laid out with Pango. Its size follows the measured text, unless a fixed width is
// set: then the width stays and the text is aligned inside it by the style's alignment (and may
// overflow it; cutting a text to a width is the caller's business).
class TextComponent : public Component {
 public:
  explicit TextComponent(std::string text = {}, TextStyle style = {});
  ~TextComponent() override;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const TextStyle& style() const { return style_; }
  void setStyle(TextStyle style);
  void setFixedWidth(std::optional<double> width);
  // The measured size of the text itself (equal to size() without a fixed width).
  Vec2 textSize() const { return textSize_; }

  void paint(cairo_t* cr, double alpha) const override;

 private:
  void relayout();

  std::string text_;
  TextStyle style_;
  std::optional<double> fixedWidth_;
  Vec2 textSize_;
  struct Layout;
  std::unique_ptr<Layout> layout_;
};

// Owns the root of a component tree, the effect clock and the pointer.
class Scene {
 public:
  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  // The root has the scene's size, sits at (0, 0) and cannot be removed.
  Component& root() { return *root_; }
  const Component& root() const { return *root_; }
  Vec2 size() const { return root_->size(); }
  void setSize(Vec2 size) { root_->setSize(size); }

  // Moves the effect clock forward by `seconds`: steps every running effect, then calls the
  // completions of those that ended, in the order the effects were started. Completions may change
  // the tree freely (start effects, remove or destroy components).
  void advance(double seconds);
  // True while some effect of an attached component runs.
  bool isAnimating() const;

  // Pointer input in scene coordinates. A press goes to the top-most hit component (children over
  // their parent, higher priority over lower); see Component::onPress. Answers whether one took it.
  bool press(Vec2 position);
  void drag(Vec2 delta);
  void release(Vec2 position);
  void cancelPointer();
  // The top-most visible component under `position` that has an onPress callback, or null.
  Component* hitTest(Vec2 position) const;

  // Draws the whole tree onto `cr` (its current transformation maps scene coordinates).
  void paint(cairo_t* cr) const;

  // Called once after the scene was last painted (or its damage taken), when something visible
  // changes or an effect starts: the host should draw again (and tick while isAnimating()). Never
  // called from inside paint().
  std::function<void()> onInvalidated;
  // Whether something changed since the last paint().
  bool needsPaint() const { return needsPaint_; }

  // What must be drawn again since the damage was last taken: none for everything, else rectangles
  // in scene coordinates. A cached component right under the root that moved or changed gives where
  // it was drawn and where it draws now, cut to the scene's box; any other change damages everything.
  // A host that draws only the damage takes it just before drawing, after the frame's changes. When
  // none of the changes can be seen, the scene no longer needs a paint.
  std::optional<std::vector<Rect>> takeDamage();

 private:
  friend class Component;
  void invalidate();
  // A change inside `top`, the root's child it belongs to (null: the root itself).
  void noteChange(Component* top);
  void damageEverything();
  // Components with onPress under `position`, top-most first.
  std::vector<Component*> hitsAt(Vec2 position) const;

  std::unique_ptr<Component> root_;
  mutable bool needsPaint_ = true;
  mutable bool hostNotified_ = false;
  bool damageAll_ = true;
  std::vector<Component*> damaged_;  // alive: removing a root child damages everything first
  std::shared_ptr<Component*> pointerHolder_;
  Vec2 lastPointer_;
};

// Device pixels per user unit of `cr`: its transformation times its target's device scale.
double deviceRatio(cairo_t* cr);

// Draws `scene` into a new image of ceil(width·ratio) × ceil(height·ratio) pixels, the scene's
// logical coordinates scaled by `ratio`. For tests, screenshots and benchmarks; needs no display.
Image renderScene(const Scene& scene, double width, double height, double ratio = 1);

}  // namespace tamrik::scene
