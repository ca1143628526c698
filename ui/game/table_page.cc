#include "ui/game/table_page.h"

#include <algorithm>

#include "base/asset_paths.h"
#include "ui/cards/card_faces.h"
#include "ui/scene/scene_view.h"
#include "ui/shell/buttons.h"
#include "ui/shell/edge_swipe_area.h"
#include "ui/shell/page_background.h"
#include "ui/sound/card_sounds.h"
#include "ui/table/prompts_on_table.h"
#include "ui/table/table_presenter.h"

namespace tamrik::ui {

namespace {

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
  return static_cast<TablePage*>(self)->handleKey(event->keyval, static_cast<GdkModifierType>(event->state));
}

double speedFactorOf(const AppSettings& settings) {
  return table::timingFor(settings.animationSpeed(), false).speedFactor;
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

TablePage::TablePage(ShellContext context, Options options)
    : context_(std::move(context)), options_(std::move(options)) {
  buildLayers();
  buildButtons();
  wireTable();

  // The page: the whole wrapped in the edge swipe that opens the menu.
  widget_ = EdgeSwipeArea::create(overlay_, [this] {
    if (options_.onSwipe) options_.onSwipe();
  });
  // Everything inside is shown here (a button the caller shows keeps to the caller's rule).
  gtk_widget_show_all(widget_);
  gtk_stack_set_visible_child_name(GTK_STACK(base_), "table");
  g_signal_connect(widget_, "key-press-event", G_CALLBACK(onKeyThunk), this);
  g_signal_connect(area_, "map", G_CALLBACK(+[](GtkWidget* area, gpointer) { gtk_widget_grab_focus(area); }),
                   nullptr);
  loadCardArt().detach();
}

TablePage::~TablePage() {
  alive_.request_stop();
  g_signal_handlers_disconnect_by_data(widget_, this);
  pageSettings_.reset();
  prompts_.reset();
  presenter_.reset();
  tableSettings_.reset();
  view_.reset();
  table_.reset();
}

void TablePage::buildLayers() {
  // Layers: the table (or, while it may not show yet, the page background), the row of table buttons,
  // the panels over the table. The table is the overlay's main child: as an overlay child its drawing
  // area would be painted over the buttons above it on every frame.
  overlay_ = gtk_overlay_new();
  base_ = gtk_stack_new();
  gtk_container_add(GTK_CONTAINER(overlay_), base_);
  gtk_stack_add_named(GTK_STACK(base_), createPageBackground(), "background");

  table::TableOptions tableOptions;
  tableOptions.language = context_.language;
  tableOptions.speedFactor = speedFactorOf(*context_.settings);
  table_ = std::make_unique<table::TableScene>(*context_.loop, tableOptions);
  view_ = std::make_unique<scene::SceneView>(table_->scene());
  view_->onResize = [this](scene::Vec2 size) {
    table_->setGeometry(gameTableGeometry({}, size.x, size.y));
    table_->resize(size.x, size.y);
  };
  area_ = view_->widget();
  gtk_widget_set_hexpand(area_, TRUE);
  gtk_widget_set_vexpand(area_, TRUE);
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_stack_add_named(GTK_STACK(base_), area_, "table");
}

void TablePage::buildButtons() {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  const auto [left, top] = tableButtonsOrigin({});
  gtk_widget_set_halign(row, GTK_ALIGN_START);
  gtk_widget_set_valign(row, GTK_ALIGN_START);
  gtk_widget_set_margin_start(row, static_cast<int>(left));
  gtk_widget_set_margin_top(row, static_cast<int>(top));
  for (const TablePageButton& entry : options_.buttons) {
    GtkWidget* button =
        TableButton::create(entry.iconName, std::string(i18n::text(context_.language, entry.tooltip)), entry.onTap);
    gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
    gtk_widget_set_no_show_all(button, entry.shownByCaller);
    // The keys on the page are the table's (arrows over the cards, Return, the caller's own): the
    // buttons must not take the focus from it, or Space would press one.
    gtk_widget_set_can_focus(button, FALSE);
    buttons_.push_back(button);
  }
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), row);
}

void TablePage::wireTable() {
  AppSettings& settings = *context_.settings;
  tableSettings_ = table_->followSettings(settings);
  prompts_ = std::make_unique<table::TablePrompts>(
      GTK_OVERLAY(overlay_), *table_, settings, context_.language,
      [](const std::string& label, int width, std::function<void()> onTap) {
        return MenuButton::create(label, std::move(onTap), width);
      });
  presenter_ = std::make_unique<table::TablePresenter>(*context_.loop, *table_, settings, context_.language);
  if (context_.sounds) {
    sound::CardSounds* sounds = context_.sounds;
    presenter_->cardSound = [sounds] { sounds->playCardSound(); };
  }
  pageSettings_ = settings.subscribe([this] {
    table_->setSpeedFactor(speedFactorOf(*context_.settings));
    if (options_.settingsChanged) options_.settingsChanged();
  });
}

void TablePage::showTable(bool shown) {
  gtk_stack_set_visible_child_name(GTK_STACK(base_), shown ? "table" : "background");
}

Task<void> TablePage::loadCardArt() {
  const StopToken stop = alive_.get_token();
  const int request = ++cardArtRequest_;
  cards::CardArt& art = sharedCardArt(*context_.loop);
  // The faces of the page's language: Russian cards carry the Russian corner indices.
  Task<std::shared_ptr<const cards::FaceSet>> loadingFaces =
      art.loadFaceSet(std::string(i18n::languageCode(context_.language)));
  std::shared_ptr<const cards::FaceSet> faces = co_await std::move(loadingFaces);
  Task<std::shared_ptr<const cards::Atlas>> loadingAtlas = art.loadAtlas();
  std::shared_ptr<const cards::Atlas> atlas = co_await std::move(loadingAtlas);
  if (stop.stop_requested() || request != cardArtRequest_) co_return;
  table_->setCardArt(std::move(faces), std::move(atlas));
}

void TablePage::setLanguage(i18n::Language language, const SeatNames& names) {
  context_.language = language;
  presenter_->setLanguage(language, names);
  table_->setLanguage(language);
  prompts_->setLanguage(language, names);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    gtk_widget_set_tooltip_text(buttons_[i], std::string(i18n::text(language, options_.buttons[i].tooltip)).c_str());
  }
  loadCardArt().detach();
}

bool TablePage::handleKey(guint keyval, GdkModifierType state) {
  if (options_.ownKeys && options_.ownKeys(keyval, state)) return true;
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

void TablePage::offerMatchOver(const MatchResult& result, const SeatNames& names, StopToken matchStop,
                               std::function<void(table::MatchOverChoice)> chosen) {
  if (matchOverOffered_) return;
  matchOver(result, names, std::move(matchStop), std::move(chosen)).detach();
}

Task<void> TablePage::matchOver(MatchResult result, SeatNames names, StopToken matchStop,
                                std::function<void(table::MatchOverChoice)> chosen) {
  const StopToken stop = alive_.get_token();
  matchOverOffered_ = true;
  Task<table::MatchOverChoice> showing = prompts_->showMatchOver(std::move(result), std::move(names), matchStop);
  table::MatchOverChoice choice = table::MatchOverChoice::menu;
  try {
    choice = co_await std::move(showing);
  } catch (const StopSignal&) {
    if (!stop.stop_requested()) matchOverOffered_ = false;
    co_return;
  }
  if (stop.stop_requested()) co_return;
  matchOverOffered_ = false;
  chosen(choice);
}

}  // namespace tamrik::ui
