/*
 * Drives the real settings widgets and checks what reaches the preference store and what the
 * controls show afterwards. The base fixture builds the screen with fake dialogs and closers that
 * count calls, and puts it in a window; tests find controls by widget name and pump the main loop
 * after acting on them. The about panel is tested alone, without the screen around it. The last
 * fixture goes the long way instead, from the root menu through the navigator to the page and
 * back. The widget tests need a display and are skipped without one.
 */
#include "ui/settings/settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/platform_plugins_testing.h"
#include "app/saved_match.h"
#include "base/promise.h"
#include "ui/settings/about_dialog.h"
#include "ui/settings/gtk_testing.h"
#include "ui/settings/settings_page.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/menu_screen.h"
#include "ui/shell/navigator.h"

namespace tamrik::ui::settings {
namespace {

namespace gt = ui::testing;

// Matches a whole label, not part of one: "Reset all settings" does not count as "Settings".
bool contains(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown still runs after a skip, which is why it checks window_ for null.
    if (!gt::displayAvailable()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  // Save a match or store settings before calling this: the screen's actions look for a saved
  // match once, when they are built.
  void open(RunningGame running) {
    SettingsScreenServices services;
    services.settings = &settings_;
    services.running = running;
    services.dialogs = {[this](std::string title, std::string, std::string) -> Task<bool> {
                          asked_.push_back(std::move(title));
                          confirm_.emplace();
                          return waitFor(confirm_->future());
                        },
                        [this](std::string title, std::string) -> Task<void> {
                          // Notices share the list with confirmations, so an empty asked_ means
                          // that neither was shown. They close at once, and only confirmations
                          // wait for answer().
                          asked_.push_back(std::move(title));
                          return noWait();
                        }};
    services.endRunningMatch = [this] { ++matchesEnded_; };
    services.close = [this] { ++closed_; };
    services.showDialog = [this](std::function<GtkWidget*(std::function<void()>)> build) {
      about_ = build([this] { ++aboutClosed_; });
      // The panel goes into no window here, so the fixture takes the floating reference itself.
      // The test that opens the panel has to release it.
      g_object_ref_sink(about_);
    };
    services.urls = &urls_;
    services.platformLocale = "en_GB.UTF-8";
    page_ = createSettingsScreen(std::move(services));
    window_ = gt::showInWindow(page_);
    gt::pumpPending();
  }
  static Task<bool> waitFor(Future<bool> answer) { co_return co_await answer; }
  static Task<void> noWait() { co_return; }
  void answer(bool confirmed) {
    ASSERT_TRUE(confirm_.has_value());
    // Emptied before completing, so a step that asks again at once finds the slot free and its new
    // promise is not cleared.
    auto promise = std::move(*confirm_);
    confirm_.reset();
    promise.complete(confirmed);
    gt::pumpPending();
  }
  // A missing control is reported by name but does not stop the test, and null is returned.
  GtkWidget* control(const std::string& name) {
    GtkWidget* widget = gt::find(page_, name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  bool switchOn(const std::string& name) { return gtk_switch_get_active(GTK_SWITCH(control(name))); }
  // Setting the switch from code notifies its handlers as a click would, but only when the value
  // differs from the one shown.
  void setSwitch(const std::string& name, bool on) {
    gtk_switch_set_active(GTK_SWITCH(control(name)), on);
    gt::pumpPending();
  }
  // `index` counts from 0, so 2 picks the third entry.
  void choose(const std::string& name, int index) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(control(name)), index);
    gt::pumpPending();
  }

  // Declared before settings_, which is built on it and must be destroyed first.
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  // As if no browser took an address: the dialog ignores that.
  tamrik::testing::RecordingUrls urls_{tamrik::testing::RecordingUrls::Answer::refused};
  std::vector<std::string> asked_;
  std::optional<Promise<bool>> confirm_;
  int matchesEnded_ = 0, closed_ = 0, aboutClosed_ = 0;
  GtkWidget* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  GtkWidget* about_ = nullptr;
};

TEST_F(SettingsScreenTest, ShowsItsFourSectionsWithTheStoredValues) {
  // Stored before the screen opens, so the controls can show these values only by reading them.
  // Sound is left alone and shows its default, on.
  settings_.setTapToClear(false);
  settings_.setTableFelt(TableFelt::blue);
  open(RunningGame::none);
  const auto texts = gt::labelTexts(page_);
  for (const char* text : {"Settings", "Gameplay", "Media", "Privacy", "About", "Sound", "Must beat when able",
                           "Reset all settings", "About Tamrik"}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
  EXPECT_FALSE(switchOn(std::string(prefkeys::kTapToClear)));
  EXPECT_TRUE(switchOn(std::string(prefkeys::kSoundOn)));
  // Blue is the third entry, counted from 0.
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(control(std::string(prefkeys::kTableFelt)))), 2);
  EXPECT_FALSE(gtk_widget_get_visible(control(kGameplayNote)));
  // The settings without a control here.
  for (const auto key : {prefkeys::kHapticsOn, prefkeys::kHandOrder, prefkeys::kConfirmQuit}) {
    EXPECT_EQ(gt::find(page_, std::string(key)), nullptr) << key;
  }
}

TEST_F(SettingsScreenTest, EachUnguardedControlWritesItsPreference) {
  open(RunningGame::online);  // unguarded controls apply even during an online game
  setSwitch(std::string(prefkeys::kSoundOn), false);
  setSwitch(std::string(prefkeys::kHighlightPlayable), true);
  setSwitch(std::string(prefkeys::kUndoEnabled), false);
  setSwitch(std::string(prefkeys::kCrashReports), false);
  choose(std::string(prefkeys::kAnimationSpeed), 3);
  choose(std::string(prefkeys::kTableFelt), 3);
  EXPECT_EQ(store_.getBool(prefkeys::kSoundOn), false);
  EXPECT_EQ(store_.getBool(prefkeys::kHighlightPlayable), true);
  EXPECT_EQ(store_.getBool(prefkeys::kUndoEnabled), false);
  EXPECT_EQ(store_.getBool(prefkeys::kCrashReports), false);
  // The store holds names, not positions: the entry at index 3 is written as "instant" here and as
  // "charcoal" below.
  EXPECT_EQ(store_.getString(prefkeys::kAnimationSpeed), "instant");
  EXPECT_EQ(store_.getString(prefkeys::kTableFelt), "charcoal");
  EXPECT_TRUE(asked_.empty());
}

TEST_F(SettingsScreenTest, AGuardedSwitchShowsTheStoredValueUntilTheChangeIsConfirmed) {
  // The save alone makes the guard ask; no match runs, so matchesEnded_ stays 0 even after a yes.
  writeSavedMatch(store_, SavedMatch{});
  open(RunningGame::none);
  EXPECT_TRUE(gtk_widget_get_visible(control(kGameplayNote)));

  // The flip starts the guarded step, and the screen puts the switch back to the stored value
  // while the question is open.
  setSwitch(kMustTrumpRow, false);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(switchOn(kMustTrumpRow)) << "unchanged while asking";
  answer(false);
  EXPECT_TRUE(switchOn(kMustTrumpRow));
  EXPECT_TRUE(settings_.rules().mustTrumpWhenVoid);
  EXPECT_TRUE(readSavedMatch(store_).has_value());

  // Tried again on the same screen, to show that a declined change leaves the control working.
  setSwitch(kMustTrumpRow, false);
  answer(true);
  EXPECT_FALSE(switchOn(kMustTrumpRow));
  EXPECT_FALSE(settings_.rules().mustTrumpWhenVoid);
  EXPECT_FALSE(readSavedMatch(store_).has_value());
  EXPECT_FALSE(gtk_widget_get_visible(control(kGameplayNote)));
  EXPECT_EQ(matchesEnded_, 0) << "no match was running";
}

TEST_F(SettingsScreenTest, OnlineTheGuardedControlsKeepTheirValues) {
  open(RunningGame::online);
  EXPECT_TRUE(gtk_widget_get_visible(control(kGameplayNote)));
  setSwitch(kMustBeatRow, true);
  choose(std::string(prefkeys::kAiDifficulty), 3);
  // One notice for each of the two attempts.
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_FALSE(switchOn(kMustBeatRow));
  // Index 1 is normal, the stored difficulty; the attempt above picked index 3.
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(control(std::string(prefkeys::kAiDifficulty)))), 1);
  EXPECT_FALSE(settings_.rules().mustBeat);
  EXPECT_EQ(settings_.aiDifficulty(), AiDifficulty::normal);
}

TEST_F(SettingsScreenTest, ConfirmingAChangeDuringALocalMatchEndsIt) {
  // No save is written, so the running match by itself is what makes the guard ask.
  open(RunningGame::singlePlayer);
  choose(std::string(prefkeys::kAiDifficulty), 2);
  answer(true);
  EXPECT_EQ(settings_.aiDifficulty(), AiDifficulty::hard);
  EXPECT_EQ(matchesEnded_, 1);
}

TEST_F(SettingsScreenTest, FollowsChangesMadeElsewhereAndRelabelsForANewLanguage) {
  open(RunningGame::none);
  settings_.setSoundOn(false);
  // Checked without pumping the loop: the redraw happens within the setter's notification.
  EXPECT_FALSE(switchOn(std::string(prefkeys::kSoundOn)));

  choose(std::string(prefkeys::kLanguage), 2);
  EXPECT_EQ(settings_.language(), AppLanguage::russian);
  // The new texts are waited for, as the rebuild need not be finished when the choice returns.
  ASSERT_TRUE(gt::pumpUntil([this] { return contains(gt::labelTexts(page_), "Настройки"); }));
  const auto texts = gt::labelTexts(page_);
  EXPECT_TRUE(contains(texts, "Звук")) << "rows relabelled";
  EXPECT_FALSE(contains(texts, "Settings"));
  EXPECT_FALSE(switchOn(std::string(prefkeys::kSoundOn))) << "rebuilt controls show the stored values";
  // Looked up by name again, because a widget pointer taken before the rebuild may no longer be
  // valid.
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(control(std::string(prefkeys::kLanguage)))), 2);
}

TEST_F(SettingsScreenTest, ResetAsksAndKeepsUndo) {
  settings_.setUndoEnabled(false);
  settings_.setSoundOn(false);
  open(RunningGame::none);
  gtk_button_clicked(GTK_BUTTON(control("reset")));
  gt::pumpPending();
  // Just the reset's own question: with nothing running or saved, the guard adds none.
  ASSERT_EQ(asked_.size(), 1u);
  answer(true);
  EXPECT_TRUE(switchOn(std::string(prefkeys::kSoundOn)));
  EXPECT_FALSE(switchOn(std::string(prefkeys::kUndoEnabled)));
}

TEST_F(SettingsScreenTest, TheAboutRowOpensTheAboutPanel) {
  open(RunningGame::none);
  gtk_button_clicked(GTK_BUTTON(control("about")));
  ASSERT_NE(about_, nullptr);
  gtk_button_clicked(GTK_BUTTON(gt::find(about_, kAboutClose)));
  EXPECT_EQ(aboutClosed_, 1);
  // Releases the reference taken when the panel was shown.
  g_object_unref(about_);
  gtk_button_clicked(GTK_BUTTON(control("back")));
  EXPECT_EQ(closed_, 1);
}

TEST(AboutAddresses, SchemeIsRemovedFromTheFront) {
  const std::pair<const char*, const char*> cases[] = {{"https://tamrik.example/", "tamrik.example/"},
                                                       {"http://a.b/c", "a.b/c"},
                                                       {"ftp://a.b", "ftp://a.b"},
                                                       {"tamrik.example/https://", "tamrik.example/https://"}};
  for (const auto& [address, shown] : cases) EXPECT_EQ(withoutScheme(address), shown) << address;
}

// Borrows the display check and the recording urls_. It does not call open(), so window_ stays
// null and each test releases its own panel.
class AboutPanelTest : public SettingsScreenTest {};

// In Russian the panel says nothing in English: the only Latin letters left are in the addresses and
// the licence's name.
TEST_F(AboutPanelTest, InRussianEveryTextButTheAddressesAndTheLicenceIsRussian) {
  const auto& configuration = aboutConfiguration();
  GtkWidget* panel = g_object_ref_sink(createAboutPanel(i18n::Language::russian, &urls_, [] {}));
  const std::vector<std::string> names{withoutScheme(configuration.website), withoutScheme(configuration.iconModelPage),
                                       std::string(kLicenceName)};
  for (const std::string& text : gt::labelTexts(panel)) {
    // Skips only a label that equals one of the names, so a name set inside an English sentence
    // would still fail.
    if (contains(names, text)) continue;
    // Looking at single bytes is enough: in UTF-8 the bytes of a Cyrillic letter are 0x80 or above
    // and cannot fall into the ranges A-Z or a-z.
    const bool latin =
        std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    EXPECT_FALSE(latin) << text;
  }
  // Destroying takes the widget apart, but the memory stays until the reference taken above is
  // dropped.
  gtk_widget_destroy(panel);
  g_object_unref(panel);
}

TEST_F(AboutPanelTest, LinksOpenTheirPagesAndTheWebsiteFollowsTheLanguage) {
  const auto& configuration = aboutConfiguration();
  for (const auto language : {i18n::Language::english, i18n::Language::russian}) {
    // The recorder is shared by both rounds, so the second must not see the first one's addresses.
    urls_.opened.clear();
    int closed = 0;
    GtkWidget* panel = g_object_ref_sink(createAboutPanel(language, &urls_, [&closed] { ++closed; }));
    GtkWidget* website = gt::find(panel, kAboutWebsite);
    ASSERT_NE(website, nullptr);
    // The label keeps one address in both languages, while the click opens websiteRussian for
    // Russian.
    EXPECT_EQ(gt::labelTexts(website).at(0), withoutScheme(configuration.website)) << "same text in every language";
    gtk_button_clicked(GTK_BUTTON(website));
    gtk_button_clicked(GTK_BUTTON(gt::find(panel, kAboutModelPage)));
    gtk_button_clicked(GTK_BUTTON(gt::find(panel, kAboutLicence)));
    gtk_button_clicked(GTK_BUTTON(gt::find(panel, kAboutClose)));
    // In the order of the clicks above, since the opened addresses are compared as a sequence.
    const std::vector<std::string> expected{
        std::string(language == i18n::Language::russian ? configuration.websiteRussian : configuration.website),
        std::string(configuration.iconModelPage), std::string(kLicencePage)};
    EXPECT_EQ(urls_.opened, expected);
    EXPECT_EQ(closed, 1);
    const auto texts = gt::labelTexts(panel);
    EXPECT_TRUE(contains(texts, i18n::text(language, i18n::Text::aboutAppName)));
    EXPECT_TRUE(contains(texts, "CC BY 4.0"));
    EXPECT_TRUE(contains(texts, configuration.makerNotice.in(language)));
    EXPECT_TRUE(contains(texts, i18n::format(language, i18n::Message::aboutIconModel,
                                             {i18n::text(language, i18n::Text::aboutIconModelName),
                                              configuration.iconModelAuthor.in(language)})));
    EXPECT_TRUE(contains(texts, i18n::format(language, i18n::Message::aboutVersion, {versionText()})));
    gtk_widget_destroy(panel);
    g_object_unref(panel);
  }
}

// The app's frame around the screen: the root menu in a navigator, with the settings screen wired.
class OpenedFromTheMenuTest : public SettingsScreenTest {
 protected:
  void SetUp() override {
    SettingsScreenTest::SetUp();
    // The skip in the base SetUp returns only from that function, so without this check the
    // widgets below would be built with no display.
    if (IsSkipped()) return;
    navigator_ = std::make_unique<Navigator>(loop_);
    screens_.settings = [](ShellContext context, RunningGame running) { return createSettingsPage(context, running); };
    // The context points at members of this fixture, and it is filled before the menu is built
    // from it.
    context_.navigator = navigator_.get();
    context_.settings = &settings_;
    context_.loop = &loop_;
    context_.screens = &screens_;
    context_.onlineMatchInProgress = &online_;
    navigator_->showRoot(createRootMenu(context_));
    window_ = gt::showInWindow(navigator_->widget());
    gt::pumpPending();
  }
  void TearDown() override {
    // Taken out first, so that destroying the window does not destroy the navigator's widget with
    // it. The navigator is still alive here and goes last. After a skip window_ is null and there
    // is nothing to remove.
    if (window_ != nullptr) gtk_container_remove(GTK_CONTAINER(window_), navigator_->widget());
    SettingsScreenTest::TearDown();
    window_ = nullptr;
    navigator_.reset();
  }

  // Declared before navigator_, which is built on it, so the loop is destroyed after the
  // navigator.
  GLibLoop loop_;
  std::unique_ptr<Navigator> navigator_;
  ScreenFactories screens_;
  ShellContext context_;
  bool online_ = false;
};

TEST_F(OpenedFromTheMenuTest, TheSettingsEntryOpensTheScreenWhoseSwitchesWriteTheirPreference) {
  const auto soundSwitch = std::string(prefkeys::kSoundOn);
  // The menu lays itself out once it knows its size.
  GtkWidget* entry = nullptr;
  // Searched for anew on every turn, and accepted only once it is laid out, because a tap needs a
  // widget with a place and a size.
  ASSERT_TRUE(gt::pumpUntil([&] {
    entry = gt::findByText(navigator_->widget(), "Settings");
    return entry != nullptr && gt::laidOut(entry);
  }));
  gt::tap(entry);
  ASSERT_TRUE(gt::pumpUntil([&] { return gt::find(navigator_->widget(), soundSwitch) != nullptr; }));

  GtkWidget* sound = gt::find(navigator_->widget(), soundSwitch);
  gtk_switch_set_active(GTK_SWITCH(sound), FALSE);
  // Read straight after the switch changes, with no pumping, so the write has to happen in the
  // switch's own handler.
  EXPECT_EQ(store_.getBool(prefkeys::kSoundOn), false);
  EXPECT_FALSE(settings_.soundOn());

  const std::size_t depth = navigator_->depth();
  gtk_button_clicked(GTK_BUTTON(gt::find(navigator_->widget(), "back")));
  // The depth drops at once, while the page's widgets may stay a little longer, so the next check
  // waits for them to go.
  EXPECT_EQ(navigator_->depth(), depth - 1);
  EXPECT_TRUE(gt::pumpUntil([&] { return gt::find(navigator_->widget(), soundSwitch) == nullptr; }));
}

}  // namespace
}  // namespace tamrik::ui::settings
