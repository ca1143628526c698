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
#include "ui/shell/navigator.h"
#include "ui/shell/screens.h"
#include "ui/table/table_scene.h"

namespace tamrik::players {
class NeuralWorker;
}
namespace tamrik::scene {
class SceneView;
}
namespace tamrik::table {
class TablePresenter;
class TablePrompts;
}

namespace tamrik::ui {

// The safe-area insets of the screen (all 0 in a desktop window).
struct SafeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// What the table keeps free for a screen of `width` × `height`: the insets, a top reserve of 112, the
// score panel's width W − 2 (left + 12 + 48 + 8) clamped to 174..252, compact when that unclamped width
// is below 252 or the height below 560, and the panel's height (compact ? 56 : 116) + 12.
table::TableGeometry gameTableGeometry(SafeInsets insets, double width, double height);

// The left and top of the row of table buttons: min(left, 16) + 12 and top + 12.
std::pair<double, double> tableButtonsOrigin(SafeInsets insets);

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
  table::TableScene& table() { return *table_; }
  table::TablePrompts& prompts() { return *prompts_; }
  bool isUndoShown() const;

 private:
  Task<void> startWorker();
  Task<void> loadCardArt();
  // Writes the screen's texts again in `language`; the match goes on as it stands.
  void changeLanguage(i18n::Language language);
  // A new match with the current settings (new game, Play Again, the rules-changed restart).
  void restartMatch();
  void showTable();
  void refresh();
  Task<void> menuOverMatch();
  Task<void> newGameAfterAsking();
  Task<void> matchOver();
  Task<void> lesson();
  void guarded(const char* what, const std::function<void()>& action);

  ShellContext context_;
  GtkWidget* page_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* base_ = nullptr;  // the table, or the page background while it waits
  GtkWidget* buttons_ = nullptr;
  GtkWidget* menuButton_ = nullptr;
  GtkWidget* undoButton_ = nullptr;
  // The page's lifetime: every wait of the screen checks it before touching the screen again.
  StopToken pageStop_;
  // The page leaving the navigator puts the match down at once, although the page itself goes only
  // when its transition is over: nothing of the match (a saved match above all) comes after that.
  std::optional<std::stop_callback<std::function<void()>>> pageLeft_;

  std::unique_ptr<table::TableScene> table_;
  std::unique_ptr<scene::SceneView> view_;
  std::unique_ptr<table::TablePresenter> presenter_;
  std::unique_ptr<table::TablePrompts> prompts_;
  std::shared_ptr<players::NeuralWorker> worker_;
  std::unique_ptr<LocalMatchHost> host_;
  AppSettings::Subscription tableSettings_;
  AppSettings::Subscription screenSettings_;
  bool workerStarting_ = false;
  bool menuOpen_ = false;
  bool matchOverShown_ = false;
  bool lessonShown_ = false;
  int cardArtRequest_ = 0;  // the latest face set asked for; an earlier one arriving later is dropped
};

}  // namespace tamrik::ui
