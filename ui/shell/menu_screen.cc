/*
 * Builds the menu page as a GtkOverlay with a MenuPage record attached to the widget, and turns
 * its buttons into coroutines that push pages, ask questions or close the menu. The first size
 * allocation schedules an idle rebuild; until that has run, the page has its background and, at
 * the root, its footer, but no entries. A change of layout, of language or of whether a match is
 * saved goes through rebuild(), which replaces the whole column. Coroutines that wait keep a stop
 * token and look the record up again afterwards, since the page may have closed meanwhile. A menu
 * over a match returns its choice through a shared slot, which openMenuOverMatch reads once the
 * page is closed.
 */
#include "ui/shell/menu_screen.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/asset_paths.h"
#include "base/log.h"
#include "ui/shell/buttons.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/navigator.h"
#include "ui/shell/page_background.h"
#include "ui/shell/theme_palette.h"

#if !defined(TAMRIK_WEBSITE) || !defined(TAMRIK_WEBSITE_RUSSIAN) || !defined(TAMRIK_LEGAL_NOTICE)
#error "the build sets TAMRIK_WEBSITE, TAMRIK_WEBSITE_RUSSIAN and TAMRIK_LEGAL_NOTICE"
#endif

namespace tamrik::ui {
namespace {

using i18n::Label;
using i18n::Text;

// The page widget owns its MenuPage under this key: createMenuPage stores it with a deleter and
// menuOf reads it back.
constexpr char kMenuKey[] = "tamrik-menu";
constexpr int kSideMargin = 16;
constexpr int kIconGap = 16;
constexpr int kFooterBottom = 8;

// The menu page's state, tied to its widget.
struct MenuPage {
  // A copy of this page's own, so the language handler can change its language without touching
  // the caller's context.
  ShellContext context;
  MenuState state;
  std::optional<SavedMatch> saved;                        // the root menu's loaded saved match
  std::shared_ptr<std::optional<MenuOutcome>> outcome;    // over a match: the choice it closed with
  // Not owned. The record is object data of this very widget and is deleted with it.
  GtkWidget* page = nullptr;
  // The column built last, null until the first rebuild.
  GtkWidget* content = nullptr;
  // Empty until the first allocation has been handled, and rebuild() does nothing while it is
  // empty.
  std::optional<MenuLayout> layout;
  // Id of the pending idle rebuild, 0 when there is none; it keeps a run of allocations from
  // queuing several.
  guint relayout = 0;

  bool isRoot() const { return state.running == RunningGame::none; }
  std::string labelText(Label key) const { return std::string(i18n::label(context.language, key)); }
  std::string catalogueText(Text key) const { return std::string(i18n::text(context.language, key)); }

  // The idle callback holds the bare page pointer, so a pending one must be removed before the
  // page is gone.
  ~MenuPage() {
    if (relayout) g_source_remove(relayout);
  }
};

// Null for a widget without a menu record. The coroutines dereference the result directly, so
// after a wait they must test the page's stop token before calling this.
MenuPage* menuOf(GtkWidget* page) { return static_cast<MenuPage*>(g_object_get_data(G_OBJECT(page), kMenuKey)); }

void rebuild(MenuPage& menu);

// Reads the store again, but rebuilds only when Resume has to appear or vanish. If one saved match
// merely replaced another, the buttons can stay, because resumeAction reads menu.saved at the
// moment of the tap. Before the first layout the call to rebuild() has no effect, and the new
// state is picked up later.
void reloadSavedMatch(MenuPage& menu) {
  if (!menu.isRoot()) return;
  menu.saved = readSavedMatch(menu.context.settings->store());
  const bool save = menu.saved.has_value();
  if (save == menu.state.save && menu.content) return;
  menu.state.save = save;
  rebuild(menu);
}

// Runs `task` detached: the menu's actions check their page's stop for themselves.
void launch(Task<void> task) { std::move(task).detach(); }

// The choice is written before the pop, because the pop completes the push that openMenuOverMatch
// waits for, and that coroutine then reads the slot.
void closeWith(MenuPage& menu, MenuOutcome outcome) {
  if (menu.outcome) *menu.outcome = outcome;
  menu.context.navigator->popPage(menu.page);
}

// Pushes `page` and, when it closes and the root menu is still shown, reloads the saved match.
Task<void> pushThenReload(ShellContext context, GtkWidget* menuPage, GtkWidget* page, std::string name) {
  // Taken while the menu page still exists. After the wait menuPage may point to a destroyed
  // widget, and only this token can tell, so it is asked before the pointer is used.
  const StopToken menuStop = pageStop(menuPage);
  Task<void> shown = context.navigator->push(page, PageTransition::slide, std::move(name));
  co_await std::move(shown);
  if (!menuStop.stop_requested()) reloadSavedMatch(*menuOf(menuPage));
}

// The counterpart of pushThenReload for a page the navigator makes from a route name. The route is
// a by-value parameter, so it lives in the coroutine frame across the wait.
Task<void> pushRouteThenReload(ShellContext context, GtkWidget* menuPage, std::string route) {
  const StopToken menuStop = pageStop(menuPage);
  Task<void> shown = context.navigator->pushNamed(route);
  co_await std::move(shown);
  if (!menuStop.stop_requested()) reloadSavedMatch(*menuOf(menuPage));
}

// Pushes the game screen over the root menu, with a match to continue or with nothing for a new
// one. Without a game factory nothing happens; the buttons are disabled then, but the keyboard
// shortcut also ends up here.
void startGame(MenuPage& menu, std::optional<SavedMatch> resume) {
  const ScreenFactories& screens = *menu.context.screens;
  if (!screens.game) return;
  launch(pushThenReload(menu.context, menu.page, screens.game(menu.context, std::move(resume)), "game"));
}

// Over a match, resuming only means closing the menu with that choice. At the root the game screen
// receives a copy of the loaded match, and menu.saved stays as it is until the reload when the
// game closes.
Task<void> resumeAction(GtkWidget* page) {
  MenuPage& menu = *menuOf(page);
  if (!menu.isRoot()) {
    closeWith(menu, MenuOutcome::resume);
    co_return;
  }
  if (menu.saved) startGame(menu, menu.saved);
  co_return;
}

// The context is taken by value because the coroutine can outlive the tap and even the page. Only
// a root menu without a saved match skips the question.
Task<void> newGameAction(ShellContext context, GtkWidget* page) {
  const StopToken stop = pageStop(page);
  {
    // The block ends this reference before the question is asked, so it cannot be used after the
    // wait, when the record may be gone.
    MenuPage& menu = *menuOf(page);
    // 1. Nothing to lose: start at once.
    if (menu.isRoot() && !menu.saved) {
      startGame(menu, std::nullopt);
      co_return;
    }
  }
  // 2. Ask first when the player wants to be asked.
  Task<bool> asked = confirmNewGame(context);
  const bool confirmed = co_await std::move(asked);
  // A refusal, or a page that closed while the question was open, leaves the saved match
  // untouched. The token is tested before menuOf reads from the page.
  if (!confirmed || stop.stop_requested()) co_return;
  MenuPage& menu = *menuOf(page);
  if (menu.isRoot()) {
    // 3. Forget and delete the saved match, then start a new one.
    menu.saved.reset();
    // The record, the menu state and the store are cleared together. If this flag stayed true, the
    // rebuild would still offer Resume with nothing behind it.
    menu.state.save = false;
    deleteSavedMatch(context.settings->store());
    // Resume is gone before the game covers the menu. When the game closes without a saved match,
    // the reload finds the flag unchanged and skips another rebuild.
    rebuild(menu);
    startGame(menu, std::nullopt);
    co_return;
  }
  // 4. Over a match: the game screen starts the new one.
  closeWith(menu, MenuOutcome::newGame);
}

// Without a multiplayer factory this entry stays enabled and answers with a notice, unlike
// Settings, which is disabled when its factory is missing.
Task<void> playOnlineAction(ShellContext context, GtkWidget* page) {
  if (!context.screens->multiplayer) {
    Task<void> told = NoticeDialog::show(context, std::string(i18n::text(context.language, Text::onlineUnavailableTitle)),
                                         std::string(i18n::text(context.language, Text::onlineUnavailableBody)));
    co_await std::move(told);
    co_return;
  }
  MenuPage& menu = *menuOf(page);
  if (menu.isRoot()) {
    // Only the root menu shows a saved match, so only this branch needs the reload after the page
    // closes.
    launch(pushRouteThenReload(context, page, "/multiplayer"));
  } else {
    context.navigator->replaceAboveRoot("/multiplayer");
  }
}

// The question is asked whatever the confirm-quit setting says, unlike those for New game and
// Quit.
Task<void> leaveTableAction(ShellContext context, GtkWidget* page) {
  const StopToken stop = pageStop(page);
  Task<bool> asked = ConfirmDialog::show(context, std::string(i18n::label(context.language, Label::onlineLeaveTitle)),
                                         std::string(i18n::label(context.language, Label::onlineLeaveBody)),
                                         std::string(i18n::label(context.language, Label::onlineLeaveConfirm)));
  const bool confirmed = co_await std::move(asked);
  if (confirmed && !stop.stop_requested()) context.navigator->popToRoot();
}

// The settings factory is told which game is running beneath the menu. Over a match the later
// reload does nothing, since reloadSavedMatch returns early for any menu but the root.
Task<void> settingsAction(ShellContext context, GtkWidget* page) {
  MenuPage& menu = *menuOf(page);
  if (!context.screens->settings) co_return;
  launch(pushThenReload(context, page, context.screens->settings(context, menu.state.running), "settings"));
}

Task<void> quitAction(ShellContext context, GtkWidget* page) {
  const StopToken stop = pageStop(page);
  if (context.settings->confirmQuit()) {
    Task<bool> asked = ConfirmDialog::show(context, std::string(i18n::text(context.language, Text::quitTitle)),
                                           std::string(i18n::text(context.language, Text::quitMessage)),
                                           std::string(i18n::text(context.language, Text::quitConfirm)));
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || stop.stop_requested()) co_return;
  }
  // The quit function may be unset, and then a confirmed quit has no effect.
  if (context.quit) context.quit();
}

// ---------------------------------------------------------------------------------------------------
// Drawing

constexpr double kHeaderCircleFactor = 1.8;
// Both factors multiply the title size: at size 40 the circle is 72 pixels across, the gap is 20,
// and the name starts at 92.
constexpr double kHeaderGapFactor = 0.5;

// All that drawHeader needs, copied out of the menu so that drawing does not reach back into
// MenuPage. The draw signal's closure owns it, along with one reference to the icon.
struct HeaderArt {
  std::string title;
  double size;
  GdkPixbuf* icon;  // may be null
};

// Scales the icon to fit a square of `pixels`, keeping its proportions. Returns null when the file
// cannot be loaded, and the header is then drawn with an empty circle; otherwise the caller owns
// the reference.
GdkPixbuf* appIcon(int pixels) {
  const std::string path = assetPath("assets/icon/tamrik_icon.png").string();
  return gdk_pixbuf_new_from_file_at_scale(path.c_str(), pixels, pixels, TRUE, nullptr);
}

gboolean drawHeader(GtkWidget* area, cairo_t* cr, gpointer data) {
  const HeaderArt& art = *static_cast<HeaderArt*>(data);
  const double width = gtk_widget_get_allocated_width(area);
  const double diameter = kHeaderCircleFactor * art.size;
  // The app icon in its circle.
  cairo_arc(cr, diameter / 2, diameter / 2, diameter / 2 - 1, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0x5A / 255.0, 0x83 / 255.0, 0x70 / 255.0);
  // Keeps the arc as the current path, so the outline below strokes the same circle.
  cairo_fill_preserve(cr);
  // A stroke is centred on its path, so the radius one pixel short of half the diameter keeps this
  // line of width 2 inside the circle's square.
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 0xE0 / 255.0, 0xA8 / 255.0, 0x68 / 255.0);
  cairo_stroke(cr);
  if (art.icon) {
    const double iconSize = diameter * 0.78;
    // The pixbuf is larger than the space it gets. At size 40 a square icon is loaded at 144
    // pixels and drawn at 72 * 0.78 = 56.16, a factor of 0.39.
    const double pixels = gdk_pixbuf_get_width(art.icon);
    // The clip and the scaling below apply to the icon alone; without the matching restore the
    // title would be cut off by the circle.
    cairo_save(cr);
    cairo_arc(cr, diameter / 2, diameter / 2, diameter / 2 - 2, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_translate(cr, (diameter - iconSize) / 2, (diameter - iconSize) / 2);
    cairo_scale(cr, iconSize / pixels, iconSize / pixels);
    gdk_cairo_set_source_pixbuf(cr, art.icon, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // The name: display font, weight 900, letter spacing 2, scaled down to fit what is left.
  const double left = diameter + kHeaderGapFactor * art.size;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, std::string(themePalette().displayFont).c_str());
  pango_font_description_set_weight(font, PANGO_WEIGHT_HEAVY);
  // An absolute size is in device units, so the screen's font resolution does not change it. Pango
  // counts it, like the letter spacing below, in fractions of 1/PANGO_SCALE.
  pango_font_description_set_absolute_size(font, art.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(2 * PANGO_SCALE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_text(layout, art.title.c_str(), -1);
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  // At least 1, so a page narrower than the circle still yields a positive scale; cairo cannot
  // work with a scale of zero.
  const double room = std::max(1.0, width - left);
  // Shrinks and never enlarges: 300 pixels of text in 240 of room give 0.8, while 200 pixels keep
  // 1.0.
  const double scale = textWidth > room ? room / textWidth : 1.0;
  cairo_save(cr);
  // Centres the name on the circle by its scaled height: 50 pixels at 0.8 are 40, so in a circle
  // of 72 it starts 16 down.
  cairo_translate(cr, left, (diameter - textHeight * scale) / 2);
  cairo_scale(cr, scale, scale);
  const Colour cream = themePalette().text;
  cairo_set_source_rgb(cr, cream.red, cream.green, cream.blue);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return TRUE;
}

GtkWidget* header(const MenuPage& menu, double size) {
  GtkWidget* area = gtk_drawing_area_new();
  // The art is freed by the closure's notifier below, when the area is destroyed. Each rebuild
  // therefore loads the icon afresh and releases the previous one.
  auto* art = new HeaderArt{menu.catalogueText(Text::aboutAppName), size,
                            appIcon(static_cast<int>(std::ceil(kHeaderCircleFactor * size * 2)))};
  g_signal_connect_data(area, "draw", G_CALLBACK(drawHeader), art,
                        [](gpointer data, GClosure*) {
                          auto* header = static_cast<HeaderArt*>(data);
                          if (header->icon) g_object_unref(header->icon);
                          delete header;
                        },
                        GConnectFlags(0));
  // Fixes the height only; the width comes from the column, and drawHeader fits the name into
  // whatever it gets.
  gtk_widget_set_size_request(area, -1, static_cast<int>(std::ceil(kHeaderCircleFactor * size)));
  return area;
}

GtkWidget* iconRow(MenuPage& menu) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kIconGap);
  gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
  GtkWidget* page = menu.page;
  // The lambdas capture these copies, not `menu`. They keep the language the context had at this
  // build, so a new language needs new buttons and not just new labels.
  ShellContext context = menu.context;
  GtkWidget* rules = RoundIconButton::create("dialog-question-symbolic", Colour::rgb(0x4A4A4A),
                                             menu.labelText(Label::tooltipRules), [context] {
                                               launch(context.navigator->pushNamed("/rules"));
                                             });
  if (!context.navigator->hasRoute("/rules")) MenuButton::setEnabled(rules, false);
  GtkWidget* quit = RoundIconButton::create("window-close-symbolic", Colour::rgb(0xE53935),
                                            menu.labelText(Label::tooltipQuit),
                                            [context, page] { launch(quitAction(context, page)); });
  gtk_widget_set_name(quit, "menu-quit");
  gtk_box_pack_start(GTK_BOX(row), rules, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), quit, FALSE, FALSE, 0);
  return row;
}

// Picks the label, the action and the availability of one entry. At the root, Resume and New game
// need the game factory; over a match they only close the menu with an outcome, so they stay
// enabled without it.
GtkWidget* entryButton(MenuPage& menu, MenuEntry entry, int width) {
  GtkWidget* page = menu.page;
  ShellContext context = menu.context;
  const ScreenFactories& screens = *context.screens;
  std::string label;
  std::function<void()> tap;
  // Entries that set no condition below, Play online and Leave table, stay enabled.
  bool available = true;
  switch (entry) {
    case MenuEntry::resume:
      label = menu.labelText(Label::menuResume);
      tap = [page] { launch(resumeAction(page)); };
      available = !menu.isRoot() || static_cast<bool>(screens.game);
      break;
    case MenuEntry::newGame:
      label = menu.labelText(Label::menuNewGame);
      tap = [context, page] { launch(newGameAction(context, page)); };
      available = !menu.isRoot() || static_cast<bool>(screens.game);
      break;
    case MenuEntry::playOnline:
      label = menu.labelText(Label::menuPlayOnline);
      tap = [context, page] { launch(playOnlineAction(context, page)); };
      break;
    case MenuEntry::leaveTable:
      label = menu.labelText(Label::menuLeaveTable);
      tap = [context, page] { launch(leaveTableAction(context, page)); };
      break;
    case MenuEntry::settings:
      label = menu.labelText(Label::menuSettings);
      tap = [context, page] { launch(settingsAction(context, page)); };
      available = static_cast<bool>(screens.settings);
      break;
  }
  GtkWidget* button = MenuButton::create(label, std::move(tap), width);
  if (!available) MenuButton::setEnabled(button, false);
  return button;
}

// An empty box used as a gap. The column's own spacing is 0 because the gaps after the header,
// between entries and above the icon row come from separate metrics.
GtkWidget* spacer(int height) {
  GtkWidget* space = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(space, -1, height);
  return space;
}

// Safe to call before the first allocation: it returns, and the idle handler calls it again once a
// layout is known. Afterwards it may be called any number of times, as each call starts by
// destroying the old column.
void rebuild(MenuPage& menu) {
  if (!menu.layout) return;
  if (menu.content) gtk_widget_destroy(menu.content);
  const MenuLayout layout = *menu.layout;
  const MenuLayoutMetrics metrics = menuLayoutMetrics(layout);
  // The lower bound of 33 keeps the width positive for a page not yet allocated: 33 - 32 = 1. A
  // page 400 wide gives 368, or the layout's maximum if that is smaller.
  const int pageWidth = std::max(gtk_widget_get_allocated_width(menu.page), 2 * kSideMargin + 1);
  const int width = std::min(metrics.maxWidth, pageWidth - 2 * kSideMargin);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(column, width, -1);
  gtk_box_pack_start(GTK_BOX(column), header(menu, metrics.headerSize), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), spacer(metrics.headerGap), FALSE, FALSE, 0);
  const std::vector<MenuEntry> entries = menuEntries(menu.state);
  if (layout == MenuLayout::column) {
    for (MenuEntry entry : entries) {
      gtk_box_pack_start(GTK_BOX(column), entryButton(menu, entry, 0), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(column), spacer(metrics.entryGap), FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), spacer(metrics.iconRowGap), FALSE, FALSE, 0);
  } else {
    // The wrap: rows of as many entries as fit, each row centred (a last, shorter row too).
    GtkWidget* wrap = gtk_box_new(GTK_ORIENTATION_VERTICAL, metrics.rowGap);
    // A row of n entries has n - 1 gaps, so one gap is added to the width before dividing. With
    // entries of 270, a gap of 16 and a width of 600, 616 / 286 gives 2. The minimum of 1 keeps
    // the remainder below from dividing by zero on a narrow page.
    const std::size_t perRow =
        static_cast<std::size_t>(std::max(1, (width + metrics.entryGap) / (metrics.entryWidth + metrics.entryGap)));
    GtkWidget* row = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // True for index 0, so `row` is set before its first use. Five entries at two per row open
      // rows at 0, 2 and 4, the last holding one button.
      if (i % perRow == 0) {
        row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, metrics.entryGap);
        gtk_widget_set_name(row, "menu-wrap-row");
        gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(wrap), row, FALSE, FALSE, 0);
      }
      gtk_box_pack_start(GTK_BOX(row), entryButton(menu, entries[i], metrics.entryWidth), FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), wrap, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), spacer(metrics.iconRowGap), FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(column), iconRow(menu), FALSE, FALSE, 0);
  gtk_overlay_add_overlay(GTK_OVERLAY(menu.page), column);
  // New widgets start hidden, and the page's own gtk_widget_show_all ran before this column
  // existed.
  gtk_widget_show_all(column);
  menu.content = column;
  std::string shown;
  for (MenuEntry entry : entries) shown += std::string(shown.empty() ? "" : ", ") + std::string(toString(entry));
  log::debug("menu: " + menu.state.toString() + " [" + shown + "] in " + std::string(i18n::languageCode(menu.context.language)));
}

// The layout follows the page's height; a change is rebuilt after the allocation, never inside it.
void onAllocate(GtkWidget* page, GdkRectangle* allocation, gpointer) {
  MenuPage* menu = menuOf(page);
  if (!menu) return;
  const MenuLayout wanted = menuLayoutFor(allocation->height);
  // An empty layout equals no value, so the first allocation gets past this test. While an idle is
  // pending, further allocations need none of their own, because it measures the page when it
  // runs.
  if (menu->layout == wanted || menu->relayout) return;
  menu->relayout = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* page = static_cast<GtkWidget*>(data);
        MenuPage* menu = menuOf(page);
        if (!menu) return G_SOURCE_REMOVE;
        // Cleared first, since returning G_SOURCE_REMOVE ends the source and the destructor must
        // not remove the same id again.
        menu->relayout = 0;
        menu->layout = menuLayoutFor(gtk_widget_get_allocated_height(page));
        rebuild(*menu);
        return G_SOURCE_REMOVE;
      },
      page);
}

// Made once, in the language the page is created with; rebuild() replaces only the column and
// leaves these links alone.
GtkWidget* footer(MenuPage& menu) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(row, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(row, kFooterBottom);
  // Selects the website address only; the legal notice has the same address in each language.
  const bool russian = i18n::languageCode(menu.context.language) == "ru";
  const struct {
    std::string text;
    std::string url;
  } links[] = {
      {menu.catalogueText(Text::menuImpressum), TAMRIK_LEGAL_NOTICE},
      {menu.catalogueText(Text::menuWebsite), russian ? TAMRIK_WEBSITE_RUSSIAN : TAMRIK_WEBSITE},
  };
  for (std::size_t i = 0; i < std::size(links); ++i) {
    if (i > 0) {
      GtkWidget* separator = gtk_label_new("|");
      gtk_style_context_add_class(gtk_widget_get_style_context(separator), style::kFooterSeparator);
      gtk_box_pack_start(GTK_BOX(row), separator, FALSE, FALSE, 0);
    }
    GtkWidget* link = gtk_button_new_with_label(links[i].text.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(link), style::kFooterLink);
    gtk_widget_set_focus_on_click(link, FALSE);  // reached by Tab, but a click leaves no focus ring
    gtk_widget_set_tooltip_text(link, links[i].url.c_str());
    UrlLauncher* urls = menu.context.plugins.urls;
    // `links` ends with this function, so the handler gets its own copy of the address, deleted
    // together with the signal's closure.
    auto* url = new std::string(links[i].url);
    g_signal_connect_data(
        link, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
          auto* launcher = static_cast<UrlLauncher*>(g_object_get_data(G_OBJECT(button), "tamrik-urls"));
          if (launcher && !launcher->open(*static_cast<std::string*>(data))) {
            log::warning("could not open " + *static_cast<std::string*>(data));
          }
        }),
        url, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    // The handler's one data argument is taken by the address, so the launcher travels as object
    // data. It is not owned, and when it is null a click does nothing.
    g_object_set_data(G_OBJECT(link), "tamrik-urls", urls);
    gtk_box_pack_start(GTK_BOX(row), link, FALSE, FALSE, 0);
  }
  return row;
}

GtkWidget* createMenuPage(ShellContext context, MenuState state, std::shared_ptr<std::optional<MenuOutcome>> outcome) {
  GtkWidget* page = gtk_overlay_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(page), style::kPage);
  gtk_container_add(GTK_CONTAINER(page), createPageBackground());
  auto* menu = new MenuPage;
  menu->context = context;
  menu->state = state;
  menu->outcome = std::move(outcome);
  menu->page = page;
  // From here the page owns the record. It is attached before size-allocate is connected, because
  // that handler finds the record through the page.
  g_object_set_data_full(G_OBJECT(page), kMenuKey, menu, [](gpointer data) { delete static_cast<MenuPage*>(data); });
  if (menu->isRoot()) {
    GtkWidget* links = footer(*menu);
    gtk_overlay_add_overlay(GTK_OVERLAY(page), links);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(page), links, FALSE);
    menu->saved = readSavedMatch(context.settings->store());
    // Set directly, with no rebuild: there is no layout yet, and the first one will read this
    // state.
    menu->state.save = menu->saved.has_value();
  }
  g_signal_connect(page, "size-allocate", G_CALLBACK(onAllocate), nullptr);
  // A menu over a match is written again in a new language (the root menu is rebuilt instead).
  if (context.navigator) {
    context.navigator->setLanguageHandler(page, [menu](i18n::Language language) {
      menu->context.language = language;
      rebuild(*menu);
    });
  }
  gtk_widget_show_all(page);
  return page;
}

}  // namespace

std::string_view toString(MenuEntry entry) {
  switch (entry) {
    case MenuEntry::resume: return "resume";
    case MenuEntry::leaveTable: return "leaveTable";
    case MenuEntry::newGame: return "newGame";
    case MenuEntry::playOnline: return "playOnline";
    case MenuEntry::settings: return "settings";
  }
  return "?";
}

GtkWidget* createRootMenu(ShellContext context) {
  // The saved flag starts false because createMenuPage reads the store itself, and the outcome is
  // null because nobody waits for a choice from the root menu.
  GtkWidget* page = createMenuPage(context, MenuState{RunningGame::none, false}, nullptr);
  // At the root, back asks to quit.
  context.navigator->setBackHandler(page, [context, page] { launch(quitAction(context, page)); });
  return page;
}

void reloadRootMenu(GtkWidget* rootMenu) {
  if (MenuPage* menu = menuOf(rootMenu)) reloadSavedMatch(*menu);
}

void startNewGameFromRootMenu(GtkWidget* rootMenu) {
  if (MenuPage* menu = menuOf(rootMenu)) launch(newGameAction(menu->context, rootMenu));
}

void quitFromRootMenu(GtkWidget* rootMenu) {
  if (MenuPage* menu = menuOf(rootMenu)) launch(quitAction(menu->context, rootMenu));
}

// Answers true without a dialog when the setting is off. A dialog that is dismissed counts as a
// no.
Task<bool> confirmNewGame(ShellContext context) {
  if (!context.settings->confirmQuit()) co_return true;
  Task<bool> asked = ConfirmDialog::show(context, std::string(i18n::text(context.language, Text::newGameTitle)),
                                         std::string(i18n::text(context.language, Text::leaveGameBody)),
                                         std::string(i18n::text(context.language, Text::menuNewGame)));
  const bool confirmed = co_await std::move(asked);
  co_return confirmed;
}

Task<std::optional<MenuOutcome>> openMenuOverMatch(ShellContext context, RunningGame running) {
  // Shared between this coroutine and the page's record, so the choice can still be read after the
  // page has been destroyed. It stays empty unless closeWith fills it, which is how closing by
  // back is told apart.
  auto outcome = std::make_shared<std::optional<MenuOutcome>>();
  GtkWidget* page = createMenuPage(context, MenuState{running, false}, outcome);
  Task<void> shown = context.navigator->push(page, PageTransition::slideInFromLeft, "menu");
  try {
    co_await std::move(shown);
  } catch (const std::exception&) {
    // The view went away with the menu open: no choice was made.
    co_return std::nullopt;
  }
  co_return *outcome;
}

}  // namespace tamrik::ui
