// The navigator's language change on real GTK widgets (needs a display; ctest provides one under Xvfb).
#include "ui/shell/navigator.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/shell/buttons.h"
#include "ui/shell/glib_loop.h"

namespace tamrik::ui {
namespace {

TEST(NavigatorTest, ALanguageChangeReachesThePagesAboveTheRootBottomUpAndNoPagePoppedMeanwhile) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
  GLibLoop loop;
  Navigator navigator(loop);
  std::vector<std::string> heard;
  const auto page = [&](const std::string& name) {
    GtkWidget* widget = gtk_label_new(name.c_str());
    navigator.setLanguageHandler(widget, [&heard, name](i18n::Language language) {
      heard.push_back(name + (language == i18n::Language::russian ? " ru" : " en"));
    });
    return widget;
  };
  navigator.showRoot(page("root"));  // rebuilt by the app instead: never told
  navigator.push(page("game")).detach();
  GtkWidget* menu = page("menu");
  navigator.push(menu).detach();
  GtkWidget* settings = gtk_label_new("settings");  // a page without a handler
  navigator.push(settings).detach();

  navigator.changeLanguage(i18n::Language::russian);
  EXPECT_EQ(heard, (std::vector<std::string>{"game ru", "menu ru"}));

  // A handler that closes the page above its own: that page is not told any more.
  heard.clear();
  navigator.push(page("above")).detach();
  navigator.setLanguageHandler(menu, [&](i18n::Language) {
    heard.push_back("menu");
    navigator.pop();
  });
  navigator.changeLanguage(i18n::Language::english);
  EXPECT_EQ(heard, (std::vector<std::string>{"game en", "menu"}));
  EXPECT_EQ(navigator.topPage(), settings);
}

TEST(ShortcutTest, CtrlNCtrlQAndF1AreTheShortcutsAndNoOtherModifierMix) {
  const struct {
    guint keyval;
    GdkModifierType state;
    Shortcut shortcut;
  } cases[] = {
      {GDK_KEY_n, GDK_CONTROL_MASK, Shortcut::newGame},
      {GDK_KEY_N, GdkModifierType(GDK_CONTROL_MASK | GDK_LOCK_MASK), Shortcut::newGame},  // Caps Lock on
      {GDK_KEY_q, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD2_MASK), Shortcut::quit},    // Num Lock on
      {GDK_KEY_F1, GdkModifierType(0), Shortcut::rules},
      {GDK_KEY_n, GdkModifierType(0), Shortcut::none},
      {GDK_KEY_q, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), Shortcut::none},
      {GDK_KEY_q, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK), Shortcut::none},
      {GDK_KEY_F1, GDK_CONTROL_MASK, Shortcut::none},
      {GDK_KEY_z, GDK_CONTROL_MASK, Shortcut::none},  // undo is the game screen's own key
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortcutFor(c.keyval, c.state), c.shortcut) << gdk_keyval_name(c.keyval) << " " << c.state;
  }
}

// A window with the navigator's view and a dialog of two buttons; keys are sent to the window as the
// X server delivers them.
class DialogKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    navigator_ = std::make_unique<Navigator>(loop_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), navigator_->widget());
    rootButton_ = MenuButton::create("Root", [this] { heard_.push_back("root"); });
    navigator_->showRoot(rootButton_);
    navigator_->onShortcut = [this](Shortcut) { heard_.push_back("shortcut"); };
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(rootButton_);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }

  void openDialog() {
    GtkWidget* dialog = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    cancel_ = MenuButton::create("Cancel", [this] { heard_.push_back("cancel"); });
    gtk_container_add(GTK_CONTAINER(dialog), cancel_);
    gtk_container_add(GTK_CONTAINER(dialog), MenuButton::create("OK", [this] { heard_.push_back("ok"); }));
    navigator_->addOverlay(dialog, [this] { heard_.push_back("back"); }, [this] { heard_.push_back("accept"); });
    dialog_ = dialog;
  }

  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = time_ += 1000;
    gtk_widget_event(window_, event);
    gdk_event_free(event);
  }

  GLibLoop loop_;
  std::unique_ptr<Navigator> navigator_;  // made once GTK is up
  GtkWidget* window_ = nullptr;
  GtkWidget* rootButton_ = nullptr;
  GtkWidget* dialog_ = nullptr;
  GtkWidget* cancel_ = nullptr;
  std::vector<std::string> heard_;
  guint32 time_ = 0;
};

TEST_F(DialogKeysTest, ADialogTakesTheFocusAndAKeyboardFocusedButtonAnswersReturnItself) {
  openDialog();
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(gtk_widget_is_ancestor(focus, dialog_)) << "the focus stayed on the page under the dialog";
  EXPECT_FALSE(gtk_widget_is_sensitive(rootButton_)) << "Tab could reach the page under the dialog";

  // Without a keyboard focus ring, Return is the dialog's accept; with it, the focused button's.
  gtk_window_set_focus_visible(GTK_WINDOW(window_), FALSE);
  press(GDK_KEY_Return);
  gtk_window_set_focus_visible(GTK_WINDOW(window_), TRUE);
  gtk_widget_grab_focus(cancel_);
  press(GDK_KEY_Return);
  press(GDK_KEY_n, GDK_CONTROL_MASK);  // no shortcut while a dialog asks
  EXPECT_EQ(heard_, (std::vector<std::string>{"accept", "cancel"}));

  navigator_->removeOverlay(dialog_);
  EXPECT_TRUE(gtk_widget_is_sensitive(rootButton_));
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), rootButton_) << "the focus did not come back";
  press(GDK_KEY_n, GDK_CONTROL_MASK);
  EXPECT_EQ(heard_.back(), "shortcut");
}

}  // namespace
}  // namespace tamrik::ui
