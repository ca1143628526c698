// The navigator's language change on real GTK widgets (needs a display; ctest provides one under Xvfb).
#include "ui/shell/navigator.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace tamrik::ui
