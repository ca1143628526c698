#include "ui/online/online_table_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings/gtk_testing.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/navigator.h"
#include "ui/table/prompts_on_table.h"
#include "ui/table/table_scene.h"

namespace tamrik::ui {
namespace {

using online::ConnStatus;
using testing::pumpPending;
using testing::pumpUntil;

// The player sits at table seat 1: table seat 1 is local seat 0, seat 2 local 1, seat 0 local 2.
constexpr int kMySeat = 1;

online::ServerMessage event(online::MatchEvent match) { return online::EventMessage{std::move(match)}; }

CardList handOf(std::initializer_list<int> numbers) {
  CardList hand;
  for (const int number : numbers) hand.push_back(cardOf(number));
  return hand;
}

std::vector<int> numbersAt(const table::TableScene& table, table::Zone zone) {
  std::vector<int> numbers;
  for (const table::CardSprite* sprite : table.sprites(zone)) numbers.push_back(sprite->card().number());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::string accessibleName(GtkWidget* widget) { return atk_object_get_name(gtk_widget_get_accessible(widget)); }

// The labels of the shell's menu buttons under `root`, in order.
std::vector<std::string> menuButtonLabels(GtkWidget* root) {
  std::vector<std::string> labels;
  for (GtkWidget* button : testing::findAll(root, "menu-button")) labels.push_back(accessibleName(button));
  return labels;
}

// The tooltips of the widgets under `root` that carry one (the table's round buttons), in tree order.
std::vector<std::string> tooltipsUnder(GtkWidget* root) {
  std::vector<std::string> tooltips;
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
    if (gchar* tooltip = gtk_widget_get_tooltip_text(widget)) {
      tooltips.emplace_back(tooltip);
      g_free(tooltip);
    }
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
        (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
      }, &visit);
    }
  };
  visit(root);
  return tooltips;
}

// A press and release in the middle of `button`, once it is on screen.
void tap(GtkWidget* button) {
  ASSERT_TRUE(pumpUntil([button] { return gtk_widget_get_mapped(button) && testing::laidOut(button); }));
  testing::tap(button);
  pumpPending();
}

// A real window whose root page holds one online table view, as the multiplayer screen holds it.
class OnlineTableWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
    ASSERT_TRUE(testing::displayAvailable()) << "no display";
    i18n::decodeLabels();
    settings_.setTutorialMode(false);
    settings_.setTapToClear(false);
    settings_.setAnimationSpeed(AnimationSpeed::instant);
    navigator_ = std::make_unique<Navigator>(loop_);
    context_.navigator = navigator_.get();
    context_.settings = &settings_;
    context_.loop = &loop_;
    context_.screens = &screens_;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 720);
    gtk_container_add(GTK_CONTAINER(window_), navigator_->widget());
    page_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    navigator_->showRoot(page_);
    OnlineTableView::Setup setup;
    setup.rules = kDefaultRules;
    setup.names = {"Ann", "Bob", "Cid"};
    setup.mySeat = kMySeat;
    setup.send = [this](const online::ClientMessage& message) { sent_.push_back(message); };
    setup.leave = [this] { ++leaves_; };
    view_ = std::make_unique<OnlineTableView>(context_, setup);
    gtk_box_pack_start(GTK_BOX(page_), view_->widget(), TRUE, TRUE, 0);
    // As the multiplayer screen does: back on the table opens the menu over the match.
    navigator_->setBackHandler(page_, [this] { view_->openMenu(); });
    gtk_widget_show_all(window_);
    ASSERT_TRUE(pumpUntil([this] { return gtk_widget_get_mapped(window_) == TRUE; }));
    gdk_window_focus(gtk_widget_get_window(window_), GDK_CURRENT_TIME);
    pumpUntil([this] { return gtk_window_is_active(GTK_WINDOW(window_)) == TRUE; }, 5);
  }

  void TearDown() override {
    if (view_) gtk_container_remove(GTK_CONTAINER(page_), view_->widget());
    view_.reset();
    navigator_.reset();
    if (window_) gtk_widget_destroy(window_);
    pumpPending();
  }

  void pressKey(guint keyval) {
    GdkWindow* window = gtk_widget_get_window(window_);
    ASSERT_TRUE(gdk_test_simulate_key(window, -1, -1, keyval, GdkModifierType(0), GDK_KEY_PRESS));
    ASSERT_TRUE(gdk_test_simulate_key(window, -1, -1, keyval, GdkModifierType(0), GDK_KEY_RELEASE));
    gdk_display_sync(gdk_window_get_display(window));
    pumpPending();
  }

  table::TableScene& table() { return view_->table(); }

  GLibLoop loop_;
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  ScreenFactories screens_;
  ShellContext context_;
  std::unique_ptr<Navigator> navigator_;
  GtkWidget* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  std::unique_ptr<OnlineTableView> view_;
  std::vector<online::ClientMessage> sent_;
  int leaves_ = 0;
};


// The player's hand: local seat 0 holds it; the other 17 cards lie face down as placeholders.
const CardList kHand = handOf({2, 5, 8, 13, 17, 20, 24});

TEST_F(OnlineTableWindow, TheServersMessagesReachTheTableInLocalSeatsAndThePlayersCardGoesBack) {
  // Names on the plates from the start, the dealt hand at the player's seat.
  EXPECT_EQ(table().seatName(0), "Ann");
  EXPECT_EQ(table().seatName(1), "Bob");
  view_->enqueue(event(online::DealEvent{kHand, 0}));
  ASSERT_TRUE(pumpUntil([&] { return table().sprites(table::Zone::human).size() == 7; }));
  EXPECT_EQ(numbersAt(table(), table::Zone::human), (std::vector<int>{2, 5, 8, 13, 17, 20, 24}));
  EXPECT_EQ(table().sprites(table::Zone::seat1).size(), 7u);
  EXPECT_EQ(table().sprites(table::Zone::widow).size(), 3u);

  // Table seat 2 (local 1) leads card 1, which the table showed nowhere yet: it takes the place of one
  // of seat 1's placeholders and goes to the trick.
  view_->enqueue(event(online::RolesEvent{0, {1, 2}}));
  view_->enqueue(event(online::TrickStartEvent{2, 0}));
  view_->enqueue(event(online::CardPlayedEvent{2, cardOf(1)}));
  ASSERT_TRUE(pumpUntil([&] { return numbersAt(table(), table::Zone::trick) == std::vector<int>{1}; }));
  EXPECT_EQ(table().sprites(table::Zone::seat1).size(), 6u);

  // The server asks the player (table seat 1) for a card; one is legal. Right focuses it, Return plays
  // it, and the answer carries the request's id.
  online::PlayAsk ask;
  ask.id = 7;
  ask.seat = kMySeat;
  ask.hand = kHand;
  ask.legalCards = handOf({2});
  ask.trickLeader = 2;
  ask.trickPlays = {Play{2, cardOf(1)}};
  ask.soloistSeat = 0;
  view_->enqueue(online::RequestMessage{ask});
  ASSERT_TRUE(pumpUntil([&] { return table().playable().contains(cardOf(2)); }));
  pressKey(GDK_KEY_Right);
  pressKey(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return !sent_.empty(); }));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], online::ClientMessage(online::PlayAnswer{7, cardOf(2)}));
  EXPECT_EQ(numbersAt(table(), table::Zone::trick), (std::vector<int>{1, 2}));

  // A seat taken over by the computer is renamed from the next "roomState".
  online::RoomState room;
  room.code = "ABCDEF";
  room.seats = {{0, "Cid", false, true}, {1, "Ann", false, true}, {2, "Bob", true, false}};
  room.yourSeat = kMySeat;
  view_->enqueue(room);
  ASSERT_TRUE(pumpUntil([&] { return table().seatName(1) == "Computer 2"; }));
  EXPECT_EQ(table().seatName(2), "Cid");
  // The player's card has flown to its slot (a flight cut short by the table's end is left to the
  // scene's teardown).
  EXPECT_TRUE(pumpUntil([&] { return table().sprite(cardOf(2))->position() == table().centerSlot(3, 1); }));
}

TEST_F(OnlineTableWindow, TheBannerShowsWhileTheConnectionIsDownAndANoteGoesOverTheTable) {
  struct Case {
    ConnStatus status;
    bool shown;
  };
  const Case cases[] = {
      {ConnStatus::connected, false},   {ConnStatus::disconnected, true}, {ConnStatus::reconnecting, true},
      {ConnStatus::connected, false},   {ConnStatus::reconnecting, true}, {ConnStatus::connecting, false},
      {ConnStatus::idle, false},
  };
  for (const Case& c : cases) {
    view_->setConnectionStatus(c.status);
    pumpPending();
    EXPECT_EQ(view_->isReconnectingBannerShown(), c.shown) << static_cast<int>(c.status);
  }
  view_->showNote("The deals did not match the table's promise");
  GtkWidget* note = testing::find(view_->widget(), "quiet-note");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(note));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(note)), "The deals did not match the table's promise");
}

TEST_F(OnlineTableWindow, TheMarksOfTheFinishedMatchShowAndEitherActionOfItsPanelLeavesTheTable) {
  view_->enqueue(event(online::DealEvent{kHand, 0}));
  // Table seats 0, 1, 2 hold 4, 0, 9 marks: local seat 0 is table seat 1.
  view_->enqueue(event(online::MatchFinishedEvent{0, {4, 0, 9}}));
  ASSERT_TRUE(pumpUntil([&] { return view_->prompts().isMatchOverShown(); }));
  EXPECT_EQ(table().marks(), (std::array<int, 3>{0, 9, 4}));
  const std::vector<GtkWidget*> actions = testing::findAll(view_->widget(), "menu-button");
  ASSERT_EQ(actions.size(), 2u) << "the end-of-match panel's two actions";
  tap(actions[0]);
  ASSERT_TRUE(pumpUntil([&] { return leaves_ == 1; }));

  // The other action, on a second view at the same point.
  gtk_container_remove(GTK_CONTAINER(page_), view_->widget());
  OnlineTableView::Setup setup;
  setup.names = {"Ann", "Bob", "Cid"};
  setup.mySeat = kMySeat;
  setup.send = [](const online::ClientMessage&) {};
  setup.leave = [this] { ++leaves_; };
  view_ = std::make_unique<OnlineTableView>(context_, setup);
  gtk_box_pack_start(GTK_BOX(page_), view_->widget(), TRUE, TRUE, 0);
  gtk_widget_show(view_->widget());
  view_->enqueue(event(online::DealEvent{kHand, 0}));
  view_->enqueue(event(online::MatchFinishedEvent{0, {4, 0, 9}}));
  ASSERT_TRUE(pumpUntil([&] { return view_->prompts().isMatchOverShown(); }));
  const std::vector<GtkWidget*> again = testing::findAll(view_->widget(), "menu-button");
  ASSERT_EQ(again.size(), 2u);
  tap(again[1]);
  ASSERT_TRUE(pumpUntil([&] { return leaves_ == 2; }));
}

TEST_F(OnlineTableWindow, EscapeOpensTheMenuOfAnOnlineMatchWithoutNewGame) {
  // One round button over the table, and no undo.
  EXPECT_EQ(tooltipsUnder(view_->widget()),
            std::vector<std::string>{std::string(i18n::text(context_.language, i18n::Text::mpLeaveRoom))});
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return navigator_->depth() == 2 && !menuButtonLabels(navigator_->topPage()).empty(); }));
  const std::vector<std::string> entries = menuButtonLabels(navigator_->topPage());
  const std::string newGame(i18n::label(context_.language, i18n::Label::menuNewGame));
  EXPECT_EQ(std::count(entries.begin(), entries.end(), newGame), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), std::string(i18n::label(context_.language, i18n::Label::menuLeaveTable))), 1)
      << "the online menu offers Leave the table";
  // The table's own menu button opens it the same way; a second opening while it is up does nothing.
  view_->openMenu();
  pumpPending();
  EXPECT_EQ(navigator_->depth(), 2u);
}

}  // namespace
}  // namespace tamrik::ui
