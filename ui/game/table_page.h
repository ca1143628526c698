// TablePage: the table as a screen shows a match on it, shared by the local game screen and the online
// table. It holds the table scene in its drawing area (or the page background while the table may not
// show yet), the presenter that plays the match's steps on it, the panels over it (TablePrompts), the
// row of round buttons in its top-left corner (the caller says which), the edge swipe that opens the
// menu, the card pictures of the page's language and the table's share of the settings (speed, looks).
//
// Keys: the caller's own keys first, then Left/Right move the focus over the cards, Return or Enter
// answers the shown panel's default button or plays the focused card, Space plays it.
//
// The caller owns the page and keeps the widget alive while the page lives; the page takes no
// reference of its own. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/match_events.h"
#include "i18n/catalog.h"
#include "ui/shell/screens.h"
#include "ui/table/prompts.h"
#include "ui/table/table_scene.h"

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

// One round button of the row over the table.
struct TablePageButton {
  std::string iconName;   // from the icon theme
  i18n::Text tooltip;     // written again on a change of language
  std::function<void()> onTap;
  // Shown and hidden by the caller alone (show_all leaves it as it is); it starts hidden.
  bool shownByCaller = false;
};

class TablePage {
 public:
  struct Options {
    std::vector<TablePageButton> buttons;  // left to right
    std::function<void()> onSwipe;         // the drag in from the left edge (the menu)
    // The caller's keys, tried before the table's: true when the key was used.
    std::function<bool(guint keyval, GdkModifierType state)> ownKeys;
    // After the table took a change of settings.
    std::function<void()> settingsChanged;
  };

  TablePage(ShellContext context, Options options);
  TablePage(const TablePage&) = delete;
  TablePage& operator=(const TablePage&) = delete;
  ~TablePage();

  // The page's widget: the edge swipe around the layers (table, buttons, panels). Floating until the
  // caller packs it or takes a reference.
  GtkWidget* widget() const { return widget_; }
  // The layers, for more of them over the table (a banner, a note).
  GtkOverlay* overlay() const { return GTK_OVERLAY(overlay_); }
  // Button `index` of Options::buttons.
  GtkWidget* button(std::size_t index) const { return buttons_.at(index); }

  // The table, or the page background while the table may not show yet (the table shows at first).
  void showTable(bool shown);

  table::TableScene& table() { return *table_; }
  table::TablePresenter& presenter() { return *presenter_; }
  table::TablePrompts& prompts() { return *prompts_; }

  // The table's parts, the panels and the buttons' tooltips in `language`, with `names` for the
  // seats; the card pictures of that language are loaded.
  void setLanguage(i18n::Language language, const SeatNames& names);
  // The caller's keys, then the table's; true when the key was used.
  bool handleKey(guint keyval, GdkModifierType state);

  // Shows the end-of-match panel for `result` until the player chooses or `matchStop` is requested,
  // and then hands the choice to `chosen` (never after the stop, nor after the page has gone). Does
  // nothing while the panel is already up.
  void offerMatchOver(const MatchResult& result, const SeatNames& names, StopToken matchStop,
                      std::function<void(table::MatchOverChoice)> chosen);
  bool isMatchOverOffered() const { return matchOverOffered_; }

 private:
  void buildLayers();
  void buildButtons();
  void wireTable();
  Task<void> loadCardArt();
  Task<void> matchOver(MatchResult result, SeatNames names, StopToken matchStop,
                       std::function<void(table::MatchOverChoice)> chosen);

  ShellContext context_;
  Options options_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* base_ = nullptr;  // the table, or the page background while it waits
  GtkWidget* area_ = nullptr;
  std::vector<GtkWidget*> buttons_;
  // The page's own lifetime: its waits check it before touching the page again.
  StopSource alive_;

  std::unique_ptr<table::TableScene> table_;
  std::unique_ptr<scene::SceneView> view_;
  std::unique_ptr<table::TablePresenter> presenter_;
  std::unique_ptr<table::TablePrompts> prompts_;
  AppSettings::Subscription tableSettings_;
  AppSettings::Subscription pageSettings_;
  bool matchOverOffered_ = false;
  int cardArtRequest_ = 0;  // the latest face set asked for; an earlier one arriving later is dropped
};

}  // namespace tamrik::ui
