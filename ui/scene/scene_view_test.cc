#include "ui/scene/scene_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamrik::scene {
namespace {

// Runs the GLib main context until `done` holds; a generous bound on iterations keeps a broken case
// from hanging the run.
template <typename Done>
bool pumpUntil(Done done) {
  for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
  return done();
}

// Handles whatever is ready now, without waiting for anything.
void pumpPending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

class SceneViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No accessibility bridge: it keeps allocations until exit that the leak check would report.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }

  SceneViewTest() : view(scene), window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    gtk_container_add(GTK_CONTAINER(window), view.widget());
    view.onResize = [this](Vec2 size) { resized = size; };
    box = scene.root().emplace<RectComponent>(Vec2{20, 20}, Colour::rgb(0xFF0000));
    gtk_widget_show_all(window);
  }
  ~SceneViewTest() override { gtk_widget_destroy(window); }

  Scene scene;
  SceneView view;
  GtkWidget* window;
  RectComponent* box;
  Vec2 resized;
};

TEST_F(SceneViewTest, TicksOnlyWhileSomethingMovesAndDrawsNothingWhenStill) {
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > 0; }));
  EXPECT_EQ(resized, scene.size());
  EXPECT_GT(scene.size().x, 0);
  pumpPending();
  EXPECT_FALSE(view.isTicking());

  bool arrived = false;
  box->moveTo({150, 50}, 0.15, Curve::easeOutCubic(), [&](EffectEnd) { arrived = true; });
  EXPECT_TRUE(view.isTicking());
  const long before = view.framesDrawn();
  ASSERT_TRUE(pumpUntil([&] { return arrived && !view.isTicking(); }));
  EXPECT_EQ(box->position(), (Vec2{150, 50}));
  EXPECT_GT(view.framesDrawn(), before + 1);  // drawn along the way, not only at the end

  // Still: once the last frame is drawn, nothing more is queued.
  pumpUntil([&] { return !scene.needsPaint(); });
  pumpPending();
  const long still = view.framesDrawn();
  pumpPending();
  EXPECT_EQ(view.framesDrawn(), still);
  EXPECT_FALSE(view.isTicking());
}

TEST_F(SceneViewTest, AChangeWhileStillDrawsOneFrameWithoutTicking) {
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > 0; }));
  pumpPending();
  const long before = view.framesDrawn();
  box->setFill(Colour::rgb(0x00FF00));
  EXPECT_FALSE(view.isTicking());
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > before; }));
  pumpPending();
  EXPECT_EQ(view.framesDrawn(), before + 1);
}

TEST_F(SceneViewTest, AMovingCachedComponentRedrawsOnlyWhereItWasAndIs) {
  auto* card = scene.root().emplace<RectComponent>(Vec2{20, 30}, Colour::rgb(0x0000FF));
  card->setCached(true);
  card->setPosition({100, 40});
  std::vector<Rect> clips;
  scene.root().paintHook = [&](cairo_t* cr, const Component&, double) {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    clips.push_back({left, top, right - left, bottom - top});
  };
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > 0; }));
  pumpPending();
  ASSERT_FALSE(clips.empty());
  EXPECT_EQ(clips.back(), (Rect{0, 0, 200, 100})) << "the first frame is whole";

  const long before = view.framesDrawn();
  card->setPosition({110, 40});
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > before; }));
  // The card's box with its padding, from x 98 (where it was) to 132 (where it is).
  EXPECT_EQ(clips.back(), (Rect{98, 38, 34, 34}));

  box->setFill(Colour::rgb(0x00FF00));  // not cached: the whole view
  const long again = view.framesDrawn();
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > again; }));
  EXPECT_EQ(clips.back(), (Rect{0, 0, 200, 100}));
}

TEST_F(SceneViewTest, AMoveThatStartsUnseenStillRunsToItsEnd) {
  auto* card = scene.root().emplace<RectComponent>(Vec2{20, 30}, Colour::rgb(0x0000FF));
  card->setCached(true);
  card->setPosition({1000, 0});  // off the view
  ASSERT_TRUE(pumpUntil([&] { return view.framesDrawn() > 0; }));
  pumpPending();
  card->setPosition({1001, 0});  // an unseen change: the view is told of this one only
  bool arrived = false;
  card->moveTo({1100, 0}, 0.05, Curve::linear(), [&](EffectEnd) { arrived = true; });
  bool gaveUp = false;  // a stalled move would leave the loop with nothing to do
  const guint limit = g_timeout_add(5000, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &gaveUp);
  pumpUntil([&] { return arrived || gaveUp; });
  if (!gaveUp) g_source_remove(limit);
  EXPECT_TRUE(arrived);
}

}  // namespace
}  // namespace tamrik::scene
