/*
 * Each test builds a small component tree, moves time or input by hand through Scene, and compares
 * the outcome with worked-out numbers, so no display or real clock is involved. Effects are
 * stepped with advance and observed through positions and a log of completions. Drawing is checked
 * by reading single pixels of the image renderScene returns, or by counting paint hook calls.
 * Rendering also clears the scene's need for a paint, and taking the damage starts a new round of
 * tracking, so in the invalidation and damage tests the order of these calls is part of what is
 * tested.
 */
#include "ui/scene/scene.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace tamrik::scene {
namespace {

TEST(CurveTest, EndsAtZeroAndOneAndFollowsItsShape) {
  struct Case {
    Curve curve;
    double t;
    double expected;
  };
  // The control points of easeInOut, (0.42, 0) and (0.58, 1), mirror each other about (0.5, 0.5),
  // so half time gives exactly half the way.
  const Case cases[] = {
      {Curve::linear(), 0.25, 0.25},
      {Curve::linear(), 0.8, 0.8},
      // The card curve at half time is seven eighths of the way.
      {Curve::easeOutCubic(), 0.5, 0.8751},
      {Curve::easeInOut(), 0.5, 0.5},
      {Curve::easeIn(), 0.5, 0.3153},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.curve.at(c.t), c.expected, 2e-3) << c.t;
    // The ends are compared exactly, not within the tolerance: a component must land on its target
    // without a rounding remainder. The calls with -1 and 2 check that time outside 0..1 is
    // clamped.
    EXPECT_EQ(c.curve.at(0), 0);
    EXPECT_EQ(c.curve.at(1), 1);
    EXPECT_EQ(c.curve.at(-1), 0);
    EXPECT_EQ(c.curve.at(2), 1);
  }
}

TEST(CurveTest, PopCurveOvershootsBeforeSettling) {
  double highest = 0;
  // Samples 101 evenly spaced times. The curve's second control point has y 1.275, but the curve
  // only bends towards it, so the peak stays under 1.1.
  for (int i = 0; i <= 100; ++i) highest = std::max(highest, Curve::easeOutBack().at(i / 100.0));
  EXPECT_GT(highest, 1.0);
  EXPECT_LT(highest, 1.1);
}

TEST(EffectTest, MoveFollowsTheCurveAndCompletesOnce) {
  Scene scene;
  auto* card = scene.root().emplace<Component>(Vec2{10, 10});
  std::vector<EffectEnd> ends;
  card->moveTo({100, 0}, 1.0, Curve::linear(), [&](EffectEnd end) { ends.push_back(end); });
  EXPECT_TRUE(scene.isAnimating());
  scene.advance(0.25);
  EXPECT_DOUBLE_EQ(card->position().x, 25);
  scene.advance(0.5);
  EXPECT_DOUBLE_EQ(card->position().x, 75);
  EXPECT_TRUE(ends.empty());
  // The time adds up to 0.25 + 0.5 + 0.5 = 1.25 s, past the 1 s duration, so the position must
  // stop at 100 instead of running on to 125. The further advance shows that the completion is not
  // called a second time.
  scene.advance(0.5);
  scene.advance(0.5);
  EXPECT_EQ(card->position(), (Vec2{100, 0}));
  EXPECT_EQ(ends, std::vector<EffectEnd>{EffectEnd::finished});
  EXPECT_FALSE(scene.isAnimating());
}

TEST(EffectTest, ReplacedStoppedFinishedAndInstantEachCompleteOnce) {
  Scene scene;
  auto* card = scene.root().emplace<Component>();
  std::vector<std::string> log;
  auto record = [&](std::string name) {
    // The name is captured by value because the completion runs after this call has returned; the
    // log is shared by reference.
    return [&log, name](EffectEnd end) {
      // Indexed by the value of EffectEnd, so the names must stay in the order of its enumerators.
      static const char* names[] = {"finished", "replaced", "stopped"};
      log.push_back(name + ":" + names[static_cast<int>(end)]);
    };
  };
  card->moveTo({10, 0}, 1, Curve::linear(), record("a"));
  card->moveTo({20, 0}, 1, Curve::linear(), record("b"));  // replaces a
  card->scaleTo({2, 2}, 1, Curve::linear(), record("c"));  // another kind: runs beside b
  scene.advance(0.5);
  card->stopEffects();
  // No time passed before b replaced a, so b runs from 0 to 20 and is halfway at 0.5 s.
  EXPECT_EQ(card->position(), (Vec2{10, 0}));
  // A duration of 0 completes inside the call, which is why d is logged before e even starts.
  card->fadeTo(0.5, 0, Curve::linear(), record("d"));
  card->moveTo({30, 0}, 2, Curve::linear(), record("e"));
  card->finishEffects();
  // Longer than the 2 s of e: an effect already finished by finishEffects must not complete again
  // when the clock moves.
  scene.advance(5);
  EXPECT_EQ(log, (std::vector<std::string>{"a:replaced", "b:stopped", "c:stopped", "d:finished", "e:finished"}));
  EXPECT_EQ(card->position(), (Vec2{30, 0}));
  EXPECT_DOUBLE_EQ(card->opacity(), 0.5);
}

TEST(EffectTest, CompletionsRunInStartOrderAndMayDestroyComponents) {
  Scene scene;
  auto* first = scene.root().emplace<Component>();
  auto* second = scene.root().emplace<Component>();
  std::vector<int> order;
  // This effect starts first although its component was added second, so the result tells start
  // order from tree order. Both effects end within the same advance, and the completion of this
  // one destroys the other component while its completion is still due.
  second->moveTo({1, 1}, 0.2, Curve::linear(), [&](EffectEnd) {
    order.push_back(2);
    scene.root().remove(first);  // destroyed: its own completion is dropped uncalled
  });
  first->moveTo({1, 1}, 0.2, Curve::linear(), [&](EffectEnd) { order.push_back(1); });
  scene.advance(0.3);
  EXPECT_EQ(order, std::vector<int>{2});
  EXPECT_EQ(scene.root().children().size(), 1u);
}

TEST(SceneTest, InvalidatesOnceUntilPaintedAndNotAtAllWhenStill) {
  Scene scene;
  scene.setSize({50, 50});
  int calls = 0;
  scene.onInvalidated = [&] { ++calls; };
  auto* box = scene.root().emplace<RectComponent>(Vec2{10, 10}, Colour::rgb(0xFF0000));
  // Drawn only to clear the need for a paint, so that the next change counts as the first one.
  Image image = renderScene(scene, 50, 50);
  EXPECT_FALSE(scene.needsPaint());
  box->setPosition({5, 5});
  box->setPosition({6, 6});
  EXPECT_EQ(calls, 1);
  renderScene(scene, 50, 50);
  box->setPosition({6, 6});  // no change
  scene.advance(1);          // nothing moves
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(scene.needsPaint());
  // Starting an effect notifies the host before anything has moved; otherwise nothing would begin
  // to tick the clock.
  box->moveTo({20, 20}, 1);
  EXPECT_EQ(calls, 2);
}

// Damage for a host that draws only what changed: the cached components right under the root are
// tracked one by one, anything else changes everything.
TEST(SceneDamageTest, ACachedTopLevelComponentGivesWhereItWasAndWhereItIsAnythingElseEverything) {
  Scene scene;
  scene.setSize({400, 300});
  auto* card = scene.root().emplace<Component>(Vec2{40, 60});
  card->setCached(true, 3);
  auto* face = card->emplace<RectComponent>(Vec2{40, 60}, Colour::rgb(0xFFFFFF));
  auto* label = scene.root().emplace<RectComponent>(Vec2{10, 10}, Colour::rgb(0xFF0000));
  card->setPosition({100, 50});
  // Taking this first damage also sets (100, 50) as the place the card was last reported at, which
  // the next step relies on.
  EXPECT_EQ(scene.takeDamage(), std::nullopt) << "a new scene is drawn whole";
  EXPECT_EQ(scene.takeDamage(), std::vector<Rect>{}) << "nothing changed since";

  const Rect before{100 - 5, 50 - 5, 40 + 10, 60 + 10};  // box, margin 3, padding 2
  // The stop at (200, 150) falls between two takings, so it was never drawn and must not show up
  // in the damage.
  card->setPosition({200, 150});
  card->setPosition({210, 150});
  EXPECT_EQ(scene.takeDamage(), (std::vector<Rect>{before, {210 - 5, 150 - 5, 50, 70}}));

  // The place before and the place now are the same here, and both are listed: the rectangles are
  // not merged.
  face->setFill(Colour::rgb(0x000000));  // inside the card: only the card's place
  EXPECT_EQ(scene.takeDamage(), (std::vector<Rect>{{205, 145, 50, 70}, {205, 145, 50, 70}}));

  card->setVisible(false);  // hidden: where it was, and nothing where it is
  EXPECT_EQ(scene.takeDamage(), (std::vector<Rect>{{205, 145, 50, 70}}));
  card->setVisible(true);
  EXPECT_EQ(scene.takeDamage(), (std::vector<Rect>{{205, 145, 50, 70}}));

  // The padded box starts at (375, 265) and would measure 50 × 70; the 400 × 300 scene leaves 25 ×
  // 35 of it.
  card->setPosition({380, 270});  // partly off the scene: cut to its box
  EXPECT_EQ(scene.takeDamage(), (std::vector<Rect>{{205, 145, 50, 70}, {375, 265, 25, 35}}));
  card->setPosition({1000, 1000});
  EXPECT_EQ(scene.takeDamage(), (std::vector<Rect>{{375, 265, 25, 35}}));
  // Clears the need for a paint, so that the move below is what raises it and taking the empty
  // damage is what drops it again.
  renderScene(scene, 400, 300);
  card->setPosition({2000, 1000});  // unseen before and after: no frame is needed
  EXPECT_TRUE(scene.needsPaint());
  EXPECT_EQ(scene.takeDamage(), std::vector<Rect>{});
  EXPECT_FALSE(scene.needsPaint());

  struct Everything {
    const char* what;
    std::function<void()> change;
  };
  const Everything cases[] = {
      {"an uncached component", [&] { label->setPosition({5, 5}); }},
      {"a new component", [&] { scene.root().emplace<RectComponent>(Vec2{1, 1}); }},
      {"a removed one", [&] { scene.root().remove(label); }},
      {"caching switched", [&] { card->setCached(true, 6); }},
      {"the scene's size", [&] { scene.setSize({500, 300}); }},
  };
  // The cases build on each other and their order matters: the third destroys the label that the
  // first one moves. Each takeDamage leaves a fresh state for the next case.
  for (const Everything& c : cases) {
    c.change();
    card->setPosition(card->position() + Vec2{1, 0});  // a tracked change after it changes nothing
    EXPECT_EQ(scene.takeDamage(), std::nullopt) << c.what;
  }
}

TEST(SceneDamageTest, HostIsToldAgainOnceTheDamageIsTakenAndCachedPartsOutsideTheClipAreNotDrawn) {
  Scene scene;
  scene.setSize({400, 300});
  int calls = 0;
  scene.onInvalidated = [&] { ++calls; };
  int drawn = 0;
  auto* card = scene.root().emplace<Component>(Vec2{40, 60});
  card->setCached(true);
  // The hook sits on a child of the cached card, so it counts how often the card's image is made,
  // not how often that image is drawn.
  card->emplace<Component>(Vec2{40, 60})->paintHook = [&](cairo_t*, const Component&, double) { ++drawn; };
  // Ends the round of changes made while building the tree; the host is told once per round, so
  // the two moves below give one call.
  scene.takeDamage();
  card->setPosition({10, 10});
  card->setPosition({20, 10});
  EXPECT_EQ(calls, 1);
  scene.takeDamage();
  card->setPosition({30, 10});
  EXPECT_EQ(calls, 2);

  Image image = Image::create(400, 300);
  cairo_t* cr = cairo_create(image.surface());
  cairo_rectangle(cr, 200, 200, 50, 50);  // far from the card
  cairo_clip(cr);
  // The card covers x 30..70, well away from the clip at 200..250, so not even its image may be
  // made.
  scene.paint(cr);
  EXPECT_EQ(drawn, 0);
  cairo_reset_clip(cr);
  scene.paint(cr);
  EXPECT_EQ(drawn, 1);
  cairo_destroy(cr);
}

TEST(SceneTest, DrawsByPriorityWithAnchorScaleAndOpacity) {
  Scene scene;
  scene.setSize({40, 20});
  auto* red = scene.root().emplace<RectComponent>(Vec2{20, 20}, Colour::rgb(0xFF0000));
  auto* blue = scene.root().emplace<RectComponent>(Vec2{10, 10}, Colour::rgb(0x0000FF));
  red->setPriority(5);  // drawn over blue despite being added first
  blue->setAnchor(kCenter);
  blue->setPosition({10, 10});
  blue->setScale(2);  // covers 0..20 × 0..20
  auto* faint = scene.root().emplace<RectComponent>(Vec2{20, 20}, Colour::rgb(0xFFFFFF));
  faint->setPosition({20, 0});
  faint->setOpacity(0.5);
  Image image = renderScene(scene, 40, 20, 2);
  ASSERT_EQ(image.width(), 80);
  // At ratio 2 this pixel is scene point (5, 5), where red and the scaled blue box overlap.
  EXPECT_EQ(image.pixel(10, 10), Colour::rgb(0xFF0000));
  const Colour half = image.pixel(60, 10);
  EXPECT_NEAR(half.opacity, 0.5, 0.01);
  // Red reads 1 rather than 0.5 because pixel returns the colour with the premultiplied opacity
  // divided out.
  EXPECT_NEAR(half.red, 1, 0.01);
  red->setVisible(false);
  image = renderScene(scene, 40, 20, 2);
  // Pixels (2, 2) and (39, 39) lie just inside opposite corners of blue's 40 × 40 pixels. Scaled
  // from its top left corner at (10, 10) instead of its centre, blue would miss the first.
  EXPECT_EQ(image.pixel(2, 2), Colour::rgb(0x0000FF));
  EXPECT_EQ(image.pixel(39, 39), Colour::rgb(0x0000FF));
}

TEST(SceneTest, ACachedComponentRedrawsOnlyWhenSomethingInsideChanges) {
  Scene scene;
  auto* group = scene.root().emplace<Component>(Vec2{10, 10});
  group->setCached(true, 2);
  auto* inner = group->emplace<RectComponent>(Vec2{10, 10}, Colour::rgb(0x0000FF));
  int paints = 0;
  inner->paintHook = [&](cairo_t*, const Component&, double) { ++paints; };
  auto* outside = group->emplace<RectComponent>(Vec2{2, 10}, Colour::rgb(0x00FF00));
  outside->setPosition({-2, 0});  // within the margin
  Image image = renderScene(scene, 30, 20);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(image.pixel(5, 5), Colour::rgb(0x0000FF));
  group->setPosition({15, 5});
  // Moving and fading must reuse the image. An opacity this close to 1 still takes the path for a
  // faded group, and the straight colours read below stay at 1.
  group->setOpacity(0.99);
  image = renderScene(scene, 30, 20);
  EXPECT_EQ(paints, 1);
  // The green strip now covers x 13..15, left of the group's box at 15, so it is there only if the
  // margin was cached too.
  EXPECT_EQ(image.pixel(14, 8).green, 1);  // the part in the margin moved with it
  EXPECT_EQ(image.pixel(20, 10).blue, 1);
  inner->setFill(Colour::rgb(0xFF0000));
  image = renderScene(scene, 30, 20);
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(image.pixel(20, 10).red, 1);
  // An image made for ratio 1 would be blurred at ratio 2, so a new ratio makes it again although
  // nothing inside changed.
  renderScene(scene, 30, 20, 2);  // another pixel ratio
  EXPECT_EQ(paints, 3);
}

TEST(SceneTest, ZeroScaleDrawsNothingAndIsNotHit) {
  Scene scene;
  auto* box = scene.root().emplace<RectComponent>(Vec2{10, 10}, Colour::rgb(0xFF0000));
  box->onPress = [](const PointerEvent&) { return true; };
  // A scale of 0 has no inverse: cairo puts a context given such a matrix into an error state, and
  // toLocal cannot map a point back. Both drawing and hit testing have to leave the component out
  // before that.
  box->setScale(0);
  EXPECT_EQ(renderScene(scene, 10, 10).pixel(5, 5).opacity, 0);
  EXPECT_EQ(scene.hitTest({5, 5}), nullptr);
}

TEST(PointerTest, TopMostTakerHoldsThePointerThroughDragAndRelease) {
  Scene scene;
  scene.setSize({100, 100});
  auto* low = scene.root().emplace<Component>(Vec2{50, 50});
  auto* high = scene.root().emplace<Component>(Vec2{50, 50});
  high->setPosition({25, 25});
  high->setPriority(1);
  std::vector<std::string> log;
  low->onPress = [&](const PointerEvent& e) {
    log.push_back("low " + std::to_string(int(e.localPosition.x)));
    return true;
  };
  bool highTakes = false;
  high->onPress = [&](const PointerEvent& e) {
    log.push_back("high " + std::to_string(int(e.localPosition.x)));
    return highTakes;
  };
  high->onDrag = [&](const PointerEvent& e) { log.push_back("drag " + std::to_string(int(e.scenePosition.x))); };
  high->onRelease = [&](const PointerEvent&) { log.push_back("release high"); };
  low->onRelease = [&](const PointerEvent&) { log.push_back("release low"); };

  // The point is in both boxes: local x is 30 - 25 = 5 in high and 30 in low.
  EXPECT_TRUE(scene.press({30, 30}));  // high declines, low takes
  scene.release({90, 90});
  highTakes = true;
  // Only looks up the component and does not run its onPress, so it adds no entry to the log.
  EXPECT_EQ(scene.hitTest({30, 30}), high);
  EXPECT_TRUE(scene.press({30, 30}));
  // Drags carry only a movement; the scene adds it to the last pointer position, 30 + 40 = 70.
  scene.drag({40, 0});
  scene.release({70, 30});  // outside high, still delivered to it
  EXPECT_FALSE(scene.press({90, 90}));
  EXPECT_EQ(log, (std::vector<std::string>{"high 5", "low 30", "release low", "high 5", "drag 70", "release high"}));
}

TEST(PointerTest, DestroyedHolderGetsNothingMore) {
  Scene scene;
  auto* box = scene.root().emplace<Component>(Vec2{10, 10});
  int releases = 0;
  box->onPress = [](const PointerEvent&) { return true; };
  box->onRelease = [&](const PointerEvent&) { ++releases; };
  ASSERT_TRUE(scene.press({5, 5}));
  // Destroys the holder in the middle of the press. The scene must notice this by itself, since
  // the drag and release that follow name no component.
  scene.root().clearChildren();
  scene.drag({1, 1});
  scene.release({5, 5});
  EXPECT_EQ(releases, 0);
}

TEST(TextTest, MeasuresGrowWithTextAndSizeAndLineHeightFixesTheHeight) {
  TextStyle style;
  style.size = 15;
  const Vec2 short_ = measureText(style, "Ann");
  const Vec2 long_ = measureText(style, "Annabelle Longname");
  EXPECT_GT(short_.x, 0);
  EXPECT_GT(long_.x, short_.x);
  style.size = 30;
  // Twice the size should give about twice the width; 1.5 leaves room for rounding and hinting.
  EXPECT_GT(measureText(style, "Ann").x, short_.x * 1.5);
  style.lineHeight = 1.0;
  // A line height of 1.0 times the size of 30 fixes the height at 30, whatever the font's own
  // metrics say.
  EXPECT_DOUBLE_EQ(measureText(style, "Ann").y, 30);
  EXPECT_DOUBLE_EQ(measureText(style, "").x, 0);

  TextComponent text("Ann", style);
  text.setFixedWidth(200);
  EXPECT_EQ(text.size().x, 200);
  EXPECT_LT(text.textSize().x, 200);
}

TEST(TextTest, DrawsItsGlyphsInItsColour) {
  Scene scene;
  TextStyle style;
  style.size = 30;
  style.weight = 700;
  style.colour = Colour::rgb(0x00FF00);
  scene.root().emplace<TextComponent>("WWW", style);
  Image image = renderScene(scene, 100, 40);
  int green = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (Colour c = image.pixel(x, y); c.opacity > 0.9 && c.green > 0.9 && c.red < 0.1) ++green;
  EXPECT_GT(green, 50);
}

}  // namespace
}  // namespace tamrik::scene
