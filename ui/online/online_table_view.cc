/*
 * Puts one online match on screen by joining a table page, a match session and a network driver.
 * Server messages enter through enqueue() and go to the driver, which works on the session and the
 * table and sends the player's answers through setup.send. The session reports changes through
 * refresh(), which copies marks, prompts and the result to the page. Work that finishes later, the
 * menu and the posted leave, holds a stop token from Parts and checks it before touching the view.
 * Parts are built from the page up and taken down in the reverse direction.
 */
#include "ui/online/online_table_view.h"

#include <utility>

#include "base/log.h"
#include "online/driver/network_match_driver.h"
#include "ui/game/table_page.h"
#include "ui/shell/menu_screen.h"
#include "ui/shell/quiet_note.h"
#include "ui/shell/theme_palette.h"
#include "ui/table/online_table.h"
#include "ui/table/prompts_on_table.h"
#include "ui/table/table_presenter.h"

namespace tamrik::ui {

namespace {

// The statuses connecting and idle do not count as a lost connection, so a first connect raises no
// banner.
bool showsBanner(online::ConnStatus status) {
  return status == online::ConnStatus::reconnecting || status == online::ConnStatus::disconnected;
}

}  // namespace

struct OnlineTableView::Parts {
  Parts(ShellContext shell, Setup given) : context(std::move(shell)), setup(std::move(given)) {}

  // The order matters: the banner and note need the page's overlay, the session attaches to the
  // page's presenter and prompts, and the driver takes the session and the table.
  void build(OnlineTableView& view);
  void buildBanner();
  void refresh();
  void leaveSoon();
  Task<void> menuOverMatch();

  ShellContext context;
  Setup setup;
  // The view's lifetime: its waits and posts check it before touching the view again.
  StopSource alive;
  std::unique_ptr<TablePage> page;
  GtkWidget* widget = nullptr;  // the page's widget, with one reference of ours
  GtkWidget* banner = nullptr;
  GtkWidget* bannerLabel = nullptr;
  GtkWidget* bannerSpinner = nullptr;
  std::unique_ptr<QuietNote> note;
  std::unique_ptr<OnlineMatchSession> session;
  std::unique_ptr<table::SceneOnlineTable> table;
  std::unique_ptr<online::NetworkMatchDriver> driver;
  // True from openMenu() until the menu has answered.
  bool menuOpen = false;
};

void OnlineTableView::Parts::build(OnlineTableView& view) {
  TablePage::Options options;
  options.buttons = {{"open-menu-symbolic", i18n::Text::mpLeaveRoom, [&view] { view.openMenu(); }}};
  options.onSwipe = [&view] { view.openMenu(); };
  options.ownKeys = [&view](guint keyval, GdkModifierType) {
    if (keyval != GDK_KEY_Escape) return false;
    view.openMenu();
    return true;
  };
  options.settingsChanged = [this] { refresh(); };
  page = std::make_unique<TablePage>(context, std::move(options));
  // Our own reference keeps the widget valid when the screen takes it out of its container; the
  // destructor gives it back.
  widget = GTK_WIDGET(g_object_ref_sink(page->widget()));
  buildBanner();
  note = std::make_unique<QuietNote>(page->overlay(), *context.loop);

  session = std::make_unique<OnlineMatchSession>(setup.rules, setup.names, [this] { refresh(); });
  session->attach(page->presenter(), page->prompts());
  table = std::make_unique<table::SceneOnlineTable>(page->table(), page->presenter());
  driver = std::make_unique<online::NetworkMatchDriver>(
      [this](int localSeat) {
        // Seats count from 0 and names from 1, so local seat 1 becomes "Computer 2". The language
        // is read at each call, so names made after a change use the new one.
        return i18n::format(context.language, i18n::Message::mpComputerName, {std::int64_t{localSeat + 1}});
      },
      setup.send, *session, *table, setup.mySeat, setup.rules);
}

void OnlineTableView::Parts::buildBanner() {
  // Drawn as the quiet note is, at the top of the table, clear of the row of buttons.
  banner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_style_context_add_class(gtk_widget_get_style_context(banner), style::kQuietNote);
  bannerSpinner = gtk_spinner_new();
  bannerLabel = gtk_label_new(std::string(i18n::text(context.language, i18n::Text::mpReconnecting)).c_str());
  gtk_box_pack_start(GTK_BOX(banner), bannerSpinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(banner), bannerLabel, FALSE, FALSE, 0);
  gtk_widget_set_halign(banner, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(banner, GTK_ALIGN_START);
  gtk_widget_set_margin_top(banner, 72);
  gtk_widget_show_all(banner);
  // Without this, a gtk_widget_show_all() on the window would reveal the banner. The children were
  // shown just before, so toggling the banner alone is enough.
  gtk_widget_set_no_show_all(banner, TRUE);
  gtk_widget_hide(banner);
  gtk_overlay_add_overlay(page->overlay(), banner);
  // Clicks on the banner reach the table under it.
  gtk_overlay_set_overlay_pass_through(page->overlay(), banner, TRUE);
}

void OnlineTableView::Parts::refresh() {
  // The page gets its settingsChanged callback before the session exists, so a call that early has
  // nothing to show.
  if (!session) return;
  page->table().setMarks(session->marks());
  page->prompts().refresh();
  if (session->result()) {
    // Once there is a result, each later refresh offers the panel again. The choice is ignored
    // because both actions leave the table.
    page->offerMatchOver(*session->result(), session->names(), session->stopToken(),
                         [this](table::MatchOverChoice) { leaveSoon(); });
  }
}

void OnlineTableView::Parts::leaveSoon() {
  // Leaving ends this view: not from inside the panel's own answer, which is still on the stack.
  const StopToken stop = alive.get_token();
  // The token is captured by value and tested first: if the view ends before the loop runs this,
  // `this` is dangling and must not be read.
  context.loop->post([this, stop] {
    if (!stop.stop_requested() && setup.leave) setup.leave();
  });
}

Task<void> OnlineTableView::Parts::menuOverMatch() {
  const StopToken stop = alive.get_token();
  Task<std::optional<MenuOutcome>> opening = openMenuOverMatch(context, RunningGame::online);
  // The menu's Leave the table returns to the root menu itself; whatever it answers, the table is
  // left as it stands.
  co_await std::move(opening);
  // The view may have been destroyed while the menu was up. The token lives in the coroutine's
  // frame, so it can still be read when menuOpen cannot.
  if (stop.stop_requested()) co_return;
  menuOpen = false;
}

OnlineTableView::OnlineTableView(ShellContext context, Setup setup)
    : parts_(std::make_unique<Parts>(std::move(context), std::move(setup))) {
  // Called from the body, when parts_ is already set, because the page's callbacks go through the
  // view to parts_.
  parts_->build(*this);
}

OnlineTableView::~OnlineTableView() {
  parts_->alive.request_stop();
  // The session first: every wait of the driver's chain on the table fails, and nothing reaches the
  // table after this.
  parts_->session->stop();
  // The driver goes before the table and session it was given, and the page last, since the others
  // were built on it.
  parts_->driver.reset();
  parts_->table.reset();
  parts_->session.reset();
  parts_->note.reset();
  parts_->page.reset();
  gtk_widget_destroy(parts_->widget);
  g_object_unref(parts_->widget);
}

GtkWidget* OnlineTableView::widget() const { return parts_->widget; }

void OnlineTableView::enqueue(online::ServerMessage message) { parts_->driver->enqueue(std::move(message)); }

void OnlineTableView::stopFastForward() { parts_->driver->stopFastForward(); }

void OnlineTableView::setConnectionStatus(online::ConnStatus status) {
  const bool shown = showsBanner(status);
  // A change between reconnecting and disconnected stops here, leaving the spinner running
  // undisturbed.
  if (shown == static_cast<bool>(gtk_widget_get_visible(parts_->banner))) return;
  gtk_widget_set_visible(parts_->banner, shown);
  if (shown) {
    gtk_spinner_start(GTK_SPINNER(parts_->bannerSpinner));
  } else {
    gtk_spinner_stop(GTK_SPINNER(parts_->bannerSpinner));
  }
  log::debug(shown ? "reconnecting banner shown" : "reconnecting banner hidden");
}

void OnlineTableView::renameSeats(const SeatNames& names) {
  for (int seat = 0; seat < 3; ++seat) parts_->session->renameSeat(seat, names[seat]);
}

void OnlineTableView::setLanguage(i18n::Language language) {
  // The stored context feeds the computer names and the next menu, so it changes too. Seat names
  // already given stay as they are until renameSeats().
  parts_->context.language = language;
  parts_->page->setLanguage(language, parts_->session->names());
  gtk_label_set_text(GTK_LABEL(parts_->bannerLabel), std::string(i18n::text(language, i18n::Text::mpReconnecting)).c_str());
}

void OnlineTableView::showNote(const std::string& text) { parts_->note->show(text); }

bool OnlineTableView::handleKey(guint keyval, GdkModifierType state) { return parts_->page->handleKey(keyval, state); }

void OnlineTableView::openMenu() {
  if (parts_->menuOpen || !parts_->context.navigator) return;
  // Set before the task starts, so a second Escape or button press during the opening does
  // nothing.
  parts_->menuOpen = true;
  parts_->menuOverMatch().detach();
}

OnlineMatchSession& OnlineTableView::session() { return *parts_->session; }

table::TableScene& OnlineTableView::table() { return parts_->page->table(); }

table::TablePrompts& OnlineTableView::prompts() { return parts_->page->prompts(); }

// Reads the banner's own visible flag, which says nothing about whether its parents are on screen.
bool OnlineTableView::isReconnectingBannerShown() const { return gtk_widget_get_visible(parts_->banner); }

}  // namespace tamrik::ui
