#include "ui/game/game_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <vector>

#include "base/asset_paths.h"
#include "core/match_runner.h"
#include "ui/cards/card_faces.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/navigator.h"
#include "ui/table/prompts_on_table.h"

namespace tamrik::ui {
namespace {

TEST(GameTableGeometry, ThePanelWidthIsClampedAndSmallScreensGetTheCompactPanel) {
  struct Case {
    SafeInsets insets;
    double width;
    double height;
    double panelWidth;
    bool compact;
  };
  const Case cases[] = {
      {{}, 1280, 720, 252, false},       // 1144 wide, clamped
      {{}, 388, 720, 252, false},        // exactly 252
      {{}, 387, 720, 251, true},         // below 252: compact
      {{}, 300, 720, 174, true},         // 164, clamped up
      {{}, 1280, 559, 252, true},        // too low
      {{}, 1280, 560, 252, false},
      {{40, 0, 0, 0}, 460, 720, 244, true},  // the left inset counts twice
  };
  for (const Case& c : cases) {
    const table::TableGeometry g = gameTableGeometry(c.insets, c.width, c.height);
    EXPECT_DOUBLE_EQ(g.panelWidth, c.panelWidth) << c.width << " x " << c.height;
    EXPECT_EQ(g.compactPanel, c.compact) << c.width << " x " << c.height;
    EXPECT_DOUBLE_EQ(g.panelHeight, c.compact ? 68 : 128);
    EXPECT_DOUBLE_EQ(g.topReserve, 112);
    EXPECT_DOUBLE_EQ(g.left, c.insets.left);
  }
  EXPECT_EQ(tableButtonsOrigin({}), (std::pair<double, double>{12, 12}));
  EXPECT_EQ(tableButtonsOrigin({30, 20, 0, 0}), (std::pair<double, double>{28, 32}));
}

// A real window with the game screen as its only page.
class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    openWindow();
  }

  void openWindow() {
    // Simulated keys reach GDK as core X events.
    g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);  // no accessibility bus in tests
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    settings_.setTutorialMode(false);
    settings_.setTapToClear(false);
    settings_.setAnimationSpeed(AnimationSpeed::instant);
    settings_.setAiDifficulty(AiDifficulty::easy);
    navigator_ = std::make_unique<Navigator>(loop_);
    context_.navigator = navigator_.get();
    context_.settings = &settings_;
    context_.loop = &loop_;
    context_.screens = &screens_;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 720);
    // Inside a focusable box, as in the runner's window, so the keyboard focus has somewhere to go.
    GtkWidget* view = gtk_event_box_new();
    gtk_widget_set_can_focus(view, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), view);
    gtk_container_add(GTK_CONTAINER(view), navigator_->widget());
  }
  void TearDown() override { closeWindow(); }

  // The program goes away: the window with its pages; the preferences store stays.
  void closeWindow() {
    navigator_.reset();  // while its widget is still in the window
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Runs the main loop until `done` holds, for at most 30 seconds.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
  }

  // A real key press and release through the X server, into the window.
  void pressKey(guint keyval, GdkModifierType modifiers) {
    GdkWindow* window = gtk_widget_get_window(window_);
    ASSERT_TRUE(gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_PRESS));
    ASSERT_TRUE(gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_RELEASE));
    gdk_display_sync(gdk_window_get_display(window));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  GameScreen& open(std::optional<SavedMatch> resume) {
    GtkWidget* page = createGameScreen(context_, std::move(resume));
    navigator_->showRoot(page);
    gtk_widget_show_all(window_);
    // Without a window manager the window takes the keyboard focus itself.
    pumpUntil([this] { return gtk_widget_get_mapped(window_); });
    gdk_window_focus(gtk_widget_get_window(window_), GDK_CURRENT_TIME);
    pumpUntil([this] { return gtk_window_is_active(GTK_WINDOW(window_)) == TRUE; });
    return *gameScreenOf(page);
  }

  GLibLoop loop_;
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  ScreenFactories screens_;  // none: the menu over the match only needs to open and close
  ShellContext context_;
  std::unique_ptr<Navigator> navigator_;
  GtkWidget* window_ = nullptr;
};

// A new match whose first deal leaves the widow to an opponent, so the human's first question is a card.
SavedMatch matchWithWidowOwner(bool human) {
  for (std::int64_t seed = 1;; ++seed) {
    DealRng rng(seed);
    if ((widowOwner(deal(shuffle(rng))) == 0) == human) {
      return SavedMatch{AiDifficulty::easy, MatchState{seed, 0, {}, kDefaultRules}, {}};
    }
  }
}

std::vector<int> cardNumbers(const std::vector<table::CardSprite*>& sprites) {
  std::vector<int> numbers;
  for (const table::CardSprite* sprite : sprites) numbers.push_back(sprite->card().number());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

TEST_F(GameWindow, TheLessonFollowsTheFirstDealOnlyWithTheTutorialOn) {
  for (const bool tutorial : {true, false}) {
    settings_.setTutorialMode(tutorial);
    GameScreen& screen = open(matchWithWidowOwner(false));
    ASSERT_TRUE(pumpUntil([&screen] {
      LocalMatchSession* session = screen.host()->session();
      return session && session->playPending();
    })) << tutorial;
    EXPECT_EQ(screen.prompts().isLessonShown(), tutorial);
    closeWindow();
    openWindow();
  }
}

bool sameImage(const scene::Image& a, const scene::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  cairo_surface_flush(a.surface());
  cairo_surface_flush(b.surface());
  const int stride = cairo_image_surface_get_stride(a.surface());
  if (stride != cairo_image_surface_get_stride(b.surface())) return false;
  const unsigned char* pixels = cairo_image_surface_get_data(a.surface());
  return std::equal(pixels, pixels + stride * a.height(), cairo_image_surface_get_data(b.surface()));
}

// The drawing of `card` for `language`, rendered as the table's face set renders it.
scene::Image faceDrawing(Card card, i18n::Language language, double pixelRatio) {
  const std::string file = cards::faceFileName(cards::cardCode(card), i18n::languageCode(language));
  std::ifstream in(assetPath("assets/" + file), std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return cards::renderSvg(svg, cards::kFaceRenderSize, pixelRatio);
}

TEST_F(GameWindow, TheCardsCarryTheCornerIndicesOfTheScreensLanguage) {
  for (const i18n::Language language : {i18n::Language::english, i18n::Language::russian}) {
    context_.language = language;
    GameScreen& screen = open(matchWithWidowOwner(false));
    // Until the human is asked for a card, so that no move is running when the window closes.
    ASSERT_TRUE(pumpUntil([&screen] {
      LocalMatchSession* session = screen.host()->session();
      return session && session->playPending() && screen.table().hasCardArt();
    }));
    // Jacks, Queens and aces are lettered differently in the two languages (J В, Q Д, A Т).
    const std::vector<table::CardSprite*> hand = screen.table().sprites(table::Zone::human);
    const auto lettered = std::find_if(hand.begin(), hand.end(), [](const table::CardSprite* sprite) {
      const Rank rank = sprite->card().rank();
      return rank == Rank::jack || rank == Rank::queen || rank == Rank::ace;
    });
    ASSERT_NE(lettered, hand.end());
    const scene::Image& shown = (*lettered)->face().sprite().image;
    // Faces are made at the screen's scale factor, a whole number.
    const double ratio = std::floor(shown.width() / cards::kFaceRenderSize.x);
    const auto other = language == i18n::Language::russian ? i18n::Language::english : i18n::Language::russian;
    EXPECT_TRUE(sameImage(shown, faceDrawing((*lettered)->card(), language, ratio))) << i18n::languageCode(language);
    EXPECT_FALSE(sameImage(shown, faceDrawing((*lettered)->card(), other, ratio))) << i18n::languageCode(language);
    closeWindow();
    openWindow();
  }
}

TEST_F(GameWindow, CardsArePlayedWithTheKeyboardAndCtrlZTakesTheLastOneBack) {
  GameScreen& screen = open(matchWithWidowOwner(false));
  auto humanCards = [&screen] { return screen.table().sprites(table::Zone::human).size(); };
  auto playPending = [&screen] {
    LocalMatchSession* session = screen.host()->session();
    return session && session->playPending();
  };
  ASSERT_TRUE(pumpUntil(playPending));
  ASSERT_EQ(humanCards(), 7u);
  EXPECT_FALSE(screen.isUndoShown()) << "no undo before the human's second decision";

  // Right focuses a playable card, Enter plays it.
  pressKey(GDK_KEY_Right, GdkModifierType(0));
  pressKey(GDK_KEY_Return, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return humanCards() == 6u && playPending(); }));
  EXPECT_TRUE(screen.isUndoShown());
  const MatchSnapshot second = *screen.host()->session()->currentSnapshot();

  // Space plays too.
  pressKey(GDK_KEY_Right, GdkModifierType(0));
  pressKey(GDK_KEY_space, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return humanCards() == 5u && playPending(); }));

  // Ctrl+Z takes the last card back: the same question as before it, with six cards in hand.
  pressKey(GDK_KEY_z, GDK_CONTROL_MASK);
  ASSERT_TRUE(pumpUntil([&] { return humanCards() == 6u && playPending(); }));
  EXPECT_EQ(*screen.host()->session()->currentSnapshot(), second);
  const std::optional<SavedMatch> saved = readSavedMatch(store_);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->decisions, second.decisions);

  // Escape opens the menu over the match; back closes it, and with nothing changed the match goes on.
  const LocalMatchSession* session = screen.host()->session();
  pressKey(GDK_KEY_Escape, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 2; }));
  pressKey(GDK_KEY_Escape, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 1; }));
  EXPECT_EQ(screen.host()->session(), session);
  EXPECT_TRUE(playPending());
}

// A page popped stays on screen while it slides out; its match must not go on (and save) meanwhile.
TEST_F(GameWindow, APoppedGameScreenPutsItsMatchDownBeforeItsPageHasGone) {
  navigator_->showRoot(gtk_label_new("root"));
  gtk_widget_show_all(window_);
  GtkWidget* page = createGameScreen(context_, matchWithWidowOwner(false));
  Task<void> pushed = navigator_->push(page, PageTransition::slide, "game");
  GameScreen& screen = *gameScreenOf(page);
  ASSERT_TRUE(pumpUntil([&screen] {
    LocalMatchSession* session = screen.host()->session();
    return session && session->playPending();
  }));
  g_object_ref(page);
  navigator_->pop();
  // Held by its slide until the transition ends.
  ASSERT_NE(gameScreenOf(page), nullptr) << "the page went at once: nothing to check";
  EXPECT_TRUE(screen.host()->session()->stopped());
  EXPECT_FALSE(screen.host()->session()->playPending());
  g_object_unref(page);
}

TEST_F(GameWindow, TheWidowIsTakenAndPutBackByKeyboardAndTheMatchResumesWithTheSameCardsAfterARestart) {
  GameScreen* screen = &open(matchWithWidowOwner(true));
  ASSERT_TRUE(pumpUntil([&] { return screen->prompts().openPrompt() != nullptr; }));

  // An arrow with no card to move to leaves the keyboard on the table: Enter still answers the widow
  // panel's default button (take), and the put-back choice opens on the table.
  pressKey(GDK_KEY_Right, GdkModifierType(0));
  pressKey(GDK_KEY_Return, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return screen->table().isChoosingPutBack(); }));
  for (int chosen = 1; chosen <= 3; ++chosen) {
    pressKey(GDK_KEY_Right, GdkModifierType(0));
    pressKey(GDK_KEY_Return, GdkModifierType(0));
    ASSERT_TRUE(pumpUntil([&] { return screen->table().chosenPutBack().size() == static_cast<std::size_t>(chosen); }));
  }
  // With three chosen, Enter confirms the panel's OK.
  pressKey(GDK_KEY_Return, GdkModifierType(0));
  auto playPending = [&screen] {
    LocalMatchSession* session = screen->host()->session();
    return session && session->playPending();
  };
  ASSERT_TRUE(pumpUntil(playPending));
  const std::vector<int> hand = cardNumbers(screen->table().sprites(table::Zone::human));
  ASSERT_EQ(hand.size(), 7u);
  const std::optional<SavedMatch> saved = readSavedMatch(store_);
  ASSERT_TRUE(saved.has_value());
  ASSERT_GE(saved->decisions.size(), 2u);
  EXPECT_EQ(saved->decisions[0], Decision(WidowDecision{true}));
  ASSERT_TRUE(std::holds_alternative<DiscardDecision>(saved->decisions[1]));

  // Started again: Resume replays to the same question with the same hand.
  closeWindow();
  openWindow();
  screen = &open(readSavedMatch(store_));
  ASSERT_TRUE(pumpUntil(playPending));
  EXPECT_EQ(cardNumbers(screen->table().sprites(table::Zone::human)), hand);
  EXPECT_EQ(readSavedMatch(store_), saved);
  EXPECT_FALSE(screen->host()->session()->replaying());
}

TEST_F(GameWindow, ChangingAnAgreementBehindTheMenuRestartsTheMatchAfterTheNotice) {
  GameScreen& screen = open(matchWithWidowOwner(false));
  auto playPending = [&screen] {
    LocalMatchSession* session = screen.host()->session();
    return session && session->playPending();
  };
  ASSERT_TRUE(pumpUntil(playPending));
  const std::int64_t seed = *screen.host()->seed();

  pressKey(GDK_KEY_Escape, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 2; }));
  TableRules rules = settings_.rules();
  rules.mustBeat = !rules.mustBeat;
  settings_.setRules(rules);  // as the settings screen reached from the menu would
  pressKey(GDK_KEY_Escape, GdkModifierType(0));
  ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 1; }));
  EXPECT_EQ(*screen.host()->seed(), seed) << "nothing restarts before the notice is dismissed";

  // The notice stands over the pages in the navigator's overlay; Enter is its button.
  auto noticeShown = [this] {
    GList* children = gtk_container_get_children(GTK_CONTAINER(navigator_->widget()));
    const guint count = g_list_length(children);
    g_list_free(children);
    return count > 1;
  };
  ASSERT_TRUE(pumpUntil(noticeShown));
  pressKey(GDK_KEY_Return, GdkModifierType(0));
  // The new match is dealt from the clock: its first question may be a card or the widow.
  ASSERT_TRUE(pumpUntil([&] {
    return screen.host()->seed() != seed && (playPending() || screen.prompts().openPrompt() != nullptr);
  }));
  EXPECT_EQ(screen.host()->rules().mustBeat, rules.mustBeat);
  EXPECT_FALSE(screen.host()->settingsDifferFromMatch());
}

TEST_F(GameWindow, AgainstMasterTheMatchWaitsForTheNeuralWorkerAndClosingStopsItMidMatch) {
  settings_.setAiDifficulty(AiDifficulty::master);
  GtkWidget* page = createGameScreen(context_, std::nullopt);
  GameScreen& screen = *gameScreenOf(page);
  EXPECT_EQ(screen.host()->session(), nullptr) << "no match before the worker has started";
  navigator_->showRoot(page);
  gtk_widget_show_all(window_);
  ASSERT_TRUE(pumpUntil([&] { return screen.host()->session() != nullptr; }));
  EXPECT_EQ(screen.host()->difficulty(), AiDifficulty::master);
  // Let the computer seats start deciding, then leave with the match running.
  pumpUntil([&] { return screen.table().turn().has_value(); });
  closeWindow();
}

}  // namespace
}  // namespace tamrik::ui
