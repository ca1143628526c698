#include "ui/game/game_screen.h"

#include <chrono>

#include "base/asset_paths.h"
#include "base/errors.h"
#include "base/log.h"
#include "players/neural_seat.h"
#include "players/neural_worker.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/menu_screen.h"
#include "ui/table/prompts_on_table.h"
#include "ui/table/table_presenter.h"

namespace tamrik::ui {

namespace {

constexpr const char* kScreenKey = "tamrik-game-screen";

std::int64_t wallClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

GtkWidget* createGameScreen(ShellContext context, std::optional<SavedMatch> resume) {
  auto* screen = new GameScreen(std::move(context), std::move(resume));
  return screen->page();
}

GameScreen* gameScreenOf(GtkWidget* page) {
  return page ? static_cast<GameScreen*>(g_object_get_data(G_OBJECT(page), kScreenKey)) : nullptr;
}

GameScreen::GameScreen(ShellContext context, std::optional<SavedMatch> resume) : context_(std::move(context)) {
  AppSettings& settings = *context_.settings;

  TablePage::Options options;
  options.buttons = {{"open-menu-symbolic", i18n::Text::menuTitle, [this] { openMenu(); }},
                     {"edit-undo-symbolic", i18n::Text::actionUndo, [this] { undo(); }, true}};
  options.onSwipe = [this] { openMenu(); };
  options.ownKeys = [this](guint keyval, GdkModifierType state) {
    if (!(state & GDK_CONTROL_MASK) || (keyval != GDK_KEY_z && keyval != GDK_KEY_Z)) return false;
    undo();
    return true;
  };
  options.settingsChanged = [this] { refresh(); };
  table_ = std::make_unique<TablePage>(context_, std::move(options));
  undoButton_ = table_->button(1);

  // The page is the table page's widget; it owns this screen.
  page_ = table_->widget();
  // Taken first, so that its stop is requested before the screen is deleted with the page below.
  pageStop_ = pageStop(page_);
  // Destroyed with the page, while its children are still there.
  g_object_set_data(G_OBJECT(page_), kScreenKey, this);
  g_signal_connect(page_, "destroy", G_CALLBACK(+[](GtkWidget* page, gpointer self) {
                     g_object_set_data(G_OBJECT(page), kScreenKey, nullptr);
                     delete static_cast<GameScreen*>(self);
                   }),
                   this);
  if (context_.navigator) {
    context_.navigator->setBackHandler(page_, [this] { openMenu(); });
    context_.navigator->setLanguageHandler(page_, [this](i18n::Language changed) { changeLanguage(changed); });
  }

  LocalMatchHost::Services services{
      settings,
      table_->presenter(),
      table_->prompts(),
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

  // Until the names of a match are known: "You" and two placeholders.
  table().setSeatName(0, std::string(i18n::text(context_.language, i18n::Text::player1)));
  table().setSeatName(1, "…");
  table().setSeatName(2, "…");

  // Against Master the table waits for the neural worker (or its failure to start).
  if (settings.aiDifficulty() == AiDifficulty::master) {
    host_->holdBack(true);
    table_->showTable(false);
    startWorker().detach();
  } else {
    showTable();
  }
}

GameScreen::~GameScreen() {
  pageLeft_.reset();
  host_.reset();  // stops the match: nothing reaches the table or the worker after this
  if (worker_) worker_->dispose();
  worker_.reset();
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
  table_->showTable(true);
  showTable();
}

void GameScreen::changeLanguage(i18n::Language language) {
  context_.language = language;
  // The same opponents in the language's form, for the running match and those rebuilt from it.
  SeatNames names = {std::string(i18n::text(language, i18n::Text::player1)), "…", "…"};
  if (const std::optional<std::int64_t> seed = host_->seed()) {
    names = seatNamesForSeed(*seed, language);
    host_->renameSeats(names);
  }
  table_->setLanguage(language, names);
  log::debug("table in " + std::string(i18n::languageCode(language)) + ": " + names[0] + ", " + names[1] + ", " +
             names[2] + "; banner: " + table().status());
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
  table().setMarks(session->marks());
  gtk_widget_set_visible(undoButton_, session->undoAvailable());
  prompts().refresh();
  if (session->result()) {
    // Shown for the finished match: a new match (the menu's new game) takes it down.
    table_->offerMatchOver(*session->result(), session->names(), session->stopToken(),
                           [this](table::MatchOverChoice choice) { matchOver(choice); });
  }
}

void GameScreen::restartMatch() {
  // A match restarted under Master (the difficulty changed in the menu) gets the worker it needs.
  const bool needsWorker = context_.settings->aiDifficulty() == AiDifficulty::master && !worker_ && !workerStarting_;
  if (needsWorker) host_->holdBack(true);
  guarded("restart", [this] { host_->restart(); });
  if (needsWorker) {
    table_->showTable(false);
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

void GameScreen::matchOver(table::MatchOverChoice choice) {
  if (pageStop_.stop_requested()) return;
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
  Task<void> showing = prompts().showLesson(host_->session()->stopToken());
  try {
    co_await std::move(showing);
  } catch (const StopSignal&) {
    // The match was put down before the lesson was dismissed; the screen may still be shown.
  }
  if (!stop.stop_requested()) lessonShown_ = false;
}

bool GameScreen::handleKey(guint keyval, GdkModifierType state) { return table_->handleKey(keyval, state); }

}  // namespace tamrik::ui
