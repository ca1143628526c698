// The game screen: one local match against the computer at a time, on the table, with the menu and
// undo buttons over it, the menu sliding in over the match, the "Rules changed" notice, the Master
// worker's start, and keyboard play (Left/Right move the focus, Enter or Space play or choose the
// focused card, Enter answers the shown panel's default button, Ctrl+Z undoes, Escape opens the menu).
//
// The page widget owns the screen; popping the page stops its match and disposes the worker.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/local_match_session.h"
#include "app/saved_match.h"
#include "ui/game/table_page.h"
#include "ui/shell/navigator.h"
#include "ui/shell/screens.h"
#include "ui/table/table_scene.h"

namespace tamrik::players {
class NeuralWorker;
}

namespace tamrik::ui {

// The page for the navigator (see ScreenFactories::game).
GtkWidget* createGameScreen(ShellContext context, std::optional<SavedMatch> resume);

class GameScreen;
// The screen behind a page made by createGameScreen, or null (tests).
GameScreen* gameScreenOf(GtkWidget* page);

class GameScreen {
 public:
  GameScreen(ShellContext context, std::optional<SavedMatch> resume);
  GameScreen(const GameScreen&) = delete;
  GameScreen& operator=(const GameScreen&) = delete;
  ~GameScreen();

  GtkWidget* page() const { return page_; }

  // The game screen's operations: the menu over the running match, take back, and a new match after
  // the menu's New game question (Ctrl+N).
  void openMenu();
  void undo();
  void newGame();
  // Keys of the page; answers whether the key was used.
  bool handleKey(guint keyval, GdkModifierType state);

  LocalMatchHost* host() { return host_.get(); }
  table::TableScene& table() { return table_->table(); }
  table::TablePrompts& prompts() { return table_->prompts(); }
  bool isUndoShown() const;

 private:
  Task<void> startWorker();
  // Writes the screen's texts again in `language`; the match goes on as it stands.
  void changeLanguage(i18n::Language language);
  // A new match with the current settings (new game, Play Again, the rules-changed restart).
  void restartMatch();
  void showTable();
  void refresh();
  Task<void> menuOverMatch();
  Task<void> newGameAfterAsking();
  void matchOver(table::MatchOverChoice choice);
  Task<void> lesson();
  void guarded(const char* what, const std::function<void()>& action);

  ShellContext context_;
  std::unique_ptr<TablePage> table_;
  GtkWidget* page_ = nullptr;  // the table page's widget
  GtkWidget* undoButton_ = nullptr;
  // The page's lifetime: every wait of the screen checks it before touching the screen again.
  StopToken pageStop_;
  // The page leaving the navigator puts the match down at once, although the page itself goes only
  // when its transition is over: nothing of the match (a saved match above all) comes after that.
  std::optional<std::stop_callback<std::function<void()>>> pageLeft_;

  std::shared_ptr<players::NeuralWorker> worker_;
  std::unique_ptr<LocalMatchHost> host_;
  bool workerStarting_ = false;
  bool menuOpen_ = false;
  bool lessonShown_ = false;
};

}  // namespace tamrik::ui
