// The multiplayer screen in a window under the test's X display, opened from the root menu, against a
// real tamrik-server on a loopback port: keys go in as GDK events, what the screen shows is read from
// its widgets.
#include "ui/online/multiplayer_screen.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/preferences.h"
#include "server/testing/server_process.h"
#include "ui/settings/gtk_testing.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/menu_screen.h"
#include "ui/shell/navigator.h"

#ifndef TAMRIK_SERVER_BINARY
#error "the build sets TAMRIK_SERVER_BINARY"
#endif

namespace tamrik::ui {
namespace {

namespace gt = ui::testing;
namespace names = lobbywidgets;
using i18n::Language;
using i18n::Text;

// A loopback port nothing listens on at the moment.
int freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// A key pressed and released in `window`, as GDK delivers it. The events' times step on by 600 ms
// each, as a player's keys do, so that a button's tap cooldown (500 ms) takes the next press.
void pressKey(GtkWidget* window, guint keyval) {
  static guint32 eventTime = 0;
  eventTime = std::max(eventTime + 600, static_cast<guint32>(g_get_monotonic_time() / 1000));
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    event->key.time = eventTime;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  gt::pumpPending();
}

class MultiplayerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gt::displayAvailable()) GTEST_SKIP() << "no display";
    navigator_ = std::make_unique<Navigator>(loop_);
    serverUrl_ = server_.url();
    screens_.multiplayer = [this](ShellContext context) {
      EventLoop& loop = *context.loop;
      return createMultiplayerScreen(std::move(context), createGameClientConnection(loop, serverUrl_));
    };
    context_.navigator = navigator_.get();
    context_.settings = &settings_;
    context_.loop = &loop_;
    context_.screens = &screens_;
    context_.onlineMatchInProgress = &onlineMatch_;
    navigator_->addRoute("/multiplayer", [this] { return screens_.multiplayer(context_); });
    navigator_->showRoot(createRootMenu(context_));
    window_ = gt::showInWindow(navigator_->widget());
    gt::pumpPending();
  }
  void TearDown() override {
    if (window_ != nullptr) {
      gtk_container_remove(GTK_CONTAINER(window_), navigator_->widget());
      gtk_widget_destroy(window_);
    }
    navigator_.reset();
  }

  // The menu's Play online opens the screen.
  void openScreen() {
    GtkWidget* entry = nullptr;
    ASSERT_TRUE(gt::pumpUntil([&] {
      entry = gt::findByText(navigator_->widget(), "Play online");
      return entry != nullptr && gt::laidOut(entry);
    }));
    gt::tap(entry);
    ASSERT_TRUE(gt::pumpUntil([&] { return lobby() != nullptr && gt::laidOut(widget(names::kName)); }));
  }
  LobbyController* lobby() const { return lobbyControllerOf(navigator_->topPage()); }
  GtkWidget* page() const { return navigator_->topPage(); }
  GtkWidget* widget(const char* name) const { return gt::find(page(), name); }
  GtkWidget* focus() const { return gtk_window_get_focus(GTK_WINDOW(window_)); }
  std::string shownView() const { return gtk_stack_get_visible_child_name(GTK_STACK(widget(names::kViews))); }
  std::string note() const {
    GtkWidget* label = gt::find(page(), "quiet-note");
    return label != nullptr && gtk_widget_get_visible(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
  }
  void type(const std::string& text) {
    for (const char c : text) pressKey(window_, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  }
  // Tab until `target` has the focus; false when it never gets it.
  bool tabTo(GtkWidget* target) {
    for (int presses = 0; presses < 12 && focus() != target; ++presses) pressKey(window_, GDK_KEY_Tab);
    return focus() == target;
  }
  bool waitForView(const std::string& name) {
    return gt::pumpUntil([&] { return lobby() != nullptr && shownView() == name; }, 30);
  }

  server::testing::ServerProcess server_{TAMRIK_SERVER_BINARY, {}};
  std::string serverUrl_;
  GLibLoop loop_;
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  std::unique_ptr<Navigator> navigator_;
  ScreenFactories screens_;
  ShellContext context_;
  bool onlineMatch_ = false;
  GtkWidget* window_ = nullptr;
};

TEST_F(MultiplayerScreenTest, AKeyboardPlayerOpensATableLeavesItAndDealsAnother) {
  store_.setString(prefkeys::kOnlineAiSkill, "3");
  openScreen();
  // The stored strength arrives: Master is the chosen chip.
  const std::vector<GtkWidget*> chips = gt::findAll(page(), names::kStrengthChip);
  ASSERT_EQ(chips.size(), 4u);
  ASSERT_TRUE(gt::pumpUntil([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chips[3])) != FALSE; }));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chips[i])));

  // The name field has the focus; the player types over the default name.
  ASSERT_EQ(focus(), widget(names::kName));
  gtk_editable_select_region(GTK_EDITABLE(widget(names::kName)), 0, -1);
  type("Ann");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widget(names::kName))), "Ann");

  // Tab to "open a table" and Return.
  ASSERT_TRUE(tabTo(widget(names::kOpenTable)));
  EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(window_)));
  pressKey(window_, GDK_KEY_Return);
  ASSERT_TRUE(waitForView("room"));
  const std::string code = lobby()->state().code;
  EXPECT_EQ(code.size(), 6u);
  const std::vector<std::string> roomTexts = gt::labelTexts(gtk_stack_get_child_by_name(GTK_STACK(widget(names::kViews)), "room"));
  EXPECT_NE(std::find(roomTexts.begin(), roomTexts.end(), code), roomTexts.end());
  EXPECT_NE(std::find(roomTexts.begin(), roomTexts.end(), "Ann (you)"), roomTexts.end());
  EXPECT_EQ(gt::findAll(page(), names::kSeatRow).size(), 1u);
  EXPECT_TRUE(gtk_widget_is_visible(widget(names::kDeal)));
  EXPECT_EQ(store_.getString(prefkeys::kDisplayName), "Ann");

  // Escape in the room leaves the table: the form again, on a closed connection.
  pressKey(window_, GDK_KEY_Escape);
  ASSERT_TRUE(waitForView("form"));
  EXPECT_TRUE(lobby()->state().code.empty());

  // Another table, dealt at once: Deal has the focus in the host's room.
  ASSERT_TRUE(tabTo(widget(names::kOpenTable)));
  pressKey(window_, GDK_KEY_Return);
  ASSERT_TRUE(waitForView("room"));
  EXPECT_NE(lobby()->state().code, code);
  ASSERT_EQ(focus(), widget(names::kDeal));
  pressKey(window_, GDK_KEY_Return);
  ASSERT_TRUE(waitForView("table"));
  EXPECT_TRUE(onlineMatch_);
  GtkWidget* table = gtk_stack_get_child_by_name(GTK_STACK(widget(names::kViews)), "table");
  EXPECT_TRUE(gt::pumpUntil([&] { return gt::laidOut(table); }));

  // Leaving for the root menu closes the screen and lowers the online-match flag.
  navigator_->popToRoot();
  EXPECT_FALSE(onlineMatch_);
}

TEST_F(MultiplayerScreenTest, TheServersAnswersShowAsNotesInTheScreensLanguage) {
  openScreen();
  // A code nobody opened, in lower case with blanks: the server answers that no such table exists.
  gtk_entry_set_text(GTK_ENTRY(widget(names::kCode)), "  zzzzzz ");
  gtk_widget_grab_focus(widget(names::kCode));
  pressKey(window_, GDK_KEY_Return);
  ASSERT_TRUE(gt::pumpUntil([&] { return note() == i18n::text(Language::english, Text::mpErrRoomNotFound); }, 30));
  EXPECT_EQ(shownView(), "form");

  // The same in Russian, after a change of language.
  navigator_->changeLanguage(Language::russian);
  gt::pumpPending();
  const std::vector<std::string> texts = gt::labelTexts(page());
  EXPECT_NE(std::find(texts.begin(), texts.end(), i18n::text(Language::russian, Text::mpDisplayName)), texts.end());
  gtk_entry_set_text(GTK_ENTRY(widget(names::kCode)), "");
  gtk_widget_grab_focus(widget(names::kCode));
  pressKey(window_, GDK_KEY_Return);
  EXPECT_EQ(note(), i18n::text(Language::russian, Text::mpEnterCode));
}

TEST_F(MultiplayerScreenTest, AServerThatIsNotThereIsSaidSo) {
  serverUrl_ = "ws://127.0.0.1:" + std::to_string(freePort());
  openScreen();
  gtk_button_clicked(GTK_BUTTON(widget(names::kQuickMatch)));
  ASSERT_TRUE(gt::pumpUntil([&] { return note() == i18n::text(Language::english, Text::mpErrUnreachable); }, 30));
  EXPECT_EQ(shownView(), "form");
  EXPECT_TRUE(gtk_widget_is_visible(widget(names::kQuickMatch)));
}

}  // namespace
}  // namespace tamrik::ui
