// The menu, the navigator and the dialogs as real GTK widgets in an offscreen window (needs a display;
// ctest provides one under Xvfb). Taps are real button events sent to the drawn buttons.
#include "ui/shell/menu_screen.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/platform_plugins_testing.h"
#include "app/preferences.h"
#include "app/saved_match.h"
#include "base/log.h"
#include "ui/shell/buttons.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/navigator.h"
#include "ui/settings/gtk_testing.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {
namespace {

// Runs the GLib main context until `done` holds; false when it did not within the bound.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
  // Monotonic time in microseconds, so a change of the system clock cannot shorten or stretch the
  // bound.
  const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(bound).count();
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    // The iteration above does not block, so this pause of 1 ms keeps the wait for a timer or a
    // frame from spinning.
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

// Runs what is ready now without waiting for timers due later. The further rounds catch sources
// that became ready just after a round found none. To wait for something that takes time, use
// pumpUntil.
void pumpPending() {
  for (int round = 0; round < 5; ++round) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
}

// The widgets under `widget` (itself included) that `wanted` picks, in tree order.
void collectIf(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted, std::vector<GtkWidget*>& found) {
  // Only widgets that are on screen and laid out count.
  if (wanted(widget) && gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) > 1 &&
      gtk_widget_get_child_visible(widget)) {
    found.push_back(widget);
  }
  // Children are searched even when their container was not picked, so a match may lie at any
  // depth.
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) collectIf(GTK_WIDGET(child->data), wanted, found);
    // The list belongs to the caller, the widgets in it do not.
    g_list_free(children);
  }
}

void collect(GtkWidget* widget, const char* name, std::vector<GtkWidget*>& found) {
  collectIf(widget, [name](GtkWidget* candidate) { return g_strcmp0(gtk_widget_get_name(candidate), name) == 0; },
            found);
}

// Tests tell buttons apart by this name. The widget must have one, since a null pointer cannot
// become a std::string.
std::string accessibleName(GtkWidget* widget) { return atk_object_get_name(gtk_widget_get_accessible(widget)); }

// A real navigator and menu over a store in memory, with labels standing in for the game and
// settings screens. games_ records each started game with the match it was given, and quits_
// counts calls of the quit function. The multiplayer factory is left unset.
class MenuScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    i18n::decodeLabels();
    settings_.load();
    navigator_ = std::make_unique<Navigator>(loop_);
    window_ = gtk_offscreen_window_new();
    // The height of 720 is well above 520, so tests that set no size of their own get the column
    // layout.
    gtk_widget_set_size_request(navigator_->widget(), 1280, 720);
    gtk_container_add(GTK_CONTAINER(window_), navigator_->widget());
    gtk_widget_show_all(window_);
    screens_.game = [this](ShellContext, std::optional<SavedMatch> resume) {
      // An empty optional here means that a new match was started, not a saved one resumed.
      games_.push_back(resume);
      GtkWidget* page = gtk_label_new("game");
      gtk_widget_set_name(page, "game-page");
      return page;
    };
    screens_.settings = [](ShellContext, RunningGame) { return gtk_label_new("settings"); };
    context_.navigator = navigator_.get();
    context_.settings = &settings_;
    context_.loop = &loop_;
    context_.screens = &screens_;
    context_.quit = [this] { ++quits_; };
  }
  void TearDown() override {
    // Goes before the window, so that open pages and waiting tasks end while the objects behind
    // context_ still exist. Some tests have already reset it, which makes this a no-op.
    navigator_.reset();
    // googletest calls TearDown even after SetUp failed, and without a display no window was made.
    if (window_) gtk_widget_destroy(window_);
  }

  void showRootMenu() {
    navigator_->showRoot(createRootMenu(context_));
    // The buttons do not exist when showRoot returns: they come with the idle rebuild after the
    // first allocation.
    ASSERT_TRUE(pumpUntil([&] { return !entries().empty(); }));
  }

  // The labels of the menu buttons on the top page, in order.
  std::vector<std::string> entries() {
    std::vector<GtkWidget*> buttons;
    if (GtkWidget* top = navigator_->topPage()) collect(top, "menu-button", buttons);
    std::vector<std::string> labels;
    for (GtkWidget* button : buttons) labels.push_back(accessibleName(button));
    return labels;
  }

  // An empty label accepts the first widget of that name. The result is null when nothing matches,
  // which tap() reports as a failure.
  GtkWidget* find(GtkWidget* root, const char* name, const std::string& label = {}) {
    std::vector<GtkWidget*> found;
    collect(root, name, found);
    for (GtkWidget* widget : found) {
      if (label.empty() || accessibleName(widget) == label) return widget;
    }
    return nullptr;
  }

  // A press and release in the middle of `button`, a second after the previous tap, on the window its
  // clicks arrive on.
  void tap(GtkWidget* button) {
    ASSERT_NE(button, nullptr);
    // Taps closer together than GTK's double-click time could be taken for a double click.
    tapTime_ += 1000;
    GdkWindow* window = testing::inputWindow(button);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(button));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // gdk_event_free drops a reference to the window, so the event must hold one of its own.
      event->button.window = GDK_WINDOW(g_object_ref(window));
      // An event made by hand has no device, and GTK expects one on pointer events.
      gdk_event_set_device(event, gdk_seat_get_pointer(seat));
      event->button.button = GDK_BUTTON_PRIMARY;
      event->button.time = tapTime_;
      GtkAllocation allocation;
      gtk_widget_get_allocation(button, &allocation);
      event->button.x = allocation.width / 2.0;
      event->button.y = allocation.height / 2.0;
      // Goes straight to the button without looking for the topmost widget at that point.
      gtk_widget_event(button, event);
      gdk_event_free(event);
    }
    pumpPending();
  }
  void tapEntry(const std::string& label) { tap(find(navigator_->topPage(), "menu-button", label)); }
  // Searches the whole navigator, because a dialog is not part of the top page; the first match in
  // tree order is tapped.
  void tapDialogButton(const std::string& label) { tap(find(navigator_->widget(), "menu-button", label)); }
  GtkWidget* dialogCancel() {
    std::vector<GtkWidget*> found;
    collect(navigator_->widget(), "dialog-cancel", found);
    return found.empty() ? nullptr : found.front();
  }
  bool dialogOpen() { return dialogCancel() != nullptr || find(navigator_->widget(), "dialog-panel") != nullptr; }
  // The footer's link buttons on the top page, left to right.
  std::vector<GtkWidget*> footerLinks() {
    std::vector<GtkWidget*> found;
    collectIf(navigator_->topPage(), [](GtkWidget* widget) {
      return GTK_IS_BUTTON(widget) && gtk_style_context_has_class(gtk_widget_get_style_context(widget), style::kFooterLink);
    }, found);
    return found;
  }

  std::string label(i18n::Label key) { return std::string(i18n::label(i18n::Language::english, key)); }
  std::string text(i18n::Text key) { return std::string(i18n::text(i18n::Language::english, key)); }

  // Call it before showRootMenu, which reads the store. saved_ keeps a copy to compare with what
  // the game factory receives.
  void storeSavedMatch() {
    SavedMatch saved;
    saved.difficulty = AiDifficulty::hard;
    saved.state = MatchState{1700000000123, 2, {4, 0, 6}, kDefaultRules};
    writeSavedMatch(store_, saved);
    saved_ = saved;
  }

  // The order of these members matters: settings_ is built on store_, navigator_ works with loop_,
  // and destruction runs in reverse.
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  GLibLoop loop_;
  std::unique_ptr<Navigator> navigator_;
  GtkWidget* window_ = nullptr;
  ScreenFactories screens_;
  ShellContext context_;
  std::vector<std::optional<SavedMatch>> games_;
  int quits_ = 0;
  // Not zero, because a time of 0 means GDK_CURRENT_TIME.
  guint32 tapTime_ = 10000;
  SavedMatch saved_;
};

TEST_F(MenuScreenTest, RootMenuWithoutASavedMatchOffersNewGamePlayOnlineAndSettings) {
  showRootMenu();
  // The exact list also shows that Resume is left out, not merely disabled, when nothing is saved.
  EXPECT_EQ(entries(), (std::vector<std::string>{label(i18n::Label::menuNewGame), label(i18n::Label::menuPlayOnline),
                                                 label(i18n::Label::menuSettings)}));
}

TEST_F(MenuScreenTest, ResumeComesFirstAndContinuesTheStoredMatch) {
  storeSavedMatch();
  showRootMenu();
  ASSERT_EQ(entries().front(), label(i18n::Label::menuResume));
  tapEntry(label(i18n::Label::menuResume));
  ASSERT_EQ(games_.size(), 1u);
  ASSERT_TRUE(games_[0]);
  EXPECT_EQ(*games_[0], saved_);
  // The root menu with the game page on top of it.
  EXPECT_EQ(navigator_->depth(), 2u);
}

TEST_F(MenuScreenTest, WithoutConfirmationNewGameOverASavedMatchDeletesItAndStartsAtOnce) {
  settings_.setConfirmQuit(false);
  storeSavedMatch();
  showRootMenu();
  tapEntry(label(i18n::Label::menuNewGame));
  EXPECT_FALSE(dialogOpen());
  // Checked while the game is still open: the match is deleted before the new one starts, not on
  // the way back.
  EXPECT_FALSE(readSavedMatch(store_));
  ASSERT_EQ(games_.size(), 1u);
  EXPECT_FALSE(games_[0]);
  // Back from the game: the menu reloads and no longer offers Resume.
  navigator_->back();
  // The game page has no menu buttons, so a non-empty list means that the root menu is on screen
  // again.
  ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 1 && !entries().empty(); }));
  EXPECT_EQ(entries().front(), label(i18n::Label::menuNewGame));
}

TEST_F(MenuScreenTest, NewGameOverASavedMatchAsksFirstAndCancelKeepsIt) {
  storeSavedMatch();
  showRootMenu();
  tapEntry(label(i18n::Label::menuNewGame));
  ASSERT_TRUE(dialogOpen());
  gtk_button_clicked(GTK_BUTTON(dialogCancel()));
  pumpPending();
  EXPECT_FALSE(dialogOpen());
  EXPECT_TRUE(readSavedMatch(store_));
  EXPECT_TRUE(games_.empty());
  // The same action once more, now confirmed, which shows that a cancelled question leaves the
  // menu usable.
  tapEntry(label(i18n::Label::menuNewGame));
  tapDialogButton(text(i18n::Text::menuNewGame));
  EXPECT_FALSE(readSavedMatch(store_));
  ASSERT_EQ(games_.size(), 1u);
  EXPECT_FALSE(games_[0]);
}

TEST_F(MenuScreenTest, QuitAsksWhenConfirmationIsOnAndNotWhenItIsOff) {
  showRootMenu();
  GtkWidget* quit = find(navigator_->topPage(), "menu-quit");
  tap(quit);
  ASSERT_TRUE(dialogOpen());
  EXPECT_EQ(quits_, 0);
  navigator_->back();  // Escape dismisses the dialog as a cancel
  pumpPending();
  EXPECT_FALSE(dialogOpen());
  EXPECT_EQ(quits_, 0);
  // The old pointer is still good, as a cancelled question does not rebuild the menu.
  tap(quit);
  tapDialogButton(text(i18n::Text::quitConfirm));
  EXPECT_EQ(quits_, 1);

  // The setting is read at each tap, so it takes effect on a menu that is already built.
  settings_.setConfirmQuit(false);
  tap(quit);
  EXPECT_FALSE(dialogOpen());
  EXPECT_EQ(quits_, 2);
}

TEST_F(MenuScreenTest, BackOnTheRootMenuRunsTheQuitAction) {
  settings_.setConfirmQuit(false);
  showRootMenu();
  navigator_->back();
  pumpPending();
  EXPECT_EQ(quits_, 1);
  // Back at the root goes to the menu's handler and does not pop the page.
  EXPECT_EQ(navigator_->depth(), 1u);
}

TEST_F(MenuScreenTest, MenuOverAMatchAnswersWithTheChoiceOrNothingOnBack) {
  // With confirmation off, New game closes the menu at once, and no dialog comes between the tap
  // and the outcome.
  settings_.setConfirmQuit(false);
  showRootMenu();
  const struct {
    std::function<void()> close;
    std::optional<MenuOutcome> outcome;
  } cases[] = {
      {[&] { navigator_->back(); }, std::nullopt},
      {[&] { tapEntry(label(i18n::Label::menuResume)); }, MenuOutcome::resume},
      {[&] { tapEntry(label(i18n::Label::menuNewGame)); }, MenuOutcome::newGame},
  };
  for (const auto& c : cases) {
    // Each case opens a fresh menu over the same root menu, so the depth must be back at 1 before
    // the next begins.
    Task<std::optional<MenuOutcome>> menu = openMenuOverMatch(context_, RunningGame::singlePlayer);
    ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 2 && !entries().empty(); }));
    // Resume is offered over a running match even though nothing is saved.
    EXPECT_EQ(entries().front(), label(i18n::Label::menuResume));
    c.close();
    ASSERT_TRUE(pumpUntil([&] { return menu.isReady(); }));
    EXPECT_EQ(menu.result(), c.outcome);
    EXPECT_EQ(navigator_->depth(), 1u);
  }
  EXPECT_TRUE(games_.empty());  // the game screen, not the menu, starts the new match
}

TEST_F(MenuScreenTest, ADialogStillOpenWhenTheViewGoesAnswersAsDismissed) {
  showRootMenu();
  Task<bool> asked = ConfirmDialog::show(context_, "Title", "Body", "Yes");
  ASSERT_TRUE(pumpUntil([&] { return dialogOpen(); }));
  EXPECT_FALSE(asked.isReady());
  // Nothing is pumped after this, so the answer has to arrive while the navigator is being
  // destroyed.
  navigator_.reset();
  ASSERT_TRUE(asked.isReady());
  EXPECT_FALSE(asked.result());
}

TEST_F(MenuScreenTest, APagesStopIsRequestedWhenThePageIsPoppedAndStaysRequested) {
  showRootMenu();
  GtkWidget* page = gtk_label_new("pushed");
  Task<void> pushed = navigator_->push(page);
  const StopToken stop = pageStop(page);
  EXPECT_FALSE(stop.stop_requested());
  // The push completes when the page closes, not when it has been shown.
  EXPECT_FALSE(pushed.isReady());
  navigator_->back();
  EXPECT_TRUE(stop.stop_requested()) << "before the closing transition has run";
  EXPECT_TRUE(pushed.isReady());
  // Closing a page stops that page alone, not the one beneath it.
  EXPECT_FALSE(pageStop(navigator_->rootPage()).stop_requested());

  // A widget that is destroyed without the navigator ends its page too; a later token is stopped.
  GtkWidget* loose = GTK_WIDGET(g_object_ref_sink(gtk_label_new("loose")));
  const StopToken looseStop = pageStop(loose);
  gtk_widget_destroy(loose);
  EXPECT_TRUE(looseStop.stop_requested());
  EXPECT_TRUE(pageStop(loose).stop_requested());
  g_object_unref(loose);
}

TEST_F(MenuScreenTest, FooterLinksOpenTheLegalNoticeAndTheWebsitePageOfTheLanguage) {
  tamrik::testing::RecordingUrls urls;
  // Set before the menus are created, because each page works from its own copy of the context.
  context_.plugins.urls = &urls;
  const struct {
    i18n::Language language;
    std::vector<std::pair<std::string, std::string>> links;  // label, address
  } cases[] = {
      {i18n::Language::english, {{"Impressum", TAMRIK_LEGAL_NOTICE}, {"Website", TAMRIK_WEBSITE}}},
      {i18n::Language::russian,
       {{"Правовая информация", TAMRIK_LEGAL_NOTICE}, {"Сайт", TAMRIK_WEBSITE_RUSSIAN}}},
  };
  for (const auto& c : cases) {
    context_.language = c.language;
    // The footer is made only together with its page, so each language needs a new root menu.
    navigator_->replaceRoot(createRootMenu(context_));
    ASSERT_TRUE(pumpUntil([&] { return footerLinks().size() == c.links.size(); }));
    const std::vector<GtkWidget*> links = footerLinks();
    for (std::size_t i = 0; i < links.size(); ++i) {
      EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(links[i])), c.links[i].first);
      // Cleared for each link, so the comparison below also fails when one click opens two
      // addresses.
      urls.opened.clear();
      tap(links[i]);
      EXPECT_EQ(urls.opened, std::vector<std::string>{c.links[i].second}) << c.links[i].first;
    }
  }
  EXPECT_EQ(navigator_->depth(), 1u);  // a link leaves the menu where it is
}

TEST_F(MenuScreenTest, LayoutIsTheWrapBelowHeight520AndTheColumnFromIt) {
  // The two heights lie on either side of the limit, one pixel apart.
  for (const auto& [height, wrap] : {std::pair{519, true}, std::pair{520, false}}) {
    gtk_widget_set_size_request(navigator_->widget(), 1000, height);
    // A new page has no layout yet, so it chooses one for the new height.
    navigator_->replaceRoot(createRootMenu(context_));
    ASSERT_TRUE(pumpUntil([&] { return !entries().empty(); }));
    // Lets the rebuilt column receive its final allocation before its widths are measured.
    pumpPending();
    GtkWidget* button = find(navigator_->topPage(), "menu-button");
    ASSERT_NE(button, nullptr);
    // In the column layout a button's parent is the column itself, which does not carry this name.
    const bool inWrapRow = g_strcmp0(gtk_widget_get_name(gtk_widget_get_parent(button)), "menu-wrap-row") == 0;
    EXPECT_EQ(inWrapRow, wrap) << height;
    EXPECT_EQ(gtk_widget_get_allocated_width(button), wrap ? 270 : 320) << height;
  }
}

}  // namespace
}  // namespace tamrik::ui
