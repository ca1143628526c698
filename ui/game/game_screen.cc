#include "ui/game/game_screen.h"

#include <algorithm>
#include <chrono>

#include "base/asset_paths.h"
#include "base/errors.h"
#include "base/log.h"
#include "players/neural_seat.h"
#include "players/neural_worker.h"
#include "ui/cards/card_faces.h"
#include "ui/scene/scene_view.h"
#include "ui/shell/buttons.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/edge_swipe_area.h"
#include "ui/shell/menu_screen.h"
#include "ui/shell/page_background.h"
#include "ui/sound/card_sounds.h"
#include "ui/table/prompts_on_table.h"
#include "ui/table/table_presenter.h"

namespace tamrik::ui {

namespace {

constexpr const char* kScreenKey = "tamrik-game-screen";

std::int64_t wallClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The card pictures of the whole process: loaded once, in the background, for every table, and handed
// to the UI loop of the first table that asks.
cards::CardArt& sharedCardArt(EventLoop& loop) {
  static cards::CardArt art(assetPath("assets"), [] {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    return monitor ? static_cast<double>(gdk_monitor_get_scale_factor(monitor)) : 1.0;
  }(), loop.poster());
  return art;
}

gboolean onKeyThunk(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<GameScreen*>(self)->handleKey(event->keyval, static_cast<GdkModifierType>(event->state));
}

}  // namespace

table::TableGeometry gameTableGeometry(SafeInsets insets, double width, double height) {
  const double unclamped = width - 2 * (insets.left + 12 + 48 + 8);
  const bool compact = unclamped < 252 || height < 560;
  table::TableGeometry geometry;
  geometry.left = insets.left;
  geometry.top = insets.top;
  geometry.right = insets.right;
  geometry.bottom = insets.bottom;
  geometry.topReserve = 112;
  geometry.panelWidth = std::clamp(unclamped, 174.0, 252.0);
  geometry.panelHeight = (compact ? 56 : 116) + 12;
  geometry.compactPanel = compact;
  return geometry;
}

std::pair<double, double> tableButtonsOrigin(SafeInsets insets) {
  return {std::min(insets.left, 16.0) + 12, insets.top + 12};
}

GtkWidget* createGameScreen(ShellContext context, std::optional<SavedMatch> resume) {
  auto* screen = new GameScreen(std::move(context), std::move(resume));
  return screen->page();
}

GameScreen* gameScreenOf(GtkWidget* page) {
  return page ? static_cast<GameScreen*>(g_object_get_data(G_OBJECT(page), kScreenKey)) : nullptr;
}

GameScreen::GameScreen(ShellContext context, std::optional<SavedMatch> resume) : context_(std::move(context)) {
  AppSettings& settings = *context_.settings;

  // Layers: the table (or, while it may not show yet, the page background), the row of table buttons,
  // the panels over the table. The table is the overlay's main child: as an overlay child its drawing
  // area would be painted over the buttons above it on every frame.
  overlay_ = gtk_overlay_new();
  base_ = gtk_stack_new();
  gtk_container_add(GTK_CONTAINER(overlay_), base_);
  gtk_stack_add_named(GTK_STACK(base_), createPageBackground(), "background");

  table::TableOptions options;
  options.language = context_.language;
  options.speedFactor = table::timingFor(settings.animationSpeed(), false).speedFactor;
  table_ = std::make_unique<table::TableScene>(*context_.loop, options);
  tableSettings_ = table_->followSettings(settings);
  view_ = std::make_unique<scene::SceneView>(table_->scene());
  view_->onResize = [this](scene::Vec2 size) {
    table_->setGeometry(gameTableGeometry({}, size.x, size.y));
    table_->resize(size.x, size.y);
  };
  GtkWidget* area = view_->widget();
  gtk_widget_set_hexpand(area, TRUE);
  gtk_widget_set_vexpand(area, TRUE);
  gtk_widget_set_can_focus(area, TRUE);
  gtk_stack_add_named(GTK_STACK(base_), area, "table");

  buttons_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  const auto [left, top] = tableButtonsOrigin({});
  gtk_widget_set_halign(buttons_, GTK_ALIGN_START);
  gtk_widget_set_valign(buttons_, GTK_ALIGN_START);
  gtk_widget_set_margin_start(buttons_, static_cast<int>(left));
  gtk_widget_set_margin_top(buttons_, static_cast<int>(top));
  const i18n::Language language = context_.language;
  menuButton_ = TableButton::create("open-menu-symbolic", std::string(i18n::text(language, i18n::Text::menuTitle)),
                                    [this] { openMenu(); });
  gtk_box_pack_start(GTK_BOX(buttons_), menuButton_, FALSE, FALSE, 0);
  undoButton_ = TableButton::create("edit-undo-symbolic", std::string(i18n::text(language, i18n::Text::actionUndo)),
                                    [this] { undo(); });
  gtk_box_pack_start(GTK_BOX(buttons_), undoButton_, FALSE, FALSE, 0);
  gtk_widget_set_no_show_all(undoButton_, TRUE);
  // The keys on this screen are the table's (arrows over the cards, Return, Escape for the menu, Ctrl+Z
  // to undo): the two buttons must not take the focus from it, or Space would open the menu.
  gtk_widget_set_can_focus(menuButton_, FALSE);
  gtk_widget_set_can_focus(undoButton_, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), buttons_);

  prompts_ = std::make_unique<table::TablePrompts>(
      GTK_OVERLAY(overlay_), *table_, settings, language,
      [](const std::string& label, int width, std::function<void()> onTap) {
        return MenuButton::create(label, std::move(onTap), width);
      });

  presenter_ = std::make_unique<table::TablePresenter>(*context_.loop, *table_, settings, language);
  if (context_.sounds) {
    sound::CardSounds* sounds = context_.sounds;
    presenter_->cardSound = [sounds] { sounds->playCardSound(); };
  }

  // The page: the whole wrapped in the edge swipe that opens the menu; it owns this screen.
  page_ = EdgeSwipeArea::create(overlay_, [this] { openMenu(); });
  // The navigator shows the page itself; everything inside it is shown here (the undo button keeps to
  // its own rule).
  gtk_widget_show_all(page_);
  gtk_stack_set_visible_child_name(GTK_STACK(base_), "table");
  // Taken first, so that its stop is requested before the screen is deleted with the page below.
  pageStop_ = pageStop(page_);
  // Destroyed with the page, while its children are still there.
  g_object_set_data(G_OBJECT(page_), kScreenKey, this);
  g_signal_connect(page_, "destroy", G_CALLBACK(+[](GtkWidget* page, gpointer self) {
                     g_object_set_data(G_OBJECT(page), kScreenKey, nullptr);
                     delete static_cast<GameScreen*>(self);
                   }),
                   this);
  g_signal_connect(page_, "key-press-event", G_CALLBACK(onKeyThunk), this);
  g_signal_connect(area, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) { gtk_widget_grab_focus(widget); }),
                   nullptr);
  if (context_.navigator) {
    context_.navigator->setBackHandler(page_, [this] { openMenu(); });
    context_.navigator->setLanguageHandler(page_, [this](i18n::Language changed) { changeLanguage(changed); });
  }

  LocalMatchHost::Services services{
      settings,
      *presenter_,
      *prompts_,
      wallClockMillis,
      [this](std::int64_t seed) { return seatNamesForSeed(seed, context_.language); },
      [this] { refresh(); },
      [this] {
        if (context_.settings->tutorialMode() && !lessonShown_) lesson().detach();
      }};
  host_ = std::make_unique<LocalMatchHost>(std::move(services), std::move(resume));
  pageLeft_.emplace(pageStop_, std::function<void()>([this] {
    if (LocalMatchSession* session = host_ ? host_->session() : nullptr) session->stop();
  }));
  screenSettings_ = settings.subscribe([this] {
    table_->setSpeedFactor(table::timingFor(context_.settings->animationSpeed(), false).speedFactor);
    refresh();
  });
  loadCardArt().detach();

  // Until the names of a match are known: "You" and two placeholders.
  table_->setSeatName(0, std::string(i18n::text(language, i18n::Text::player1)));
  table_->setSeatName(1, "…");
  table_->setSeatName(2, "…");

  // Against Master the table waits for the neural worker (or its failure to start).
  if (settings.aiDifficulty() == AiDifficulty::master) {
    host_->holdBack(true);
    gtk_stack_set_visible_child_name(GTK_STACK(base_), "background");
    startWorker().detach();
  } else {
    showTable();
  }
}

GameScreen::~GameScreen() {
  pageLeft_.reset();
  screenSettings_.reset();
  host_.reset();  // stops the match: nothing reaches the table or the worker after this
  if (worker_) worker_->dispose();
  worker_.reset();
  prompts_.reset();
  presenter_.reset();
  tableSettings_.reset();
  view_.reset();
  table_.reset();
}

Task<void> GameScreen::startWorker() {
  const StopToken stop = pageStop_;
  workerStarting_ = true;
  EventLoop* loop = context_.loop;
  // The shipped models, read on this thread: modelFilesIn refuses a FIFO or an endless file rather
  // than waiting on it.
  Task<std::shared_ptr<players::NeuralWorker>> starting =
      players::NeuralWorker::start(*loop, players::modelFilesIn(assetPath("assets/models").string()));
  std::shared_ptr<players::NeuralWorker> worker = co_await std::move(starting);
  if (stop.stop_requested()) {
    // The screen went while the worker started: it is not needed any more.
    if (worker) worker->dispose();
    co_return;
  }
  workerStarting_ = false;
  worker_ = worker;
  if (worker_ && worker_->isRunning()) host_->setNeuralSeats(players::neuralSeatFactory(worker_));
  host_->holdBack(false);
  gtk_stack_set_visible_child_name(GTK_STACK(base_), "table");
  showTable();
}

Task<void> GameScreen::loadCardArt() {
  const StopToken stop = pageStop_;
  const int request = ++cardArtRequest_;
  cards::CardArt& art = sharedCardArt(*context_.loop);
  // The faces of the screen's language: Russian cards carry the Russian corner indices.
  Task<std::shared_ptr<const cards::FaceSet>> loadingFaces =
      art.loadFaceSet(std::string(i18n::languageCode(context_.language)));
  std::shared_ptr<const cards::FaceSet> faces = co_await std::move(loadingFaces);
  Task<std::shared_ptr<const cards::Atlas>> loadingAtlas = art.loadAtlas();
  std::shared_ptr<const cards::Atlas> atlas = co_await std::move(loadingAtlas);
  if (stop.stop_requested() || request != cardArtRequest_) co_return;
  table_->setCardArt(std::move(faces), std::move(atlas));
}

void GameScreen::changeLanguage(i18n::Language language) {
  context_.language = language;
  // The same opponents in the language's form, for the running match and those rebuilt from it.
  SeatNames names = {std::string(i18n::text(language, i18n::Text::player1)), "…", "…"};
  if (const std::optional<std::int64_t> seed = host_->seed()) {
    names = seatNamesForSeed(*seed, language);
    host_->renameSeats(names);
  }
  presenter_->setLanguage(language, names);
  table_->setLanguage(language);
  prompts_->setLanguage(language, names);
  gtk_widget_set_tooltip_text(menuButton_, std::string(i18n::text(language, i18n::Text::menuTitle)).c_str());
  gtk_widget_set_tooltip_text(undoButton_, std::string(i18n::text(language, i18n::Text::actionUndo)).c_str());
  loadCardArt().detach();
  log::debug("table in " + std::string(i18n::languageCode(language)) + ": " + names[0] + ", " + names[1] + ", " +
             names[2] + "; banner: " + table_->status());
}

void GameScreen::showTable() {
  guarded("starting the match", [this] { host_->ensureSession(); });
  refresh();
}

void GameScreen::guarded(const char* what, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    log::debug(std::string("the match stopped: ") + what + ": " + error.what());
  }
}

bool GameScreen::isUndoShown() const { return gtk_widget_get_visible(undoButton_); }

void GameScreen::refresh() {
  LocalMatchSession* session = host_ ? host_->session() : nullptr;
  if (!session) {
    gtk_widget_set_visible(undoButton_, FALSE);
    return;
  }
  table_->setMarks(session->marks());
  gtk_widget_set_visible(undoButton_, session->undoAvailable());
  prompts_->refresh();
  if (session->result() && !matchOverShown_) matchOver().detach();
}

void GameScreen::restartMatch() {
  // A match restarted under Master (the difficulty changed in the menu) gets the worker it needs.
  const bool needsWorker = context_.settings->aiDifficulty() == AiDifficulty::master && !worker_ && !workerStarting_;
  if (needsWorker) host_->holdBack(true);
  guarded("restart", [this] { host_->restart(); });
  if (needsWorker) {
    gtk_stack_set_visible_child_name(GTK_STACK(base_), "background");
    startWorker().detach();
  }
  refresh();
}

void GameScreen::undo() {
  if (menuOpen_) return;
  guarded("undo", [this] { host_->undo(); });
  refresh();
}

void GameScreen::openMenu() {
  if (menuOpen_ || !context_.navigator) return;
  menuOpen_ = true;
  menuOverMatch().detach();
}

void GameScreen::newGame() {
  if (menuOpen_) return;
  newGameAfterAsking().detach();
}

Task<void> GameScreen::newGameAfterAsking() {
  const StopToken stop = pageStop_;
  Task<bool> asked = confirmNewGame(context_);
  const bool confirmed = co_await std::move(asked);
  if (confirmed && !stop.stop_requested()) restartMatch();
}

Task<void> GameScreen::menuOverMatch() {
  const StopToken stop = pageStop_;
  const ShellContext context = context_;
  Task<std::optional<MenuOutcome>> opening = openMenuOverMatch(context, RunningGame::singlePlayer);
  const std::optional<MenuOutcome> outcome = co_await std::move(opening);
  if (stop.stop_requested()) co_return;
  menuOpen_ = false;
  if (outcome == MenuOutcome::newGame) {
    restartMatch();
    co_return;
  }
  if (!host_->settingsDifferFromMatch()) co_return;
  Task<void> notice = NoticeDialog::show(context, std::string(i18n::text(context.language, i18n::Text::rulesChangedTitle)),
                                         std::string(i18n::text(context.language, i18n::Text::rulesChangedBody)));
  co_await std::move(notice);
  if (stop.stop_requested()) co_return;
  restartMatch();
}

Task<void> GameScreen::matchOver() {
  const StopToken stop = pageStop_;
  LocalMatchSession* session = host_->session();
  matchOverShown_ = true;
  // Shown for the finished match: a new match (the menu's new game) takes it down.
  Task<table::MatchOverChoice> showing =
      prompts_->showMatchOver(*session->result(), session->names(), session->stopToken());
  table::MatchOverChoice choice = table::MatchOverChoice::menu;
  try {
    choice = co_await std::move(showing);
  } catch (const StopSignal&) {
    if (!stop.stop_requested()) matchOverShown_ = false;
    co_return;
  }
  if (stop.stop_requested()) co_return;
  matchOverShown_ = false;
  if (choice == table::MatchOverChoice::playAgain) {
    restartMatch();
  } else if (context_.navigator) {
    context_.navigator->popPage(page_);
  }
}

Task<void> GameScreen::lesson() {
  const StopToken stop = pageStop_;
  lessonShown_ = true;
  // Shown for the match just dealt: undo or a new match takes it down.
  Task<void> showing = prompts_->showLesson(host_->session()->stopToken());
  try {
    co_await std::move(showing);
  } catch (const StopSignal&) {
    // The match was put down before the lesson was dismissed; the screen may still be shown.
  }
  if (!stop.stop_requested()) lessonShown_ = false;
}

bool GameScreen::handleKey(guint keyval, GdkModifierType state) {
  if ((state & GDK_CONTROL_MASK) && (keyval == GDK_KEY_z || keyval == GDK_KEY_Z)) {
    undo();
    return true;
  }
  // The play keys are the table's even when they do nothing now: passed on, an arrow would move
  // GTK's keyboard focus off the table, and no key would reach this page until the table is clicked.
  switch (keyval) {
    case GDK_KEY_Left:
      table_->handleKey(table::TableKey::previous);
      return true;
    case GDK_KEY_Right:
      table_->handleKey(table::TableKey::next);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if (!prompts_->activateDefault()) table_->handleKey(table::TableKey::activate);
      return true;
    case GDK_KEY_space:
      table_->handleKey(table::TableKey::activate);
      return true;
    default:
      return false;
  }
}

}  // namespace tamrik::ui
