/*
 * Keeps a tree of components, draws it with Cairo, animates it and hands it pointer input. A
 * change to a component climbs to the root, marks cached ancestors stale on the way and reaches
 * the Scene, which collects damage and calls onInvalidated. The host then takes the damage,
 * paints, and calls advance() to move running effects on. Painting walks children from back to
 * front and hit testing from front to back, both with the same transform. Handlers may destroy
 * components, so the Scene holds shared tokens that turn null instead of relying on bare pointers.
 */
#include "ui/scene/scene.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tamrik::scene {

namespace {

// Order of effect starts across every scene, so completions of one advance run in start order.
std::uint64_t nextEffectSequence = 0;

double cubic(double a, double b, double u) {
  // Bézier coordinate with end points 0 and 1 and control values a, b.
  const double v = 1 - u;
  return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
}

// Derivative of cubic() with respect to u, by which Curve::at divides in its Newton steps.
double cubicSlope(double a, double b, double u) {
  const double v = 1 - u;
  return 3 * v * v * a + 6 * v * u * (b - a) + 3 * u * u * (1 - b);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // A corner can take at most half the shorter side: in a 40 by 20 box a radius of 30 becomes 10.
  radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, width, height);
    return;
  }
  // Without a new sub-path the first arc would be joined to the current point by a line. The
  // straight sides need no calls of their own, since cairo_arc draws a line from the end of the
  // previous arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setSource(cairo_t* cr, Colour colour, double alpha) {
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.opacity * alpha);
}

}  // namespace

// --- Curve ---

double Curve::at(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // Find u with x(u) = t: Newton steps from u = t, then bisection if they did not converge.
  double u = t;
  // A nearly flat slope would throw the step far away, so the loop gives up there and leaves the
  // case to the bisection below.
  for (int i = 0; i < 8; ++i) {
    const double error = cubic(x1, x2, u) - t;
    if (std::abs(error) < 1e-9) return cubic(y1, y2, u);
    const double slope = cubicSlope(x1, x2, u);
    if (std::abs(slope) < 1e-9) break;
    u -= error / slope;
  }
  double low = 0;
  double high = 1;
  u = t;
  // Bisection needs x(u) to rise with u, which holds while x1 and x2 lie in 0..1. About 40
  // halvings bring the interval under 1e-12, so the limit of 60 is just a stop.
  for (int i = 0; i < 60 && high - low > 1e-12; ++i) {
    if (cubic(x1, x2, u) < t) low = u; else high = u;
    u = (low + high) / 2;
  }
  return cubic(y1, y2, u);
}

// --- Image ---

Image::Image(const Image& other) noexcept : surface_(other.surface_) {
  // A copy shares the pixels and merely adds a reference, so drawing into one copy shows in the
  // other.
  if (surface_) cairo_surface_reference(surface_);
}

Image::Image(Image&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

// Taking the argument by value serves copy and move assignment alike. After the swap the old
// surface leaves with `other`, which also makes self-assignment harmless.
Image& Image::operator=(Image other) noexcept {
  std::swap(surface_, other.surface_);
  return *this;
}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

Image Image::create(int width, int height) {
  return Image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0)));
}

Image Image::fromPng(const std::string& path) {
  // Cairo reports failure through the status of the surface it returns, not through null, so the
  // error surface is checked and destroyed as well.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return Image();
  }
  return Image(surface);
}

int Image::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int Image::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

// The image must not be empty and x and y must lie inside it; neither is checked.
Colour Image::pixel(int x, int y) const {
  // Pending drawing has to reach the memory before it is read directly.
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  std::uint32_t argb;
  // Cairo stores a pixel as one 32-bit word in the machine's byte order. Copying the four bytes
  // into an integer lets the shifts below work in either order.
  std::copy_n(row + 4 * x, 4, reinterpret_cast<unsigned char*>(&argb));
  const double alpha = ((argb >> 24) & 0xFF) / 255.0;
  if (alpha == 0) return {0, 0, 0, 0};
  // Cairo's channels are premultiplied, so they are divided by alpha: red 64 at alpha 128 gives
  // 0.5. The cap catches 8-bit rounding that would end above 1. Alpha 0 has returned already, as
  // it cannot be divided by.
  auto channel = [&](int shift) { return std::min(1.0, ((argb >> shift) & 0xFF) / 255.0 / alpha); };
  return {channel(16), channel(8), channel(0), alpha};
}

bool Image::writePng(const std::string& path) const {
  return surface_ && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Sprite Sprite::of(Image image) {
  const Rect source{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
  return {std::move(image), source};
}

// --- Component ---

enum class EffectKind { move, scale, fade };

// A running effect, at most one of each kind per component. A fade uses just the x of `from` and
// `to`. The duration is above zero for a stored effect, because startEffect applies the others at
// once; advance() divides by it.
struct Component::Effect {
  EffectKind kind;
  Vec2 from;
  Vec2 to;
  double duration;
  double elapsed = 0;
  Curve curve;
  Completion done;
  std::uint64_t sequence;
};

// self_ is a liveness token: a shared cell that points back here and is set to null by the
// destructor. Scene keeps copies of it across handler calls.
Component::Component() : self_(std::make_shared<Component*>(this)) {}

Component::Component(Vec2 size) : Component() { size_ = size; }

// The token is cleared before the children go, so a holder already sees this component as gone.
// Completions of effects still running are dropped without being called.
Component::~Component() {
  *self_ = nullptr;
  // Children first, so that none of them reaches a half-destroyed parent.
  owned_.clear();
}

Component* Component::add(std::unique_ptr<Component> child) {
  Component* raw = child.get();
  raw->parent_ = this;
  // The number settles the order among equal priorities: later children lie on top. A child that
  // is removed and added again gets a new number and comes above its equals.
  raw->sequence_ = nextChildSequence_++;
  owned_.push_back(std::move(child));
  orderStale_ = true;
  markChanged();
  return raw;
}

std::unique_ptr<Component> Component::remove(Component* child) {
  auto found = std::find_if(owned_.begin(), owned_.end(), [&](const auto& owned) { return owned.get() == child; });
  if (found == owned_.end()) return nullptr;
  std::unique_ptr<Component> taken = std::move(*found);
  owned_.erase(found);
  orderStale_ = true;
  // When this is the root, the change damages the whole scene and so empties its list of damaged
  // children. The removed child may be in that list, and the caller is free to destroy it.
  markChanged();
  taken->parent_ = nullptr;
  return taken;
}

void Component::clearChildren() {
  if (owned_.empty()) return;
  markChanged();
  // The children are moved out before they are destroyed, so a destructor that looks at this
  // component finds it empty. markChanged() comes earlier still, so that the scene drops its bare
  // pointers to them while they are valid.
  std::vector<std::unique_ptr<Component>> doomed = std::move(owned_);
  owned_.clear();
  drawOrder_.clear();
  orderStale_ = false;
  doomed.clear();
}

// Children from back to front, sorted on demand. The reference is to a shared list that is rebuilt
// after a change, so it should not be kept across changes to the tree.
const std::vector<Component*>& Component::children() const {
  if (orderStale_ || drawOrder_.size() != owned_.size()) {
    drawOrder_.clear();
    for (const auto& child : owned_) drawOrder_.push_back(child.get());
    std::sort(drawOrder_.begin(), drawOrder_.end(), [](const Component* a, const Component* b) {
      return a->priority_ != b->priority_ ? a->priority_ < b->priority_ : a->sequence_ < b->sequence_;
    });
    orderStale_ = false;
  }
  return drawOrder_;
}

Scene* Component::scene() const {
  const Component* node = this;
  while (node->parent_) node = node->parent_;
  // The root alone carries the scene, so a detached subtree yields null.
  return node->ownerScene_;
}

void Component::setPosition(Vec2 position) {
  // Setting the same value again must not cause damage or ask for a frame.
  if (position == position_) return;
  position_ = position;
  placementChanged();
}

void Component::setSize(Vec2 size) {
  if (size == size_) return;
  size_ = size;
  // Unlike a move or a scale, a new size alters what the component itself draws, so its own image
  // goes stale too.
  markChanged();
}

void Component::setAnchor(Anchor anchor) {
  if (anchor == anchor_) return;
  anchor_ = anchor;
  placementChanged();
}

void Component::setScale(Vec2 scale) {
  if (scale == scale_) return;
  scale_ = scale;
  placementChanged();
}

// The anchor is the fraction of the size that lies on position_ and stays fixed under scaling.
// With size 100 by 50, anchor 0.5, position (200, 100) and scale 2, local (0, 0) lands at (100,
// 50).
Vec2 Component::toParent(Vec2 local) const {
  return {position_.x + (local.x - anchor_.x * size_.x) * scale_.x,
          position_.y + (local.y - anchor_.y * size_.y) * scale_.y};
}

// The inverse of toParent. Both scale factors must be nonzero, which collectHits tests before it
// calls this.
Vec2 Component::toLocal(Vec2 inParent) const {
  return {(inParent.x - position_.x) / scale_.x + anchor_.x * size_.x,
          (inParent.y - position_.y) / scale_.y + anchor_.y * size_.y};
}

Vec2 Component::toScene(Vec2 local) const {
  Vec2 point = local;
  for (const Component* node = this; node; node = node->parent_) point = node->toParent(point);
  return point;
}

Vec2 Component::fromScene(Vec2 scenePoint) const {
  if (!parent_) return toLocal(scenePoint);
  // The outermost transform has to be undone first, so the recursion climbs to the root and
  // converts on the way back down.
  return toLocal(parent_->fromScene(scenePoint));
}

void Component::setPriority(int priority) {
  if (priority == priority_) return;
  priority_ = priority;
  // The sorted list belongs to the parent, so that is where the new priority makes it stale.
  if (parent_) parent_->orderStale_ = true;
  placementChanged();
}

void Component::setOpacity(double opacity) {
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (opacity == opacity_) return;
  opacity_ = opacity;
  placementChanged();
}

void Component::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  placementChanged();
}

void Component::paint(cairo_t* cr, double alpha) const {
  if (paintHook) paintHook(cr, *this, alpha);
}

// For changes to the component's own drawing. placementChanged() alone leaves its cached image
// valid and makes just the ancestors' images stale.
void Component::markChanged() {
  cacheStale_ = true;
  placementChanged();
}

void Component::placementChanged() {
  // What this component looks like inside its parents changed: every cached ancestor draws again.
  Component* node = this;
  // After the walk `node` is the root and `top` the child of the root that holds this component.
  // In root > board > card, a change to card gives board. When this is the root itself, top stays
  // null.
  Component* top = nullptr;
  for (Component* up = parent_; up; up = up->parent_) {
    up->cacheStale_ = true;
    top = node;
    node = up;
  }
  if (node->ownerScene_) node->ownerScene_->noteChange(top);
}

std::optional<Rect> Component::drawnBounds() const {
  if (!visible_ || opacity_ <= 0 || scale_.x == 0 || scale_.y == 0) return std::nullopt;
  const double m = cacheMargin_;
  double left = std::numeric_limits<double>::infinity();
  double top = left;
  double right = -left;
  double bottom = -left;
  // All four corners are mapped because a negative scale swaps left and right or top and bottom.
  for (Vec2 corner : {Vec2{-m, -m}, Vec2{size_.x + m, -m}, Vec2{-m, size_.y + m}, Vec2{size_.x + m, size_.y + m}}) {
    const Vec2 at = toScene(corner);
    left = std::min(left, at.x);
    top = std::min(top, at.y);
    right = std::max(right, at.x);
    bottom = std::max(bottom, at.y);
  }
  // Leaves room for the shift to whole device pixels in paintCached and for soft edges. An
  // unscaled 10 by 10 box placed at (20, 20) without margin gives (18, 18) with size 14 by 14.
  constexpr double kPad = 2;
  return Rect{left - kPad, top - kPad, right - left + 2 * kPad, bottom - top + 2 * kPad};
}

void Component::setCached(bool cached, double margin) {
  // What it drew before may reach anywhere.
  if (Scene* owner = scene(); owner && (cached != cached_ || margin != cacheMargin_)) owner->damageEverything();
  cached_ = cached;
  cacheMargin_ = margin;
  // Besides forcing a new rendering, this frees the image when caching is switched off.
  cache_ = {};
  markChanged();
}

// Device pixels per user unit, measured along the x axis. A context scaled by 1.5 on a surface
// with device scale 2 gives 3. hypot keeps the length right under rotation.
double deviceRatio(cairo_t* cr) {
  double dx = 1;
  double dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  double scaleX = 1;
  double scaleY = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
  return std::hypot(dx, dy) * scaleX;
}

void Component::paintCached(cairo_t* cr, double alpha, double parentRatio) const {
  // Cached at the size the component rests at: a running scale effect's target, so a pop renders once.
  Vec2 restingScale = scale_;
  for (const Effect& effect : effects_) {
    if (effect.kind == EffectKind::scale) restingScale = effect.to;
  }
  // The larger axis decides, so the resting image is not enlarged on either one. If a pop runs
  // from 0.5 to 1 under a parent ratio of 2, the image is rendered once at 2 and shrunk while the
  // effect runs.
  const double ratio = parentRatio * std::max(std::abs(restingScale.x), std::abs(restingScale.y));
  if (ratio <= 0) return;
  // The tolerance of a thousandth keeps rounding noise in the transform from causing a new
  // rendering.
  if (!cache_ || cacheStale_ || std::abs(ratio - cacheRatio_) > 1e-3 * ratio) {
    const double m = cacheMargin_;
    // The margin is added on both sides: 100 wide with margin 4 at ratio 1.5 makes 162 pixels.
    cache_ = Image::create(static_cast<int>(std::ceil((size_.x + 2 * m) * ratio)),
                           static_cast<int>(std::ceil((size_.y + 2 * m) * ratio)));
    cacheRatio_ = ratio;
    // Cleared before painting, so a change made by a paint hook marks the image stale again.
    cacheStale_ = false;
    cairo_t* offscreen = cairo_create(cache_.surface());
    cairo_scale(offscreen, ratio, ratio);
    // Puts local (-m, -m) on the first pixel, so drawing that reaches into the margin is kept.
    cairo_translate(offscreen, m, m);
    // Rendered at full alpha, since opacity is applied when the image is copied; a fade therefore
    // needs no new rendering. Nested cached children read their ratio from this offscreen context.
    paint(offscreen, 1);
    for (const Component* child : children()) child->paintTree(offscreen, 1);
    cairo_destroy(offscreen);
  }
  cairo_save(cr);
  cairo_translate(cr, -cacheMargin_, -cacheMargin_);
  cairo_scale(cr, 1 / cacheRatio_, 1 / cacheRatio_);
  // When one cached pixel is one device pixel, start it on a whole device pixel: the copy is then a
  // plain blend without resampling (several times faster, and sharper).
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  double deviceX = 1;
  double deviceY = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &deviceX, &deviceY);
  if (matrix.xy == 0 && matrix.yx == 0 && std::abs(matrix.xx * deviceX - 1) < 1e-6 &&
      std::abs(matrix.yy * deviceY - 1) < 1e-6) {
    // Rounding happens in device pixels, then goes back to user units: 10.3 at device scale 2 is
    // 20.6, rounded to 21, which gives 10.5.
    matrix.x0 = std::round(matrix.x0 * deviceX) / deviceX;
    matrix.y0 = std::round(matrix.y0 * deviceY) / deviceY;
    cairo_set_matrix(cr, &matrix);
  }
  cairo_set_source_surface(cr, cache_.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

void Component::paintTree(cairo_t* cr, double alpha) const {
  if (!visible_) return;
  // Alpha is multiplied down the tree and applied to each drawing step, so in a fading uncached
  // group overlapping children show through one another. A cached group fades as one picture.
  alpha *= opacity_;
  if (alpha <= 0 || scale_.x == 0 || scale_.y == 0) return;
  cairo_save(cr);
  cairo_translate(cr, position_.x, position_.y);
  // Measured before the component's own scale is applied, because paintCached multiplies by the
  // resting scale itself.
  const double parentRatio = cached_ ? deviceRatio(cr) : 0;
  cairo_scale(cr, scale_.x, scale_.y);
  // Position, scale and anchor shift together must equal toParent(), or presses would miss what is
  // seen.
  cairo_translate(cr, -anchor_.x * size_.x, -anchor_.y * size_.y);
  if (cached_) {
    // Outside the area being drawn (a partial redraw) its image is not even looked at.
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    const double m = cacheMargin_;
    if (right > -m && bottom > -m && left < size_.x + m && top < size_.y + m) paintCached(cr, alpha, parentRatio);
  } else {
    paint(cr, alpha);
    for (const Component* child : children()) child->paintTree(cr, alpha);
  }
  cairo_restore(cr);
}

bool Component::contains(Vec2 local) const { return Rect{0, 0, size_.x, size_.y}.contains(local); }

// Adds hits from front to back: children in reverse drawing order, then this component. Children
// are tested even where they stick out of their parent's box. Opacity plays no part, so a
// component faded to 0 still receives presses.
void Component::collectHits(Vec2 inParent, std::vector<Component*>& out) const {
  if (!visible_ || scale_.x == 0 || scale_.y == 0) return;
  const Vec2 local = toLocal(inParent);
  const std::vector<Component*>& order = children();
  for (auto child = order.rbegin(); child != order.rend(); ++child) (*child)->collectHits(local, out);
  if (onPress && contains(local)) out.push_back(const_cast<Component*>(this));
}

// --- Effects ---

void Component::moveTo(Vec2 target, double seconds, Curve curve, Completion done) {
  startEffect({EffectKind::move, position_, target, seconds, 0, curve, std::move(done), 0});
}

void Component::scaleTo(Vec2 target, double seconds, Curve curve, Completion done) {
  startEffect({EffectKind::scale, scale_, target, seconds, 0, curve, std::move(done), 0});
}

void Component::fadeTo(double opacity, double seconds, Curve curve, Completion done) {
  // The target is clamped as setOpacity would clamp it, so the easing runs towards a value that
  // can be reached.
  startEffect({EffectKind::fade, {opacity_, 0}, {std::clamp(opacity, 0.0, 1.0), 0}, seconds, 0, curve,
               std::move(done), 0});
}

namespace {

void applyEffect(Component& component, EffectKind kind, Vec2 value) {
  switch (kind) {
    case EffectKind::move: component.setPosition(value); break;
    case EffectKind::scale: component.setScale(value); break;
    case EffectKind::fade: component.setOpacity(value.x); break;
  }
}

}  // namespace

// Starts an effect in place of a running one of the same kind. The old one has already written its
// current value, and the new `from` was read from there, so nothing jumps.
void Component::startEffect(Effect effect) {
  Completion replaced;
  auto same = std::find_if(effects_.begin(), effects_.end(), [&](const Effect& e) { return e.kind == effect.kind; });
  if (same != effects_.end()) {
    replaced = std::move(same->done);
    effects_.erase(same);
  }
  if (effect.duration <= 0) {
    applyEffect(*this, effect.kind, effect.to);
    // The completions may destroy this component. From here on just the local variables are used,
    // so both can still run.
    if (replaced) replaced(EffectEnd::replaced);
    if (effect.done) effect.done(EffectEnd::finished);
    return;
  }
  effect.sequence = nextEffectSequence++;
  effects_.push_back(std::move(effect));
  // The host must tick now; what the component draws is the same, so its cached image stays.
  placementChanged();
  // Called last, because it may destroy this component or start further effects.
  if (replaced) replaced(EffectEnd::replaced);
}

bool Component::hasEffects() const { return !effects_.empty(); }

void Component::endEffects(EffectEnd why) {
  // Taking the list out first lets a completion start new effects, which this call then leaves
  // running. It also lets the loop go on if a completion destroys the component.
  std::vector<Effect> ending = std::move(effects_);
  effects_.clear();
  // All targets are applied before the first completion, so it sees the final state. Stopped
  // effects stay at their current value.
  if (why == EffectEnd::finished) {
    for (const Effect& effect : ending) applyEffect(*this, effect.kind, effect.to);
  }
  for (Effect& effect : ending) {
    if (effect.done) effect.done(why);
  }
}

void Component::finishEffects() { endEffects(EffectEnd::finished); }
void Component::stopEffects() { endEffects(EffectEnd::stopped); }

bool Component::subtreeHasEffects() const {
  if (!effects_.empty()) return true;
  return std::any_of(owned_.begin(), owned_.end(), [](const auto& child) { return child->subtreeHasEffects(); });
}

void Component::collectEffects(std::vector<Component*>& out) {
  if (!effects_.empty()) out.push_back(this);
  for (const auto& child : owned_) child->collectEffects(out);
}

// --- RectComponent ---

RectComponent::RectComponent(Vec2 size, Colour fill, double cornerRadius)
    : Component(size), fill_(fill), cornerRadius_(cornerRadius) {}

void RectComponent::setFill(Colour fill) {
  if (fill == fill_) return;
  fill_ = fill;
  markChanged();
}

void RectComponent::setCornerRadius(double radius) {
  if (radius == cornerRadius_) return;
  cornerRadius_ = radius;
  markChanged();
}

void RectComponent::setBorder(Colour colour, double width) {
  borderColour_ = colour;
  borderWidth_ = width;
  markChanged();
}

void RectComponent::paint(cairo_t* cr, double alpha) const {
  const Vec2 box = size();
  // An empty box skips the paint hook as well.
  if (box.x <= 0 || box.y <= 0) return;
  if (fill_.opacity > 0) {
    roundedRectangle(cr, 0, 0, box.x, box.y, cornerRadius_);
    setSource(cr, fill_, alpha);
    cairo_fill(cr);
  }
  if (borderWidth_ > 0 && borderColour_.opacity > 0) {
    // A stroke is centred on its path, so the path is inset by half the width to keep the border
    // inside the box. Width 4 on 100 by 50 with radius 12 strokes a 96 by 46 path at (2, 2) with
    // radius 10.
    const double half = borderWidth_ / 2;
    roundedRectangle(cr, half, half, box.x - borderWidth_, box.y - borderWidth_, cornerRadius_ - half);
    setSource(cr, borderColour_, alpha);
    cairo_set_line_width(cr, borderWidth_);
    cairo_stroke(cr);
  }
  // The base class runs the paint hook, which thus draws on top of the rectangle.
  Component::paint(cr, alpha);
}

// --- SpriteComponent ---

SpriteComponent::SpriteComponent(Sprite sprite, Vec2 size) : Component(size), sprite_(std::move(sprite)) {}

void SpriteComponent::setSprite(Sprite sprite) {
  sprite_ = std::move(sprite);
  markChanged();
}

void SpriteComponent::paint(cairo_t* cr, double alpha) const {
  const Vec2 box = size();
  const Rect& source = sprite_.source;
  if (!sprite_.image || box.x <= 0 || box.y <= 0 || source.width <= 0 || source.height <= 0) return;
  cairo_save(cr);
  // The clip hides the rest of the image around the source rectangle. For source (64, 0, 32, 32)
  // in a 16 by 16 box the scale is 0.5, and the offset of -64 brings the rectangle's left edge to
  // 0.
  cairo_rectangle(cr, 0, 0, box.x, box.y);
  cairo_clip(cr);
  cairo_scale(cr, box.x / source.width, box.y / source.height);
  cairo_set_source_surface(cr, sprite_.image.surface(), -source.x, -source.y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  Component::paint(cr, alpha);
}

// --- Text ---

namespace {

// One Pango context for measuring and laying out, per thread (Pango objects are not thread-safe).
PangoContext* textContext() {
  thread_local struct Holder {
    PangoContext* context;
    Holder() {
      context = pango_font_map_create_context(pango_cairo_font_map_get_default());
      cairo_font_options_t* options = cairo_font_options_create();
      // Metrics independent of the device, so a layout measures the same at every scale.
      cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
      pango_cairo_context_set_font_options(context, options);
      cairo_font_options_destroy(options);
      pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~Holder() { g_object_unref(context); }
  } holder;
  return holder.context;
}

// The caller owns the returned layout and must unref it.
PangoLayout* makeLayout(const TextStyle& style, std::string_view text) {
  PangoLayout* layout = pango_layout_new(textContext());
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, style.family.c_str());
  // An absolute size is in device units rather than points, so style.size counts in the units of
  // the scene.
  pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(style.weight));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (style.letterSpacing != 0) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(style.letterSpacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  // Line breaks in the text do not start a new line.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // A string_view need not end in a zero, so its length is passed along.
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

// The line box of a layout: its logical width and either the font's height or size × lineHeight, and
// the vertical offset of the glyphs inside it (half the leading, as in CSS).
struct LineBox {
  Vec2 size;
  double glyphTop = 0;
};

LineBox lineBox(PangoLayout* layout, const TextStyle& style) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  const double fontHeight = static_cast<double>(logical.height) / PANGO_SCALE;
  if (style.lineHeight <= 0) return {{width, fontHeight}, 0};
  const double height = style.size * style.lineHeight;
  // Size 20 with line height 1.5 makes a box 30 high; a font 24 high then starts at 3. With line
  // height 1 the offset is -2, and the glyphs stick out above and below the box.
  return {{width, height}, (height - fontHeight) / 2};
}

}  // namespace

Vec2 measureText(const TextStyle& style, std::string_view text) {
  PangoLayout* layout = makeLayout(style, text);
  const Vec2 size = lineBox(layout, style).size;
  g_object_unref(layout);
  return size;
}

struct TextComponent::Layout {
  PangoLayout* layout = nullptr;
  double glyphTop = 0;
  ~Layout() {
    if (layout) g_object_unref(layout);
  }
};

TextComponent::TextComponent(std::string text, TextStyle style)
    : text_(std::move(text)), style_(std::move(style)), layout_(std::make_unique<Layout>()) {
  // layout_ must exist by now, since relayout() writes into it.
  relayout();
}

TextComponent::~TextComponent() = default;

void TextComponent::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  relayout();
}

void TextComponent::setStyle(TextStyle style) {
  if (style == style_) return;
  style_ = std::move(style);
  relayout();
}

void TextComponent::setFixedWidth(std::optional<double> width) {
  if (width == fixedWidth_) return;
  fixedWidth_ = width;
  relayout();
}

void TextComponent::relayout() {
  if (layout_->layout) g_object_unref(layout_->layout);
  layout_->layout = makeLayout(style_, text_);
  const LineBox box = lineBox(layout_->layout, style_);
  layout_->glyphTop = box.glyphTop;
  textSize_ = box.size;
  setSize({fixedWidth_.value_or(box.size.x), box.size.y});
  // setSize() returns early when the size is the same, but new text or a new colour still has to
  // be drawn.
  markChanged();
}

void TextComponent::paint(cairo_t* cr, double alpha) const {
  if (!text_.empty()) {
    double x = 0;
    // Alignment matters just with a fixed width. Text 120 wide in 200 starts at 40 when centred
    // and at 80 when right-aligned; text that is too wide gets a negative start.
    if (fixedWidth_) {
      if (style_.align == TextAlign::center) x = (*fixedWidth_ - textSize_.x) / 2;
      if (style_.align == TextAlign::right) x = *fixedWidth_ - textSize_.x;
    }
    setSource(cr, style_.colour, alpha);
    cairo_move_to(cr, x, layout_->glyphTop);
    pango_cairo_show_layout(cr, layout_->layout);
  }
  Component::paint(cr, alpha);
}

// --- Scene ---

Scene::Scene() : root_(std::make_unique<Component>()) { root_->ownerScene_ = this; }

Scene::~Scene() {
  // Components may reach scene() while they are destroyed; let them find none.
  root_->ownerScene_ = nullptr;
  root_.reset();
}

void Scene::invalidate() {
  needsPaint_ = true;
  // The host is told once, and not again until takeDamage() or paint() clears the flag.
  if (hostNotified_) return;
  hostNotified_ = true;
  if (onInvalidated) onInvalidated();
}

void Scene::noteChange(Component* top) {
  // Bounds are tracked just for cached children of the root. A change to the root (null) or under
  // an uncached child damages the whole scene, which also keeps the next test from using a null
  // pointer.
  if (!damageAll_ && !(top && top->cached_)) damageEverything();
  if (!damageAll_ && !top->damageNoted_) {
    top->damageNoted_ = true;
    damaged_.push_back(top);
  }
  invalidate();
}

void Scene::damageEverything() {
  damageAll_ = true;
  // The flags must go with the list; a component left flagged would not be listed again at its
  // next change.
  for (Component* component : damaged_) component->damageNoted_ = false;
  damaged_.clear();
}

// Nothing means the whole scene must be redrawn, while an empty list means no visible part
// changed.
std::optional<std::vector<Rect>> Scene::takeDamage() {
  hostNotified_ = false;
  std::optional<std::vector<Rect>> damage;
  if (damageAll_) {
    damageAll_ = false;
    for (const auto& child : root_->owned_) {
      // A full redraw shows each cached child where it is now. That place is kept as the old one
      // for the next partial damage.
      if (child->cached_) child->reportedBounds_ = child->drawnBounds();
    }
    return damage;
  }
  damage.emplace();
  const Vec2 box = size();
  auto add = [&](const std::optional<Rect>& bounds) {
    if (!bounds) return;
    // Only the part inside the scene is ever drawn.
    const double left = std::max(bounds->x, 0.0);
    const double top = std::max(bounds->y, 0.0);
    const double right = std::min(bounds->x + bounds->width, box.x);
    const double bottom = std::min(bounds->y + bounds->height, box.y);
    if (right > left && bottom > top) damage->push_back({left, top, right - left, bottom - top});
  };
  for (Component* component : damaged_) {
    component->damageNoted_ = false;
    // Both places need drawing: the one the component left, to erase it, and the one it now
    // covers. A hidden component adds just the first.
    add(component->reportedBounds_);
    component->reportedBounds_ = component->drawnBounds();
    add(component->reportedBounds_);
  }
  damaged_.clear();
  // Changes nobody can see (off the scene, or hidden all along) need no frame.
  if (damage->empty()) needsPaint_ = false;
  return damage;
}

void Scene::advance(double seconds) {
  std::vector<Component*> moving;
  root_->collectEffects(moving);
  struct Ended {
    std::uint64_t sequence;
    Completion done;
    std::shared_ptr<Component*> component;  // null once the component is destroyed
  };
  std::vector<Ended> ended;
  for (Component* component : moving) {
    auto& effects = component->effects_;
    for (auto effect = effects.begin(); effect != effects.end();) {
      effect->elapsed += seconds;
      // Time past the end is cut off: 0.5 s elapsed of 0.4 s counts as 1 and is not carried over.
      const double fraction = std::min(1.0, effect->elapsed / effect->duration);
      const double eased = effect->curve.at(fraction);
      applyEffect(*component, effect->kind, effect->from + (effect->to - effect->from) * eased);
      if (fraction >= 1) {
        // The interpolation may miss the target by a rounding error, so the exact value is set at
        // the end.
        applyEffect(*component, effect->kind, effect->to);
        ended.push_back({effect->sequence, std::move(effect->done), component->self_});
        effect = effects.erase(effect);
      } else {
        ++effect;
      }
    }
  }
  // The effects were gathered in tree order. Completions wait until each moving component has
  // advanced, then run in the order their effects started.
  std::sort(ended.begin(), ended.end(), [](const Ended& a, const Ended& b) { return a.sequence < b.sequence; });
  for (Ended& end : ended) {
    // A completion run earlier may have destroyed this effect's component: then it is dropped.
    if (end.done && *end.component) end.done(EffectEnd::finished);
  }
}

bool Scene::isAnimating() const { return root_->subtreeHasEffects(); }

std::vector<Component*> Scene::hitsAt(Vec2 position) const {
  // The root sits at (0, 0) unscaled: scene coordinates are its local ones.
  std::vector<Component*> hits;
  const std::vector<Component*>& order = root_->children();
  for (auto child = order.rbegin(); child != order.rend(); ++child) (*child)->collectHits(position, hits);
  if (root_->onPress && root_->contains(position)) hits.push_back(root_.get());
  return hits;
}

Component* Scene::hitTest(Vec2 position) const {
  const std::vector<Component*> hits = hitsAt(position);
  return hits.empty() ? nullptr : hits.front();
}

bool Scene::press(Vec2 position) {
  // A press still being held ends with onCancel before the new one is offered to anybody.
  cancelPointer();
  const std::vector<Component*> hits = hitsAt(position);
  // Handlers may change the tree: keep each candidate's liveness token.
  std::vector<std::shared_ptr<Component*>> candidates;
  for (Component* hit : hits) candidates.push_back(hit->self_);
  for (const auto& candidate : candidates) {
    Component* component = *candidate;
    // An earlier handler may have destroyed this candidate or removed its onPress.
    if (!component || !component->onPress) continue;
    const PointerEvent event{position, component->fromScene(position), {}};
    if (component->onPress(event)) {
      // The handler may have destroyed its own component. The press still counts as taken, but
      // nobody holds the pointer.
      if (*candidate) {
        pointerHolder_ = candidate;
        lastPointer_ = position;
      }
      return true;
    }
  }
  return false;
}

void Scene::drag(Vec2 delta) {
  if (!pointerHolder_ || !*pointerHolder_) return;
  // Drags arrive as steps, so the position is summed up from the press: (10, 10) and a step of (5,
  // 0) make (15, 10).
  lastPointer_ = lastPointer_ + delta;
  Component* holder = *pointerHolder_;
  if (holder->onDrag) holder->onDrag({lastPointer_, holder->fromScene(lastPointer_), delta});
}

void Scene::release(Vec2 position) {
  // The holder is let go before its handler runs, so a handler that starts a new press does not
  // cancel the old one.
  std::shared_ptr<Component*> holder = std::move(pointerHolder_);
  pointerHolder_.reset();
  if (!holder || !*holder) return;
  Component* component = *holder;
  if (component->onRelease) component->onRelease({position, component->fromScene(position), {}});
}

void Scene::cancelPointer() {
  std::shared_ptr<Component*> holder = std::move(pointerHolder_);
  pointerHolder_.reset();
  if (holder && *holder && (*holder)->onCancel) (*holder)->onCancel();
}

void Scene::paint(cairo_t* cr) const {
  // Both flags are cleared before drawing, so a change made by a paint hook asks for another
  // frame.
  needsPaint_ = false;
  hostNotified_ = false;
  root_->paintTree(cr, 1);
}

// The ratio is pixels per scene unit: 100.5 by 50 at 2 gives 201 by 100 pixels. Painting here also
// clears the scene's pending frame flags.
Image renderScene(const Scene& scene, double width, double height, double ratio) {
  Image image = Image::create(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)));
  cairo_t* cr = cairo_create(image.surface());
  cairo_scale(cr, ratio, ratio);
  scene.paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

}  // namespace tamrik::scene
