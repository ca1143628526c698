// The drawn panels in a real (off-screen) GTK window: where they stand, which buttons they carry, what
// Enter does, and that the panel sheet paints them.
#include "ui/table/prompts_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/table/prompts_testing.h"

namespace tamrik::table {
namespace {

using i18n::Language;

// Together these make up the 21 points in the widow text: 11 for the ace, 10 for the ten and
// nothing for the six.
constexpr Card kAceOfHearts{Suit::hearts, Rank::ace};
constexpr Card kTenOfHearts{Suit::hearts, Rank::ten};
constexpr Card kSixOfSpades{Suit::spades, Rank::six};

using testing::collect;
using testing::plainButton;
using testing::pump;

// Leaves out the labels inside buttons, which GTK makes as children of the button, so tests can
// compare the panel's own texts in order and check the button captions separately.
std::vector<std::string> labelsOf(GtkWidget* panel) {
  std::vector<GtkWidget*> widgets;
  collect(panel, widgets);
  std::vector<std::string> texts;
  for (GtkWidget* widget : widgets) {
    if (GTK_IS_LABEL(widget) && !GTK_IS_BUTTON(gtk_widget_get_parent(widget))) {
      texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    }
  }
  return texts;
}

std::vector<GtkWidget*> buttonsOf(GtkWidget* panel) {
  std::vector<GtkWidget*> widgets;
  collect(panel, widgets);
  std::vector<GtkWidget*> buttons;
  for (GtkWidget* widget : widgets) {
    if (GTK_IS_BUTTON(widget)) buttons.push_back(widget);
  }
  return buttons;
}

std::string buttonLabel(GtkWidget* button) { return gtk_button_get_label(GTK_BUTTON(button)); }

// Where a widget lies in the overlay's coordinates.
GdkRectangle placeOf(GtkWidget* widget, GtkWidget* overlay) {
  // Only width and height survive from the allocation. Its x and y are relative to the widget's
  // window, not to the overlay, so the translation overwrites them.
  GdkRectangle rect;
  gtk_widget_get_allocation(widget, &rect);
  gtk_widget_translate_coordinates(widget, overlay, 0, 0, &rect.x, &rect.y);
  return rect;
}

// An off-screen window with an overlay over a white table stand-in.
class PromptLayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to be set before gtk_init_check, because the accessibility bridge looks at the variable
    // while GTK starts.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);  // no accessibility bus in tests
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }

  void SetUp() override {
    window_ = gtk_offscreen_window_new();
    overlay_ = gtk_overlay_new();
    GtkWidget* table = gtk_drawing_area_new();
    g_signal_connect(table, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgb(cr, 1, 1, 1);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(overlay_), table);
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    resize(1280, 720);
    gtk_widget_show_all(window_);
    // The layer reads rows_ through the lambda at each placement, so a test can change or reset
    // the field and then call reposition().
    layer_ = std::make_unique<PromptLayer>(GTK_OVERLAY(overlay_), Language::english, plainButton,
                                           [this] { return rows_; });
    pump();
  }
  void TearDown() override {
    // The layer goes first: its destructor still disconnects from the overlay, which the window's
    // destruction takes with it.
    layer_.reset();
    gtk_widget_destroy(window_);
    pump();
  }

  void resize(int width, int height) {
    // The request makes the overlay at least this large and the window resize keeps it from
    // staying larger, so going from 1280 down to 400 works too.
    gtk_widget_set_size_request(overlay_, width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    settle();
  }
  // Runs what is pending, then lays the window out at once rather than on the next frame.
  void settle() {
    pump();
    // An allocation can itself queue work, as placeChild does for a lesson whose width has
    // changed, so the loop is run once more afterwards.
    gtk_container_check_resize(GTK_CONTAINER(window_));
    pump();
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  // The expected positions follow from these two: the widow panel starts at 363 = 335 + 28 and the
  // clear-trick panel ends at 488 = 500 - 12.
  std::optional<TableRows> rows_ = TableRows{335, 500};
  std::unique_ptr<PromptLayer> layer_;
};

TEST_F(PromptLayerTest, WidowPanelStandsBelowTheTableCardsAndAnswersTakeOrRefuse) {
  std::vector<bool> answers;
  layer_->showWidow({kAceOfHearts, kTenOfHearts, kSixOfSpades}, [&](bool take) { answers.push_back(take); });
  settle();
  GtkWidget* panel = layer_->panel();
  ASSERT_NE(panel, nullptr);
  const GdkRectangle at = placeOf(panel, overlay_);
  EXPECT_LE(at.width, 360);
  EXPECT_GT(at.width, 300) << "the long text should fill the panel";
  EXPECT_EQ(at.x, (1280 - at.width) / 2);
  EXPECT_EQ(at.y, 363);
  EXPECT_EQ(labelsOf(panel), std::vector<std::string>{
                                 "These three are worth 21 points, and they count to you whether you take them or not."});
  const std::vector<GtkWidget*> buttons = buttonsOf(panel);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttonLabel(buttons[0]), "Take");
  EXPECT_EQ(buttonLabel(buttons[1]), "Refuse");
  // The click answers false but leaves the panel up, since closing it is the caller's part. Enter
  // can therefore still give the default answer after it, and both arrive in order.
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  EXPECT_TRUE(layer_->activateDefault());
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(PromptLayerTest, PutBackPanelHasNoButtonUntilAllCardsAreChosen) {
  int confirmed = 0;
  // One of three chosen leaves two to go. As no button exists, Enter has nothing to run either,
  // which the last check of this block covers.
  layer_->showDiscard(3, 1, [&] { ++confirmed; });
  settle();
  EXPECT_EQ(labelsOf(layer_->panel()), std::vector<std::string>{"Put 2 more cards back"});
  EXPECT_TRUE(buttonsOf(layer_->panel()).empty());
  EXPECT_FALSE(layer_->activateDefault());

  // Replaces the first panel with a new one instead of changing it, so the texts and buttons have
  // to be collected again.
  layer_->showDiscard(3, 3, [&] { ++confirmed; });
  settle();
  EXPECT_EQ(labelsOf(layer_->panel()), std::vector<std::string>{"Their points still count to you."});
  const std::vector<GtkWidget*> buttons = buttonsOf(layer_->panel());
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttonLabel(buttons[0]), "OK");
  EXPECT_TRUE(layer_->activateDefault());
  EXPECT_EQ(confirmed, 1);
}

TEST_F(PromptLayerTest, ClearTrickPanelEndsTwelvePixelsAboveTheHandAndFollowsTheTable) {
  int answered = 0;
  layer_->showClearTrick([&] { ++answered; });
  settle();
  GdkRectangle at = placeOf(layer_->panel(), overlay_);
  // The bottom edge is checked rather than y, because the panel's height depends on the fonts and
  // the button.
  EXPECT_EQ(at.y + at.height, 488);

  // Before the table has loaded it stands at half the height.
  rows_.reset();
  // Resetting rows_ alone moves nothing; the panel is placed again only when GTK allocates it.
  layer_->reposition();
  settle();
  at = placeOf(layer_->panel(), overlay_);
  EXPECT_EQ(at.y + at.height, 360);
  gtk_button_clicked(GTK_BUTTON(buttonsOf(layer_->panel()).at(0)));
  EXPECT_EQ(answered, 1);
}

TEST_F(PromptLayerTest, RoundSummaryIsCentredWithItsRows) {
  int answered = 0;
  // From the first triple to the second, seats 0 and 2 go up by 4 and seat 1 stays the same. That
  // is why the pair's row reads "+4 marks" and the row for Athos shows a dash.
  const RoundRecord record{1, true, 95, 25, {2, 0, 5}, {6, 0, 9}};
  layer_->showRoundResult(record, {"You", "Athos", "Porthos"}, [&] { ++answered; });
  settle();
  // Short names are shown whole.
  for (GtkWidget* widget : [&] {
         std::vector<GtkWidget*> all;
         collect(layer_->panel(), all);
         return all;
       }()) {
    if (GTK_IS_LABEL(widget)) {
      // This catches cells that Pango cuts while drawing. A name shortened by fittedLabel would
      // not show up here but in the exact texts compared below.
      EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget))))
          << gtk_label_get_text(GTK_LABEL(widget));
    }
  }
  const GdkRectangle at = placeOf(layer_->panel(), overlay_);
  EXPECT_EQ(at.x, (1280 - at.width) / 2);
  EXPECT_EQ(at.y, (720 - at.height) / 2);
  EXPECT_EQ(labelsOf(layer_->panel()),
            (std::vector<std::string>{"Round over", "Athos", "95", "—", "You + Porthos", "25", "+4 marks"}));
  EXPECT_TRUE(layer_->activateDefault());
  EXPECT_EQ(answered, 1);

  // A name too long for the widest name column even at the smallest size is cut with an ellipsis.
  layer_->showRoundResult(record, {"You", "Athos", "Porthos the Magnificent of Pierrefonds and of All Gascony"}, [] {});
  settle();
  std::vector<GtkWidget*> all;
  collect(layer_->panel(), all);
  int cut = 0;
  for (GtkWidget* widget : all) {
    if (!GTK_IS_LABEL(widget)) continue;
    const std::string text = gtk_label_get_text(GTK_LABEL(widget));
    int width = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &width, nullptr);
    EXPECT_LE(width, gtk_widget_get_allocated_width(widget)) << text;
    // fittedLabel writes the ellipsis into the label's text, so it can be found there; a cell cut
    // by Pango would still return its full text.
    if (text.ends_with("…")) {
      ++cut;
      EXPECT_EQ(text.rfind("You + Porthos the Magnificent", 0), 0u) << text;
    }
  }
  EXPECT_EQ(cut, 1);
  // The long name takes all the room the name column may have, and the columns with the panel's
  // frame must still add up to no more than the summary limit.
  EXPECT_LE(placeOf(layer_->panel(), overlay_).width, 480);
}

// The Russian change of marks names them in full ("+4 штрафных очка"): it is shown whole, and both
// rows keep one width for the column so that it lines up.
TEST_F(PromptLayerTest, RoundSummaryShowsTheLongerRussianChangeWholeInOneColumn) {
  // The new layer is made before the old one is destroyed, so for a moment both listen to the same
  // overlay. That works because each places only its own panel and cover.
  layer_ = std::make_unique<PromptLayer>(GTK_OVERLAY(overlay_), Language::russian, plainButton,
                                         [this] { return rows_; });
  const RoundRecord record{1, true, 95, 25, {2, 0, 5}, {6, 0, 9}};
  layer_->showRoundResult(record, {"Вы", "Атос", "Портос"}, [] {});
  settle();
  std::vector<GtkWidget*> all;
  collect(layer_->panel(), all);
  std::vector<int> changeWidths;
  for (GtkWidget* widget : all) {
    if (!GTK_IS_LABEL(widget)) continue;
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget))))
        << gtk_label_get_text(GTK_LABEL(widget));
    // The class picks out the change cells, one in each row; the dash has its cell too, so two
    // widths are expected.
    if (gtk_style_context_has_class(gtk_widget_get_style_context(widget), "tamrik-prompt-change")) {
      changeWidths.push_back(gtk_widget_get_allocated_width(widget));
    }
  }
  EXPECT_EQ(labelsOf(layer_->panel()),
            (std::vector<std::string>{"Раздача окончена", "Атос", "95", "—", "Вы + Портос", "25", "+4 штрафных очка"}));
  ASSERT_EQ(changeWidths.size(), 2u);
  EXPECT_EQ(changeWidths[0], changeWidths[1]);
}

TEST_F(PromptLayerTest, GameOverOffersPlayAgainByDefaultAndMenu) {
  std::vector<MatchOverChoice> choices;
  // The 2 is the goat's seat, Porthos in the list of names. The summary lists the seats in their
  // order, not sorted by marks.
  layer_->showGameOver({2, {7, 9, 13}}, {"You", "Athos", "Porthos"},
                       [&](MatchOverChoice choice) { choices.push_back(choice); });
  settle();
  EXPECT_EQ(labelsOf(layer_->panel()), (std::vector<std::string>{"Game over", "Porthos is the goat", "You", "7",
                                                                  "Athos", "9", "Porthos", "13"}));
  const std::vector<GtkWidget*> buttons = buttonsOf(layer_->panel());
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttonLabel(buttons[0]), "Play Again");
  EXPECT_EQ(buttonLabel(buttons[1]), "Menu");
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  // Choosing Menu did not close the panel, so the default is still there and adds playAgain as the
  // second choice.
  EXPECT_TRUE(layer_->activateDefault());
  EXPECT_EQ(choices, (std::vector<MatchOverChoice>{MatchOverChoice::menu, MatchOverChoice::playAgain}));
}

TEST_F(PromptLayerTest, LessonCoversTheWholeTableAndKeepsItsPanelOffTheEdges) {
  int dismissed = 0;
  // Narrow enough for the edges to set the width: 400 - 2 * 20 = 360 is less than the 420 the
  // lesson may take otherwise.
  resize(400, 700);
  layer_->showLesson([&] { ++dismissed; });
  settle();
  ASSERT_NE(layer_->cover(), nullptr);
  const GdkRectangle cover = placeOf(layer_->cover(), overlay_);
  EXPECT_EQ(cover.width, 400);
  EXPECT_EQ(cover.height, 700);
  // The cover takes every press, so nothing below it reacts.
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops the event's reference to its window, so the event needs one of its own;
  // otherwise the cover would lose its window.
  press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(layer_->cover())));
  press->button.button = 1;
  press->button.x = 10;
  press->button.y = 10;
  EXPECT_TRUE(gtk_widget_event(layer_->cover(), press));
  gdk_event_free(press);

  const GdkRectangle at = placeOf(layer_->panel(), overlay_);
  EXPECT_LE(at.width, 400 - 40);
  EXPECT_EQ(at.x, (400 - at.width) / 2);
  const std::vector<std::string> texts = labelsOf(layer_->panel());
  // Title, body and order line plus twelve chips. The chips stand at 2 to 13, between the body and
  // the order line, and run from the weakest trump to the strongest.
  ASSERT_EQ(texts.size(), 3u + 12u);
  EXPECT_EQ(texts.front(), "Twelve trumps, one suit");
  EXPECT_EQ(texts[2], "K♣");
  EXPECT_EQ(texts[13], "6♣");
  EXPECT_EQ(texts.back(), "Weakest to strongest. The six of clubs beats everything.");
  // The chips wrap inside the panel: every chip lies within it, and each line is centred in it.
  std::vector<GtkWidget*> all;
  collect(layer_->panel(), all);
  for (GtkWidget* widget : all) {
    if (!GTK_IS_LABEL(widget) || !gtk_style_context_has_class(gtk_widget_get_style_context(widget), "tamrik-lesson-chip")) continue;
    const GdkRectangle chip = placeOf(widget, overlay_);
    // 22 is the lesson panel's padding on each side; the border adds one more pixel, so the chips
    // have a little slack against this bound.
    EXPECT_GE(chip.x, at.x + 22) << gtk_label_get_text(GTK_LABEL(widget));
    EXPECT_LE(chip.x + chip.width, at.x + at.width - 22) << gtk_label_get_text(GTK_LABEL(widget));
    GtkWidget* line = gtk_widget_get_parent(widget);
    const GdkRectangle lineAt = placeOf(line, overlay_);
    // Positions and widths are whole pixels, so centring can be off by a fraction; hence a
    // tolerance instead of equality.
    EXPECT_NEAR(lineAt.x + lineAt.width / 2.0, at.x + at.width / 2.0, 1.5);
  }
  const std::vector<GtkWidget*> buttons = buttonsOf(layer_->panel());
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttonLabel(buttons[0]), "Got it");
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  EXPECT_EQ(dismissed, 1);

  // clear() must take away the cover as well as the panel, and the default action with them, so
  // that Enter finds nothing to do.
  layer_->clear();
  settle();
  EXPECT_EQ(layer_->panel(), nullptr);
  EXPECT_EQ(layer_->cover(), nullptr);
  EXPECT_FALSE(layer_->activateDefault());
}

TEST_F(PromptLayerTest, ButtonsOfAReplacedPanelNoLongerAnswer) {
  std::vector<bool> answers;
  layer_->showWidow({kAceOfHearts, kTenOfHearts, kSixOfSpades}, [&](bool take) { answers.push_back(take); });
  settle();
  GtkWidget* take = buttonsOf(layer_->panel()).at(0);
  // The reference is taken before the unparent, which drops the one held by the button's box; in
  // the other order the button could be freed at once.
  g_object_ref(take);
  gtk_widget_unparent(take);  // keep the old button alive outside the panel
  layer_->showClearTrick([] {});
  settle();
  // The button still has its callback, but showClearTrick has raised the generation since it was
  // made, so the callback returns before it reaches the answer.
  gtk_button_clicked(GTK_BUTTON(take));
  g_object_unref(take);
  EXPECT_TRUE(answers.empty());
}

TEST_F(PromptLayerTest, PanelsArePaintedWithTheTranslucentDarkFill) {
  layer_->showDiscard(3, 0, [] {});
  settle();
  const GdkRectangle at = placeOf(layer_->panel(), overlay_);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(window_, cr);
  cairo_destroy(cr);
  // Pending drawing has to reach the surface's memory before its bytes are read directly.
  cairo_surface_flush(image);
  const auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    // The stride counts bytes, so it is added before the cast, while x counts 32-bit pixels and is
    // added after it. Each pixel holds alpha, red, green and blue from the highest byte down,
    // which the shifts below take apart.
    const auto* p = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(image)) + x;
    return std::array<int, 3>{static_cast<int>((*p >> 16) & 0xFF), static_cast<int>((*p >> 8) & 0xFF),
                              static_cast<int>(*p & 0xFF)};
  };
  // Inside the panel's padding: #1F2315 at 96 % over white ≈ (40, 44, 30).
  const auto inside = pixel(at.x + 8, at.y + 6);
  // Red comes to 31 * 0.96 + 255 * 0.04 = 39.96, and green and blue to 43.8 and 30.36 in the same
  // way. The tolerance of 3 allows for rounding while blending.
  EXPECT_NEAR(inside[0], 40, 3);
  EXPECT_NEAR(inside[1], 44, 3);
  EXPECT_NEAR(inside[2], 30, 3);
  // Well away from the panel the table shows through.
  EXPECT_EQ(pixel(20, 20), (std::array<int, 3>{255, 255, 255}));
  cairo_surface_destroy(image);
}

}  // namespace
}  // namespace tamrik::table
