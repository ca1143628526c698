// The drawn panels over the table: the widow, put-back and clear-trick questions, the round-over and
// game-over summaries, and the first-deal lesson. They are GTK widgets added as children of the game
// screen's GtkOverlay (above the table view, the score board and the table buttons); the layer places
// them itself through the overlay's "get-child-position" signal, so they follow every size change:
//   * a question panel is at most 360 wide, centred horizontally, at its anchor (prompts.h) on the
//     table's rows; the summaries are centred;
//   * the lesson covers the whole overlay with black at 70 % (taking every press) and centres a panel at
//     most 420 wide, 20 pixels from the edges.
// At most one panel is shown; each show* replaces what is shown. Only the panel itself takes presses,
// so the table stays playable around a question (the put-back cards are chosen on the table).
//
// The buttons come from `MakeButton` (the game screen passes the shell's MenuButton), which calls
// `onTap` on a tap. Enter answers the shown panel's default button through activateDefault().
// UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "app/match_prompts.h"
#include "core/card_types.h"
#include "core/match_events.h"
#include "i18n/catalog.h"
#include "ui/table/prompts.h"

namespace tamrik::table {

// Makes a raised button `width` wide with `label`; `onTap` runs on each tap and may destroy the button.
using MakeButton = std::function<GtkWidget*(const std::string& label, int width, std::function<void()> onTap)>;

// The table's rows in the overlay's coordinates, or none before the table has loaded.
using RowsSource = std::function<std::optional<TableRows>()>;

class PromptLayer {
 public:
  // REQUIRES: `host` outlives the layer.
  PromptLayer(GtkOverlay* host, i18n::Language language, MakeButton makeButton, RowsSource rows);
  PromptLayer(const PromptLayer&) = delete;
  PromptLayer& operator=(const PromptLayer&) = delete;
  // Removes what it shows from the host.
  ~PromptLayer();

  // The widow text and a row of "Take" (default) and "Refuse".
  void showWidow(const CardList& widow, std::function<void(bool take)> answer);
  // The put-back count-down; the OK button (default) appears once `chosen` reaches `count`.
  void showDiscard(int count, int chosen, std::function<void()> confirm);
  // A single "OK" above the hand.
  void showClearTrick(std::function<void()> answer);
  // The round-over summary with its "OK".
  void showRoundResult(const RoundRecord& record, const SeatNames& names, std::function<void()> answer);
  // The game-over summary with "Play Again" (default) and "Menu".
  void showGameOver(const MatchResult& result, const SeatNames& names,
                    std::function<void(MatchOverChoice)> answer);
  // The first-deal lesson with "Got it".
  void showLesson(std::function<void()> gotIt);
  void clear();

  // The language of the panels shown from now on.
  void setLanguage(i18n::Language language) { language_ = language; }

  // Runs the shown panel's default button; false when no panel with a button is shown.
  bool activateDefault();

  // For tests and the game screen: the shown panel (null when none) and the lesson's dimming cover.
  GtkWidget* panel() const { return panel_; }
  GtkWidget* cover() const { return cover_; }
  // Places the shown panel again (the overlay does it on its own on every allocation).
  void reposition();

 private:
  enum class Placement { anchored, centred, lesson };
  void show(GtkWidget* panel, PromptAnchor anchor, Placement placement, std::function<void()> defaultAction);
  // Destroys the shown panel and cover, if any.
  void removeWidgets();
  GtkWidget* button(const std::string& label, int width, std::function<void()> action);
  // Builds the lesson again for a new overlay width (its chips wrap to the panel's room).
  void rewrapLessonLater();
  static gboolean placeChild(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer self);

  GtkOverlay* host_;
  i18n::Language language_;
  MakeButton makeButton_;
  RowsSource rows_;
  gulong positionHandler_ = 0;
  GtkWidget* panel_ = nullptr;
  GtkWidget* cover_ = nullptr;
  PromptAnchor anchor_ = PromptAnchor::centred;
  Placement placement_ = Placement::centred;
  std::function<void()> defaultAction_;
  std::function<void()> lessonGotIt_;
  int lessonHostWidth_ = 0;
  bool rewrapPending_ = false;
  // Shared with the buttons' callbacks: they act only while the panel they belong to is shown.
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

// The CSS of the panels (installed once for the default screen by the layer).
std::string promptCss();

}  // namespace tamrik::table
