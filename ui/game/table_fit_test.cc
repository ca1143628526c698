// The game screen's table at the smallest size the window allows and above: every part lies apart,
// with the longest names and table-log lines of both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/manual_loop.h"
#include "i18n/catalog.h"
#include "ui/game/game_screen.h"
#include "ui/shell/buttons.h"
#include "ui/shell/fonts.h"
#include "ui/table/table_layout.h"
#include "ui/table/table_log.h"
#include "ui/table/prompts_testing.h"
#include "ui/table/prompts_view.h"
#include "ui/table/table_parts.h"
#include "ui/table/table_scene.h"

namespace tamrik::ui {
namespace {

using scene::Vec2;
using table::TableGrid;

struct Box {
  std::string part;
  double left, top, right, bottom;
};

bool meet(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Box boxOf(std::string part, const scene::Component& component) {
  const Vec2 a = component.toScene({0, 0});
  const Vec2 b = component.toScene(component.size());
  return {std::move(part), std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A table as crowded as a match makes it, in one language: the two widest opponent names, the widest
// table-log line and badge with them, the tally and the marks in three and two digits, one opponent
// marked as the widow's owner.
class CrowdedTable {
 public:
  CrowdedTable(i18n::Language language, int owner) : table_(loop_, options(language)) {
    // The widest plates: every name tried on seat 1's plate with the owner dot showing.
    table_.setOwner(1);
    std::vector<std::pair<double, std::string>> names;
    for (const i18n::OpponentName& name : i18n::opponentNames()) {
      table_.setSeatName(1, std::string(name.in(language)));
      names.emplace_back(table_.plate(1).naturalWidth(), std::string(name.in(language)));
    }
    std::sort(names.rbegin(), names.rend());
    const std::array<std::string, 3> seatNames{std::string(i18n::text(language, i18n::Text::player1)),
                                               names[0].second, names[1].second};
    for (int seat = 0; seat < 3; ++seat) table_.setSeatName(seat, seatNames[seat]);
    table_.setOwner(owner);
    table_.setMarks({12, 12, 12});
    table_.setSeatPoints({120, 120, 120});
    table_.setRoundTally(120, 120, true);

    const table::TableLog log(language, seatNames);
    RoundRecord record;
    record.soloistSeat = owner;
    record.soloistPoints = 120;
    record.pairPoints = 120;
    widest(log.roundScored(record));
    for (int seat : {1, 2}) {
      widest(log.widowOwner(seat));
      widest(log.widowDecision(seat, true));
      widest(log.widowDecision(seat, false));
      widest(log.putBack(seat));
      widest(log.trickWon(seat, 120));
    }
    table_.setStatus(banner_);
    // Both opponents show the wider of the two badges.
    const table::SeatBadgeText take = log.widowBadge(true);
    const table::SeatBadgeText refuse = log.widowBadge(false);
    table_.setBadge(1, take.text, take.refused);
    table_.setBadge(2, refuse.text, refuse.refused);
    const table::SeatBadgeText& wider = table_.badge(1).size().x >= table_.badge(2).size().x ? take : refuse;
    for (int seat : {1, 2}) table_.setBadge(seat, wider.text, wider.refused);
  }

  // Where everything is on a scene of `width` × `height` with the game screen's geometry for it.
  std::vector<Box> boxesAt(double width, double height) {
    table_.setGeometry(gameTableGeometry({}, width, height));
    table_.resize(width, height);
    const TableGrid& grid = table_.grid();
    const double s = grid.scale;
    const double cardWidth = table::kCardWidth * s;
    const double cardHeight = table::kCardHeight * s;

    // The menu and undo buttons, 8 apart.
    const auto [left, top] = tableButtonsOrigin({});
    std::vector<Box> boxes{{"buttons", left, top, left + 2 * TableButton::kSize + 8, top + TableButton::kSize},
                           boxOf("score board", table_.scoreBoard())};
    // Fans and hand at their fullest (ten cards after the widow), the hand in four suit groups.
    for (int seat : {1, 2}) {
      const Vec2 first = table::opponentCardPosition(grid, seat, 10, 0);
      const Vec2 last = table::opponentCardPosition(grid, seat, 10, 9);
      const double scaled = table::kOpponentCardScale;
      boxes.push_back({"fan " + std::to_string(seat), first.x, first.y, last.x + cardWidth * scaled,
                       last.y + cardHeight * scaled});
      boxes.push_back(boxOf("plate " + std::to_string(seat), table_.plate(seat)));
      boxes.push_back(boxOf("badge " + std::to_string(seat), table_.badge(seat)));
    }
    const std::vector<double> hand = table::handCardXs(grid, {0, 0, 0, 1, 1, 1, 2, 2, 3, 3});
    boxes.push_back({"hand", hand.front(), grid.handTop, hand.back() + cardWidth, grid.handTop + cardHeight});
    boxes.push_back(
        {"lifted card", hand.front(), grid.handTop - table::kLift * s, hand.back() + cardWidth, grid.handTop});
    // The centre row: widow and put-back cards in the first three of six slots, or the trick in three.
    const Vec2 widow = table_.centerSlot(6, 0);
    const Vec2 trick = table_.centerSlot(3, 2);
    boxes.push_back({"centre row", std::min(widow.x, table_.centerSlot(3, 0).x), grid.centerRowTop,
                     std::max(trick.x, table_.centerSlot(6, 2).x) + cardWidth, grid.centerRowBottom()});
    boxes.push_back(boxOf("plate 0", table_.plate(0)));
    boxes.push_back(boxOf("tally", table_.tally()));
    boxes.push_back(boxOf("banner", table_.banner()));
    return boxes;
  }

  // What lies over what, or leaves the scene, at that size; nothing when every part lies apart.
  std::optional<std::string> clash(double width, double height) {
    const std::vector<Box> boxes = boxesAt(width, height);
    for (const Box& box : boxes) {
      if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height) return box.part + " leaves the table";
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        // A lifted card rises over the human's plate and the tally at every size, as the layout means.
        const bool lifted = boxes[i].part == "lifted card" || boxes[j].part == "lifted card";
        const bool below = boxes[i].part == "plate 0" || boxes[i].part == "tally" || boxes[j].part == "plate 0" ||
                           boxes[j].part == "tally";
        if (lifted && below) continue;
        if (lifted && (boxes[i].part == "hand" || boxes[j].part == "hand")) continue;
        if (meet(boxes[i], boxes[j])) return boxes[i].part + " meets " + boxes[j].part;
      }
    }
    return std::nullopt;
  }

 private:
  static table::TableOptions options(i18n::Language language) {
    table::TableOptions options;
    options.language = language;
    return options;
  }

  void widest(std::string line) {
    table_.setStatus(line);
    if (table_.banner().size().x > bannerWidth_) {
      bannerWidth_ = table_.banner().size().x;
      banner_ = std::move(line);
    }
  }

  ManualLoop loop_;
  table::TableScene table_;
  std::string banner_;
  double bannerWidth_ = 0;
};

struct Crowd {
  i18n::Language language;
  int owner;
};
constexpr Crowd kCrowds[] = {
    {i18n::Language::english, 1}, {i18n::Language::english, 2},
    {i18n::Language::russian, 1}, {i18n::Language::russian, 2},
};

std::string describe(const Crowd& crowd, double width, double height) {
  return std::string(crowd.language == i18n::Language::russian ? "ru" : "en") + ", owner " +
         std::to_string(crowd.owner) + ", " + std::to_string(static_cast<int>(width)) + " x " +
         std::to_string(static_cast<int>(height));
}

TEST(TableFitTest, EveryPartLiesApartAtTheMinimumSizeAndAtEveryLargerOne) {
  constexpr double kWidth = table::kMinimumTableWidth;
  constexpr double kHeight = table::kMinimumTableHeight;
  for (const Crowd& crowd : kCrowds) {
    CrowdedTable table(crowd.language, crowd.owner);
    // Along both edges of the allowed sizes pixel by pixel near the corner, then the whole range up
    // to a large desktop in coarser steps.
    for (double width = kWidth; width <= kWidth + 64; ++width) {
      for (double height : {kHeight, kHeight + 1, 720.0, 1000.0}) {
        EXPECT_EQ(table.clash(width, height), std::nullopt) << describe(crowd, width, height);
      }
    }
    for (double height = kHeight; height <= kHeight + 64; ++height) {
      for (double width : {kWidth, 1280.0, 1920.0}) {
        EXPECT_EQ(table.clash(width, height), std::nullopt) << describe(crowd, width, height);
      }
    }
    for (double width = kWidth; width <= 2560; width += 37) {
      for (double height = kHeight; height <= 1600; height += 29) {
        EXPECT_EQ(table.clash(width, height), std::nullopt) << describe(crowd, width, height);
      }
    }
  }
}

// The minimum is no larger than it must be: a little narrower or lower, something meets.
TEST(TableFitTest, ALittleBelowTheMinimumSomePartsMeet) {
  constexpr double kWidth = table::kMinimumTableWidth;
  constexpr double kHeight = table::kMinimumTableHeight;
  std::optional<std::string> narrower;
  std::optional<std::string> lower;
  for (const Crowd& crowd : kCrowds) {
    CrowdedTable table(crowd.language, crowd.owner);
    for (double height = kHeight; height <= 1600 && !narrower; height += 40) narrower = table.clash(kWidth - 8, height);
    for (double width = kWidth; width <= 2560 && !lower; width += 40) lower = table.clash(width, kHeight - 8);
  }
  EXPECT_TRUE(narrower.has_value()) << "8 pixels narrower still fits";
  EXPECT_TRUE(lower.has_value()) << "8 pixels lower still fits";
}

// ---------------------------------------------------------------------------------------------------
// Texts that fit, measured with the shipped fonts

constexpr i18n::Language kLanguages[] = {i18n::Language::english, i18n::Language::russian};

struct SceneSize {
  double width, height;
};
constexpr SceneSize kDesktopSizes[] = {{table::kMinimumTableWidth, table::kMinimumTableHeight}, {1280, 720}};

std::string describe(i18n::Language language, SceneSize size) {
  return std::string(language == i18n::Language::russian ? "ru " : "en ") + std::to_string(static_cast<int>(size.width)) +
         " x " + std::to_string(static_cast<int>(size.height));
}

// The rows of the game screen's table at that size.
table::TableGrid gameGrid(SceneSize size) {
  const table::TableGeometry geometry = gameTableGeometry({}, size.width, size.height);
  return table::tableGrid({size.width, size.height, geometry.left, geometry.top, geometry.right, geometry.bottom,
                           geometry.topReserve, geometry.panelWidth, geometry.panelHeight});
}

// The opponents' names of a language, widest first as a plate measures them.
std::vector<std::string> namesWidestFirst(i18n::Language language) {
  table::SeatPlate plate;
  std::vector<std::pair<double, std::string>> measured;
  for (const i18n::OpponentName& name : i18n::opponentNames()) {
    plate.setName(std::string(name.in(language)));
    measured.emplace_back(plate.naturalWidth(), std::string(name.in(language)));
  }
  std::sort(measured.rbegin(), measured.rend());
  std::vector<std::string> names;
  for (auto& [width, name] : measured) names.push_back(std::move(name));
  return names;
}

class FittingTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    ASSERT_TRUE(registerAppFonts()) << "the shipped fonts are needed to measure";
  }
};

// Every opponent's name, in both languages, shows whole on its seat plate and in the score board, with
// the owner's dot beside it, at the smallest window and at the usual one.
TEST_F(FittingTextTest, EveryOpponentNameShowsWholeOnThePlatesAndInTheScoreBoard) {
  for (i18n::Language language : kLanguages) {
    for (SceneSize size : kDesktopSizes) {
      ManualLoop loop;
      table::TableOptions options;
      options.language = language;
      table::TableScene table(loop, options);
      table.setGeometry(gameTableGeometry({}, size.width, size.height));
      table.resize(size.width, size.height);
      for (const i18n::OpponentName& opponent : i18n::opponentNames()) {
        const std::string name(opponent.in(language));
        for (int seat : {1, 2}) {
          table.setSeatName(seat, name);
          table.setOwner(seat);
          EXPECT_EQ(table.plate(seat).shownName(), name) << describe(language, size);
          EXPECT_EQ(table.scoreBoard().shownName(seat), name) << describe(language, size);
          // Inside the turn glow on both sides.
          const table::SeatPlate& plate = table.plate(seat);
          EXPECT_LE(plate.glow().position().x, 0);
          EXPECT_GE(plate.glow().position().x + plate.glow().size().x, plate.size().x + 6);
        }
      }
    }
  }
}

// The round and game summaries and their buttons in a real window, built with the shell's buttons.
class SummaryFitTest : public FittingTextTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    window_ = gtk_offscreen_window_new();
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), gtk_drawing_area_new());
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    layer_.reset();
    gtk_widget_destroy(window_);
    table::testing::pump();
  }

  table::PromptLayer& layer(i18n::Language language, SceneSize size) {
    layer_.reset();
    gtk_widget_set_size_request(overlay_, static_cast<int>(size.width), static_cast<int>(size.height));
    layer_ = std::make_unique<table::PromptLayer>(
        GTK_OVERLAY(overlay_), language,
        [](const std::string& label, int width, std::function<void()> onTap) {
          return MenuButton::create(label, std::move(onTap), width);
        },
        [size] {
          const table::TableGrid grid = gameGrid(size);
          return std::optional<table::TableRows>(table::TableRows{grid.centerRowBottom(), grid.handTop});
        });
    return *layer_;
  }
  void settle() {
    table::testing::pump();
    gtk_container_check_resize(GTK_CONTAINER(window_));
    table::testing::pump();
  }

  // Each label of the shown panel shows its whole text (not cut, not ellipsized) inside its allocation,
  // and each button its whole label; a message naming what does not.
  std::vector<std::string> cutTexts(const std::vector<std::string>& wanted) {
    std::vector<GtkWidget*> widgets;
    table::testing::collect(layer_->panel(), widgets);
    std::vector<std::string> cut;
    std::vector<std::string> shown;
    for (GtkWidget* widget : widgets) {
      if (GTK_IS_LABEL(widget)) {
        shown.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        if (pango_layout_is_ellipsized(layout) || width > gtk_widget_get_allocated_width(widget)) {
          cut.push_back("label " + shown.back());
        }
      } else if (std::string(gtk_widget_get_name(widget)) == "menu-button" && !MenuButton::showsWholeLabel(widget)) {
        cut.push_back("button");
      }
    }
    for (const std::string& text : wanted) {
      if (std::find(shown.begin(), shown.end(), text) == shown.end()) cut.push_back("missing " + text);
    }
    return cut;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  std::unique_ptr<table::PromptLayer> layer_;
};

TEST_F(SummaryFitTest, TheLongestNamesAndPlayAgainShowWholeInBothSummaries) {
  for (i18n::Language language : kLanguages) {
    const std::vector<std::string> widest = namesWidestFirst(language);
    const SeatNames names{std::string(i18n::text(language, i18n::Text::player1)), widest[0], widest[1]};
    for (SceneSize size : kDesktopSizes) {
      // The soloist alone, and the pair of the two widest names together in one row, with the longest
      // change of marks.
      RoundRecord record;
      record.soloistSeat = 0;
      record.soloistPoints = 25;
      record.pairPoints = 95;
      record.marksBefore = {0, 0, 0};
      record.marksAfter = {12, 12, 0};
      layer(language, size).showRoundResult(record, names, [] {});
      settle();
      EXPECT_EQ(cutTexts({names[0], names[1] + " + " + names[2]}), std::vector<std::string>{})
          << describe(language, size);

      MatchResult result;
      result.marks = {3, 12, 7};
      result.goat = 1;
      layer(language, size).showGameOver(result, names, [](table::MatchOverChoice) {});
      settle();
      EXPECT_EQ(cutTexts({names[0], names[1], names[2]}), std::vector<std::string>{}) << describe(language, size);
    }
  }
}

// On the lowest table the widow and put-back questions stand clear of the hand the player chooses
// from, in both languages.
TEST_F(SummaryFitTest, QuestionPanelsStayAboveTheHandAtTheMinimumSize) {
  const SceneSize size{table::kMinimumTableWidth, table::kMinimumTableHeight};
  const table::TableGrid grid = gameGrid(size);
  for (i18n::Language language : kLanguages) {
    const std::vector<std::function<void(table::PromptLayer&)>> questions{
        [](table::PromptLayer& shown) {
          shown.showWidow({Card{Suit::hearts, Rank::ace}, Card{Suit::hearts, Rank::ten}, Card{Suit::spades, Rank::king}},
                          [](bool) {});
        },
        [](table::PromptLayer& shown) { shown.showDiscard(3, 0, [] {}); },
        [](table::PromptLayer& shown) { shown.showDiscard(3, 3, [] {}); },
    };
    for (const auto& show : questions) {
      show(layer(language, size));
      settle();
      // In the overlay's coordinates: an overlay child's own allocation is relative to its window.
      int top = 0;
      int left = 0;
      gtk_widget_translate_coordinates(layer_->panel(), overlay_, 0, 0, &left, &top);
      const int height = gtk_widget_get_allocated_height(layer_->panel());
      ASSERT_GT(height, 0);
      EXPECT_LE(top + height, grid.handTop - table::kHandClearance) << describe(language, size);
      EXPECT_GE(top, grid.opponentsBottom) << "the panel stays below the opponents, " << describe(language, size);
    }
  }
}

}  // namespace
}  // namespace tamrik::ui
