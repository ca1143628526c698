/*
 * Checks the rules screen from its markup helper up to the whole page shown in a window. The tests
 * outside the fixture use no widgets, while the fixture skips its tests when there is no display.
 * open() puts a page with a chosen reader into a window and pumps the loop until the spinner has
 * gone; the tests then find widgets by name and read their labels. Layout and the size animation
 * advance while the loop runs, so such states are awaited with pumpUntil. The last test reaches
 * the page through the menu and the navigator instead of open().
 */
#include "ui/rules/rules_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/app_settings.h"
#include "ui/settings/gtk_testing.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/menu_screen.h"
#include "ui/shell/navigator.h"

namespace tamrik::rules {
namespace {

namespace gt = ui::testing;

TEST(RulesMarkup, BoldIsAccentColouredItalicIsItalicAndTextIsEscaped) {
  const std::vector<InlineSpan> spans{{true, false, "Ace"}, {false, false, " & <ten> "}, {false, true, "soloist"}};
  EXPECT_EQ(spansMarkup(spans, "#D9793F"),
            "<span foreground=\"#D9793F\" weight=\"bold\">Ace</span> &amp; &lt;ten&gt; <i>soloist</i>");
}

TEST(RulesAssets, TheShippedDocumentsAreFoundAndAMissingOneIsAbsent) {
  for (const auto language : {i18n::Language::english, i18n::Language::russian}) {
    const auto text = readShippedText(documentPath(language));
    ASSERT_TRUE(text.has_value()) << documentPath(language);
    EXPECT_FALSE(parseDocument(*text).empty());
  }
  EXPECT_EQ(readShippedText("assets/rules/rules_xx.md"), std::nullopt);
  EXPECT_EQ(readShippedText("assets/rules"), std::nullopt) << "a folder is not a document";
}

class RulesScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gt::displayAvailable()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no window was made.
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }
  // Opens the screen and waits until the load has ended (the spinner has gone).
  GtkWidget* open(i18n::Language language, AssetReader read) {
    page_ = createRulesScreen({language, [this] { ++closed_; }, std::move(read)});
    window_ = gt::showInWindow(page_);
    EXPECT_NE(gt::find(page_, kRulesSpinner), nullptr) << "a spinner while the load is pending";
    EXPECT_TRUE(gt::pumpUntil([this] { return gt::find(page_, kRulesSpinner) == nullptr; }));
    return page_;
  }
  std::vector<std::string> sectionTitles() {
    std::vector<std::string> titles;
    // The title must be the first label of a header; at(0) throws, and so fails the test, if a
    // header has none.
    for (GtkWidget* header : gt::findAll(page_, kSectionHeader)) titles.push_back(gt::labelTexts(header).at(0));
    return titles;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  int closed_ = 0;
};

TEST_F(RulesScreenTest, ShowsTheSectionsOfTheChosenLanguage) {
  const std::map<i18n::Language, std::string> firstTitles{{i18n::Language::english, "The game in brief"},
                                                          {i18n::Language::russian, "Коротко об игре"}};
  for (const auto& [language, firstTitle] : firstTitles) {
    open(language, readShippedText);
    const auto titles = sectionTitles();
    ASSERT_EQ(titles.size(), 9u);
    EXPECT_EQ(titles.front(), firstTitle);
    EXPECT_EQ(gt::find(page_, kRulesFailure), nullptr);
    // open() overwrites window_, so each round destroys its own window. Setting the pointer to
    // null keeps TearDown from destroying the last one again.
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
}

TEST_F(RulesScreenTest, AnUnreadableDocumentShowsOnlyTheFailureText) {
  std::string asked;
  // open() waits for the load to end, so `asked` holds the requested path by the time it is
  // compared.
  open(i18n::Language::russian, [&asked](const std::string& path) -> std::optional<std::string> {
    asked = path;
    return std::nullopt;
  });
  EXPECT_EQ(asked, "assets/rules/rules_ru.md");
  GtkWidget* failure = gt::find(page_, kRulesFailure);
  ASSERT_NE(failure, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(failure)), "Не удалось загрузить правила.");
  EXPECT_EQ(gt::find(page_, kRulesList), nullptr);
}

TEST_F(RulesScreenTest, SectionsStartCollapsedAndTogglingOpensAndClosesThem) {
  open(i18n::Language::english, [](const std::string&) -> std::optional<std::string> {
    return "# A\n**Bold** text\n- item\n\n# B\n";
  });
  const auto headers = gt::findAll(page_, kSectionHeader);
  ASSERT_EQ(headers.size(), 1u) << "B has no blocks";
  GtkWidget* heading = gt::find(page_, kSectionHeading);
  ASSERT_NE(heading, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(heading)), "B");

  GtkWidget* body = gt::find(page_, kSectionBody);
  // The allocated height follows in a later layout pass, so it is awaited. The bound of 1 rather
  // than 0 allows for a one-pixel allocation.
  ASSERT_TRUE(gt::pumpUntil([body] { return gtk_widget_get_allocated_height(body) <= 1; }));
  EXPECT_EQ(sectionBodyProgress(body), 0.0);

  gtk_button_clicked(GTK_BUTTON(headers[0]));
  ASSERT_TRUE(gt::pumpUntil([body] { return sectionBodyProgress(body) == 1.0; }));
  ASSERT_TRUE(gt::pumpUntil([body] { return gtk_widget_get_allocated_height(body) > 20; }));
  const auto texts = gt::labelTexts(body);
  // A list item makes two labels, the bullet and its text, and the bold markup leaves no trace in
  // the label's plain text.
  EXPECT_EQ(texts, (std::vector<std::string>{"Bold text", "•", "item"}));

  gtk_button_clicked(GTK_BUTTON(headers[0]));
  ASSERT_TRUE(gt::pumpUntil([body] { return sectionBodyProgress(body) == 0.0; }));
  EXPECT_TRUE(gt::pumpUntil([body] { return gtk_widget_get_allocated_height(body) <= 1; }));
}

TEST_F(RulesScreenTest, TheBackArrowClosesTheScreen) {
  open(i18n::Language::english, readShippedText);
  GtkWidget* back = gt::find(page_, "back");
  ASSERT_NE(back, nullptr);
  gtk_button_clicked(GTK_BUTTON(back));
  EXPECT_EQ(closed_, 1);
}

TEST_F(RulesScreenTest, TheMenusRulesButtonOpensTheRulesInTheShellsLanguage) {
  MemoryPreferenceStore store;
  AppSettings settings{store};
  ui::GLibLoop loop;
  ui::Navigator navigator{loop};
  ui::ScreenFactories screens;
  screens.rules = [](ui::ShellContext context) { return createRulesPage(context); };
  bool online = false;
  ui::ShellContext context;
  context.navigator = &navigator;
  context.settings = &settings;
  context.loop = &loop;
  context.screens = &screens;
  context.onlineMatchInProgress = &online;
  context.language = i18n::Language::russian;
  // The route captures by reference and reads the context when it is opened, so both locals must
  // stay alive as long as the navigator can open it.
  navigator.addRoute("/rules", [&screens, &context] { return screens.rules(context); });
  navigator.showRoot(ui::createRootMenu(context));
  window_ = gt::showInWindow(navigator.widget());

  // The menu lays itself out once it knows its size.
  const std::string tooltip(i18n::label(i18n::Language::russian, i18n::Label::tooltipRules));
  GtkWidget* button = nullptr;
  ASSERT_TRUE(gt::pumpUntil([&] {
    button = gt::findByText(navigator.widget(), tooltip);
    return button != nullptr && gt::laidOut(button);
  }));
  gt::tap(button);
  ASSERT_TRUE(gt::pumpUntil([&] { return gt::findAll(navigator.widget(), kSectionHeader).size() == 9; }));
  // open() was not used here, so page_ is set by hand for sectionTitles() to search.
  page_ = navigator.topPage();
  EXPECT_EQ(sectionTitles().front(), "Коротко об игре");
  const auto texts = gt::labelTexts(page_);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Правила"), texts.end()) << "the title";

  // The navigator is a local and dies at the end of this body, before TearDown destroys the
  // window. Taking its widget out first keeps the window from destroying it along with itself.
  gtk_container_remove(GTK_CONTAINER(window_), navigator.widget());
}

}  // namespace
}  // namespace tamrik::rules
