#include "ui/shell/buttons.h"

#include <gtest/gtest.h>

#include "ui/shell/edge_swipe_area.h"

namespace tamrik::ui {
namespace {

using std::chrono::milliseconds;

// The tap at 1500 passes although one was refused a millisecond earlier, so refused taps do not
// extend the wait; 1999 is only 499 after it and fails.
TEST(TapCooldownTest, TapsWithinHalfASecondOfTheLastAcceptedOneAreIgnored) {
  TapCooldown cooldown;
  const struct {
    int at;
    bool accepted;
  } taps[] = {{1000, true}, {1200, false}, {1499, false}, {1500, true}, {1999, false}, {2600, true}};
  for (const auto& tap : taps) EXPECT_EQ(cooldown.accept(milliseconds(tap.at)), tap.accepted) << tap.at;
}

TEST(TapCooldownTest, AClockThatWentBackwardsDoesNotLockTheButton) {
  TapCooldown cooldown;
  EXPECT_TRUE(cooldown.accept(milliseconds(50000)));
  EXPECT_TRUE(cooldown.accept(milliseconds(10)));  // event times wrapped or came from another device
}

// Rows beyond 60 ms check that the face stops at its target and does not overshoot.
TEST(PressOffsetTest, FaceSinksAndRisesLinearlyOverSixtyMilliseconds) {
  const struct {
    bool pressed;
    double from;
    int since;
    double expected;
  } cases[] = {
      {true, 0, 0, 0},  {true, 0, 30, 3},  {true, 0, 60, 6}, {true, 0, 500, 6},
      {false, 6, 0, 6}, {false, 6, 30, 3}, {false, 6, 90, 0},
      {false, 3, 30, 1.5},  // released half-way down: rises from where it was
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(pressOffset(c.pressed, c.from, 6, milliseconds(c.since)), c.expected)
        << c.pressed << " " << c.from << " " << c.since;
  }
}

TEST(MenuButtonTest, AFixedWidthGrowsToALabelThatWouldNotFitAndOnlyThen) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
  const auto requestedWidth = [](const char* label) {
    GtkWidget* button = MenuButton::create(label, [] {}, 132);
    // Takes over the floating reference, so the unref below really destroys the button.
    g_object_ref_sink(button);
    int width = 0;
    // Reads the requested size, which is set without the button ever being placed in a window.
    gtk_widget_get_size_request(button, &width, nullptr);
    g_object_unref(button);
    return width;
  };
  EXPECT_EQ(requestedWidth("OK"), 132);
  EXPECT_GT(requestedWidth("Play Again and Again"), 132) << "the label would be cut short";
}

// A key pressed on `widget` at `time` (milliseconds), as GTK delivers it to the focused widget.
bool pressKey(GtkWidget* widget, guint keyval, guint32 time, GdkModifierType state = GdkModifierType(0)) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.keyval = keyval;
  event->key.time = time;
  event->key.state = state;
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget, "key-press-event", &event->key, &handled);
  gdk_event_free(event);
  return handled;
}

TEST(ButtonKeysTest, EveryKindTakesTheFocusAndReturnEnterOrSpaceTapIt) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
  int taps = 0;
  GtkWidget* buttons[] = {
      MenuButton::create("OK", [&taps] { ++taps; }),
      RoundIconButton::create("window-close-symbolic", Colour::rgb(0xE53935), "Quit", [&taps] { ++taps; }),
      TableButton::create("open-menu-symbolic", "Menu", [&taps] { ++taps; }),
  };
  for (GtkWidget* button : buttons) {
    g_object_ref_sink(button);
    taps = 0;
    EXPECT_TRUE(gtk_widget_get_can_focus(button));
    // Keys a second apart, so the tap cooldown lets each one through.
    EXPECT_TRUE(pressKey(button, GDK_KEY_Return, 1000));
    EXPECT_TRUE(pressKey(button, GDK_KEY_KP_Enter, 2000));
    EXPECT_TRUE(pressKey(button, GDK_KEY_space, 3000));
    EXPECT_TRUE(pressKey(button, GDK_KEY_space, 3100)) << "within the cooldown the key is used but taps nothing";
    EXPECT_EQ(taps, 3);
    // Tab, arrows and shortcuts go on to GTK's focus moves and the window.
    EXPECT_FALSE(pressKey(button, GDK_KEY_Tab, 5000));
    EXPECT_FALSE(pressKey(button, GDK_KEY_Down, 6000));
    EXPECT_FALSE(pressKey(button, GDK_KEY_space, 7000, GDK_CONTROL_MASK));
    EXPECT_EQ(taps, 3);
    g_object_unref(button);
  }
}

TEST(ButtonKeysTest, ADisabledButtonIgnoresItsKeys) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
  int taps = 0;
  GtkWidget* button = g_object_ref_sink(MenuButton::create("OK", [&taps] { ++taps; }));
  MenuButton::setEnabled(button, false);
  pressKey(button, GDK_KEY_Return, 1000);
  EXPECT_EQ(taps, 0);
  g_object_unref(button);
}

// The last row shows that both limits are inclusive: a start at 24 counts, and so does a travel of
// 88 − 24 = 64, while the 55 of the second row is too short.
TEST(EdgeSwipeTest, OnlyADragFromTheLeftEdgeThatTravelsRightIsASwipe) {
  const struct {
    double startX, startY, x, y;
    bool swipe;
  } cases[] = {
      {5, 300, 80, 310, true},     // from the edge, far enough, mostly sideways
      {5, 300, 60, 300, false},    // not far enough
      {40, 300, 200, 300, false},  // starts away from the edge
      {5, 300, 80, 400, false},    // more down than across
      {5, 300, -80, 300, false},   // leftwards
      {24, 0, 88, 0, true},        // at the edge's limit, exactly the travel
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EdgeSwipe::isSwipe(c.startX, c.startY, c.x, c.y), c.swipe) << c.startX << "," << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace tamrik::ui
