/*
 * Builds the GTK page on which a player fills in a form, waits in a room and plays an online
 * table, and ties it to a LobbyController that holds the state. Widget signals call the
 * controller; it answers through the functions in LobbyServices, where changed runs redraw, and
 * redraw copies the state into the widgets and picks the stack child to show. A language change
 * rebuilds the form and the room, while the controller and the table holder stay. The page owns
 * its screen object: the page's destroy signal deletes it, and a stop callback closes the
 * controller earlier, when the page leaves the navigator.
 */
#include "ui/online/multiplayer_screen.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "ui/online/online_table_view.h"
#include "ui/settings/page_frame.h"
#include "ui/shell/buttons.h"
#include "ui/shell/navigator.h"
#include "ui/shell/page_background.h"
#include "ui/shell/quiet_note.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {
namespace {

using i18n::Label;
using i18n::Text;
namespace names = lobbywidgets;

// The page carries a pointer to its MultiplayerScreen under this key; lobbyControllerOf reads it
// back, and the destroy handler clears it.
constexpr char kScreenKey[] = "tamrik-multiplayer-screen";
constexpr int kColumnWidth = 440;
constexpr int kNameLength = 24;  // the server keeps no more of a name

// ---------------------------------------------------------------------------------------------------
// Look

// The screen's own style classes, on top of the shell's sheet and the inner pages' styles.
std::string lobbyCss(const ThemePalette& p) {
  // The quotes keep a family name with spaces in it together as one CSS string.
  const std::string display = "\"" + std::string(p.displayFont) + "\"";
  // One outline shared by the chips, the bordered buttons, the room code and the back arrow, so
  // keyboard focus looks the same on each.
  const std::string focus = "outline-color: " + p.accent[0].css() + "; outline-style: solid; outline-width: 2px;"
                            " outline-offset: 2px;";
  // Desktop themes often paint buttons and entries with a gradient image, which lies above the
  // background colour. Hence the repeated background-image: none; without it the palette's fill
  // could stay hidden.
  return ".tamrik-lobby-heading { font-family: " + display + "; font-size: 24px; letter-spacing: 2px; color: " +
         p.text.css() + "; }\n"
         ".tamrik-lobby-caption { font-size: 14px; color: " + p.mutedText.css() + "; }\n"
         "entry.tamrik-lobby-entry { background-image: none; background-color: " + p.panelFill.css() +
         "; color: " + p.text.css() + "; border: 1.5px solid " + p.panelBorder.css() +
         "; border-radius: 12px; box-shadow: none; padding: 8px 12px; font-size: 17px; caret-color: " +
         p.accent[0].css() + "; }\n"
         "entry.tamrik-lobby-entry:focus { border-color: " + p.accent[0].css() + "; }\n"
         "entry.tamrik-lobby-entry image { color: " + p.mutedText.css() + "; }\n"
         "button.tamrik-chip { background-image: none; background-color: " + p.panelFill.css() + "; color: " +
         p.mutedText.css() + "; border: 1.5px solid " + p.panelBorder.css() +
         "; border-radius: 16px; box-shadow: none; text-shadow: none; padding: 6px 10px; font-size: 15px; }\n"
         "button.tamrik-chip:hover { color: " + p.text.css() + "; }\n"
         "button.tamrik-chip:checked { background-color: " + p.accent[2].css() + "; border-color: " +
         p.accent[0].css() + "; color: " + p.white.css() + "; }\n"
         "button.tamrik-lobby-button { background-image: none; background-color: transparent; color: " +
         p.text.css() + "; border: 1.5px solid " + p.panelBorder.css() +
         "; border-radius: 18px; box-shadow: none; text-shadow: none; padding: 10px 18px; font-family: " + display +
         "; font-size: 16px; }\n"
         "button.tamrik-lobby-button:hover { background-color: " + Colour::rgb(0xFFFFFF, 0.06).css() + "; }\n"
         "button.tamrik-lobby-button image { color: " + p.accent[0].css() + "; }\n"
         "button.tamrik-room-code { background: none; border: none; box-shadow: none; padding: 6px 12px; }\n"
         "button.tamrik-room-code:hover { background-color: " + Colour::rgb(0xFFFFFF, 0.05).css() + "; }\n"
         ".tamrik-room-code-text { font-family: " + display + "; font-size: 40px; letter-spacing: 8px; color: " +
         p.text.css() + "; }\n"
         "button.tamrik-room-code image { color: " + p.mutedText.css() + "; }\n"
         "button.tamrik-chip:focus, button.tamrik-lobby-button:focus, button.tamrik-room-code:focus, "
         "button.tamrik-back:focus { " + focus + " }\n"
         ".tamrik-seat-row { background-color: " + p.panelFill.css() + "; border: 1.5px solid " +
         p.panelBorder.css() + "; border-radius: 14px; padding: 8px 14px; }\n"
         ".tamrik-seat-row.tamrik-seat-you { border-color: " + p.accent[0].css() + "; }\n"
         ".tamrik-seat-badge { background-color: " + p.accent[1].css() + "; color: " + p.white.css() +
         "; border-radius: 12px; min-width: 24px; min-height: 24px; font-size: 13px; font-weight: bold; }\n"
         ".tamrik-seat-name { font-size: 17px; color: " + p.text.css() + "; }\n"
         ".tamrik-seat-host { color: " + p.accent[0].css() + "; }\n";
}

// Adds the sheet once per process, however many screens are opened. The palette is read at that
// moment, so the colours in the sheet stay as they were on the first installation. With no default
// screen yet, installed stays false and the next call tries again.
void installLobbyStyles() {
  installPageStyles();
  static bool installed = false;
  GdkScreen* screen = gdk_screen_get_default();
  if (installed || screen == nullptr) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, lobbyCss(themePalette()).c_str(), -1, nullptr);
  // One step above application priority: where a sheet added at that priority sets the same
  // property, this one wins.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // The screen keeps its own reference to the provider, so the local one can go.
  g_object_unref(provider);
}

void addClass(GtkWidget* widget, const char* styleClass) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), styleClass);
}

// A vertical box whose natural width is kColumnWidth: centred in a wider space it is that wide, in a
// narrower one as wide as the space.
struct ClampedColumn {
  // The parent instance must come first: GObject casts the same pointer between ClampedColumn and
  // GtkBox. The class struct below follows the same rule.
  GtkBox parent;
};
struct ClampedColumnClass {
  GtkBoxClass parentClass;
};
// Defines tamrik_clamped_column_get_type and the parent_class pointer used below, and expects the
// class_init and init functions under exactly these names.
G_DEFINE_TYPE(ClampedColumn, tamrik_clamped_column, GTK_TYPE_BOX)

void clampedColumnWidth(GtkWidget* widget, int* minimum, int* natural) {
  // The box measures its children first, then the natural width is replaced. A minimum of 300 with
  // a natural width of 700 gives 440; a minimum of 500 gives 500, since GTK requires the natural
  // width to be no smaller than the minimum.
  GTK_WIDGET_CLASS(tamrik_clamped_column_parent_class)->get_preferred_width(widget, minimum, natural);
  *natural = std::max(*minimum, kColumnWidth);
}
void tamrik_clamped_column_class_init(ClampedColumnClass* type) {
  // Just the width request is replaced; packing, spacing and the height for a given width are
  // still GtkBox's.
  GTK_WIDGET_CLASS(type)->get_preferred_width = clampedColumnWidth;
}
// Nothing to set up per instance, but G_DEFINE_TYPE refers to this function.
void tamrik_clamped_column_init(ClampedColumn*) {}

// The column in a vertical scroller.
std::pair<GtkWidget*, GtkWidget*> scrolledColumn(int spacing) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // With horizontal scrolling off, the scroller asks for at least the column's minimum width, so
  // long texts have to wrap instead of running out of sight. A vertical bar comes up when the
  // content is taller than the window.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* column = GTK_WIDGET(g_object_new(tamrik_clamped_column_get_type(), "orientation",
                                              GTK_ORIENTATION_VERTICAL, "spacing", spacing, nullptr));
  // A centred widget gets no more than its natural width, and this is what makes the clamp work;
  // with the default fill alignment the column would stretch across the window.
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(column, 20);
  gtk_widget_set_margin_end(column, 20);
  gtk_widget_set_margin_top(column, 8);
  gtk_widget_set_margin_bottom(column, 40);
  gtk_container_add(GTK_CONTAINER(scroller), column);
  // Both are returned because the caller packs the scroller but fills the column. GTK puts a
  // viewport between them, so the column is not the scroller's direct child.
  return {scroller, column};
}

// A bordered button of an icon and a label.
GtkWidget* iconButton(const char* name, const char* icon, const std::string& text, std::function<void()> onTap) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_name(button, name);
  addClass(button, "tamrik-lobby-button");
  GtkWidget* inside = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(inside, GTK_ALIGN_CENTER);
  // A null icon gives a button of text alone, as Cancel and Leave use it.
  if (icon != nullptr) gtk_box_pack_start(GTK_BOX(inside), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(inside), gtk_label_new(text.c_str()), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(button), inside);
  onSignal(button, "clicked", std::move(onTap));
  return button;
}

// GTK counts maxLength in characters, not bytes, so a limit of 24 admits 24 accented or non-Latin
// letters. Longer typed or pasted text is cut at the limit.
GtkWidget* entryField(const char* name, const char* icon, int maxLength) {
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, name);
  addClass(entry, "tamrik-lobby-entry");
  gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_PRIMARY, icon);
  gtk_entry_set_max_length(GTK_ENTRY(entry), maxLength);
  return entry;
}

// A computer-played seat's mark: a small robot head, drawn in the muted text colour.
gboolean drawRobot(GtkWidget*, cairo_t* cr, gpointer) {
  // The figures below are pixels in the 22 by 22 area that robotIcon requests, and nothing scales
  // them. The drawing is symmetrical about x = 11: the head runs from 4.5 to 17.5, the ears from
  // 1.5 to 3.5 and from 18.5 to 20.5. A change to the size there needs new figures here. The
  // colour is looked up on each draw.
  const Colour& ink = themePalette().mutedText;
  cairo_set_source_rgba(cr, ink.red, ink.green, ink.blue, ink.opacity);
  cairo_set_line_width(cr, 1.6);
  // Antenna.
  cairo_move_to(cr, 11, 3.5);
  cairo_line_to(cr, 11, 6.5);
  cairo_stroke(cr);
  cairo_arc(cr, 11, 2.6, 1.6, 0, 2 * M_PI);
  cairo_fill(cr);
  // Head and ears.
  const double x = 4.5, y = 6.5, w = 13, h = 11, r = 3;
  cairo_new_sub_path(cr);
  // The four corner arcs run clockwise from the top right. Cairo joins each arc to the end of the
  // one before with a straight line, which draws the right, bottom and left sides; closing the
  // path adds the top.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_rectangle(cr, 1.5, 10, 2, 4);
  cairo_rectangle(cr, 18.5, 10, 2, 4);
  cairo_fill(cr);
  // Eyes and mouth.
  cairo_arc(cr, 8.5, 11, 1.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, 13.5, 11, 1.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_move_to(cr, 8, 14.5);
  cairo_line_to(cr, 14, 14.5);
  cairo_stroke(cr);
  // FALSE lets GTK go on with the rest of the draw handling.
  return FALSE;
}

GtkWidget* robotIcon() {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 22, 22);
  // Without this the area would be stretched to the height of the seat row, and the robot, drawn
  // from the top-left corner, would sit too high.
  gtk_widget_set_valign(area, GTK_ALIGN_CENTER);
  g_signal_connect(area, "draw", G_CALLBACK(drawRobot), nullptr);
  return area;
}

// Upper-cases UTF-8 text by Unicode rules, so the result can be longer than the input: "ß" becomes
// "SS". The length is passed because a string_view need not end in a null byte, and GLib's newly
// allocated buffer has to be released with g_free.
std::string upperCased(std::string_view text) {
  gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string result(upper);
  g_free(upper);
  return result;
}

// ---------------------------------------------------------------------------------------------------
// The online table on the screen

// The table view behind the controller's LobbyTable, packed into the screen's table holder for its
// life (the view owns the widget; the holder drops it before the view goes).
class ScreenTable final : public LobbyTable {
 public:
  // Takes the controller's Setup apart and moves its parts into the view's own Setup. The new
  // widget is shown explicitly, because packing does not show it and the show_all over the page is
  // not repeated for a table.
  ScreenTable(ShellContext context, Setup setup, GtkWidget* holder)
      : view_(std::move(context), OnlineTableView::Setup{std::move(setup.rules), std::move(setup.names), setup.mySeat,
                                                         std::move(setup.send), std::move(setup.leave)}),
        holder_(holder) {
    gtk_widget_set_hexpand(view_.widget(), TRUE);
    gtk_widget_set_vexpand(view_.widget(), TRUE);
    gtk_box_pack_start(GTK_BOX(holder_), view_.widget(), TRUE, TRUE, 0);
    gtk_widget_show(view_.widget());
  }
  ~ScreenTable() override {
    // This body runs while view_ is still alive, so its widget can be asked for. The parent test
    // covers a widget that is no longer in the holder, since gtk_container_remove accepts nothing
    // but a present child.
    if (gtk_widget_get_parent(view_.widget()) == holder_) gtk_container_remove(GTK_CONTAINER(holder_), view_.widget());
  }

  // The LobbyTable calls are handed straight to the view; this class adds the packing and keeps no
  // game state of its own.
  void enqueue(online::ServerMessage message) override { view_.enqueue(std::move(message)); }
  void stopFastForward() override { view_.stopFastForward(); }
  void setConnectionStatus(online::ConnStatus status) override { view_.setConnectionStatus(status); }
  void renameSeats(const SeatNames& names) override { view_.renameSeats(names); }
  void setLanguage(i18n::Language language) override { view_.setLanguage(language); }
  void showNote(const std::string& text) override { view_.showNote(text); }
  void openMenu() override { view_.openMenu(); }
  // Not part of LobbyTable: MultiplayerScreen::onKey calls it, which is why the screen keeps a
  // ScreenTable pointer and not one to the interface.
  bool handleKey(guint keyval, GdkModifierType state) { return view_.handleKey(keyval, state); }

 private:
  OnlineTableView view_;
  // Not owned; the holder belongs to the page's widget tree and has to outlast the table.
  GtkWidget* const holder_;
};

// ---------------------------------------------------------------------------------------------------
// The screen

class MultiplayerScreen {
 public:
  MultiplayerScreen(ShellContext context, std::unique_ptr<LobbyConnection> connection);
  // Signal handlers and service callbacks capture this object's address, so it must stay where it
  // was created.
  MultiplayerScreen(const MultiplayerScreen&) = delete;
  MultiplayerScreen& operator=(const MultiplayerScreen&) = delete;
  ~MultiplayerScreen();

  GtkWidget* page() const { return page_; }
  LobbyController& lobby() { return *lobby_; }

 private:
  // Looks the text up in the current language_ and returns a copy. Labels already built keep their
  // old words, so changeLanguage has to build the views again.
  std::string text(Text key) const { return std::string(i18n::text(language_, key)); }
  std::string label(Label key) const { return std::string(i18n::label(language_, key)); }

  void buildViews();
  GtkWidget* buildForm();
  GtkWidget* buildRoom();
  void redraw();
  void syncForm();
  void syncRoom();
  void focusView(LobbyView view);
  void changeLanguage(i18n::Language language);
  void copyToClipboard(const std::string& code);
  bool onKey(GdkEventKey* event);

  ShellContext context_;
  // Declared after context_, because the constructor initialises it from context_.language once
  // the parameter has been moved from. Later changes are kept here, while context_.language stays
  // as it was when the screen opened.
  i18n::Language language_;
  GtkWidget* page_ = nullptr;    // an overlay: the views, and the note above them
  GtkWidget* views_ = nullptr;   // stack: "form", "room", "table"
  // Created once and left alone by buildViews, so a running table survives a language change.
  GtkWidget* tableHolder_ = nullptr;
  // The entry form's and the room's controls (rebuilt with the texts when the language changes).
  GtkWidget* form_ = nullptr;
  GtkWidget* room_ = nullptr;
  GtkWidget* nameEntry_ = nullptr;
  GtkWidget* codeEntry_ = nullptr;
  // The index is the strength: chips_[2] stands for an aiSkill of 2.
  std::vector<GtkWidget*> chips_;
  GtkWidget* commands_ = nullptr;
  GtkWidget* busyRow_ = nullptr;
  GtkWidget* spinner_ = nullptr;
  GtkWidget* roomCode_ = nullptr;
  GtkWidget* roomCodeButton_ = nullptr;
  GtkWidget* seatList_ = nullptr;
  GtkWidget* dealBox_ = nullptr;
  GtkWidget* dealButton_ = nullptr;
  GtkWidget* waiting_ = nullptr;
  GtkWidget* leaveButton_ = nullptr;
  // The rows that seatList_ displays now. syncRoom compares against them to avoid needless
  // rebuilding, so they must be cleared whenever the list widget is replaced.
  std::vector<SeatRow> shownRows_;
  // The view of the last redraw, empty after the views are built; redraw moves the focus and logs
  // when the view differs from it.
  std::optional<LobbyView> shownView_;
  bool syncing_ = false;  // the screen itself is setting its controls: no edits from their signals

  // The controller's note service uses this, so it is created before lobby_ and dropped after it.
  std::unique_ptr<QuietNote> note_;
  // Not owned: createTable sets it, and the first redraw outside the table view clears it.
  ScreenTable* table_ = nullptr;  // the controller's table, while it has one
  std::unique_ptr<LobbyController> lobby_;
  // The page leaving the navigator closes the screen at once (leaving the table), although the page
  // itself goes only when its transition is over.
  std::optional<std::stop_callback<std::function<void()>>> pageLeft_;
};

MultiplayerScreen::MultiplayerScreen(ShellContext context, std::unique_ptr<LobbyConnection> connection)
    : context_(std::move(context)), language_(context_.language) {
  installLobbyStyles();
  page_ = gtk_overlay_new();
  addClass(page_, style::kPage);
  GtkWidget* base = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. The
  // handler runs before the box draws its children, and FALSE lets them be painted over the
  // background.
  g_signal_connect(base, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, gpointer) -> gboolean {
                     paintPageBackground(cr, gtk_widget_get_allocated_width(widget),
                                         gtk_widget_get_allocated_height(widget));
                     return FALSE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(page_), base);
  views_ = gtk_stack_new();
  gtk_widget_set_name(views_, names::kViews);
  gtk_stack_set_transition_type(GTK_STACK(views_), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
  gtk_stack_set_transition_duration(GTK_STACK(views_), 180);
  gtk_box_pack_start(GTK_BOX(base), views_, TRUE, TRUE, 0);
  tableHolder_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_stack_add_named(GTK_STACK(views_), tableHolder_, "table");
  note_ = std::make_unique<QuietNote>(GTK_OVERLAY(page_), *context_.loop);

  LobbyServices services;
  services.loop = context_.loop;
  services.settings = context_.settings;
  services.language = language_;
  services.connection = std::move(connection);
  // The controller owns the table and table_ just observes it. The context is copied to give the
  // table the language in use now, which may differ from the one the screen was opened with.
  services.createTable = [this](LobbyTable::Setup setup) -> std::unique_ptr<LobbyTable> {
    ShellContext tableContext = context_;
    tableContext.language = language_;
    auto table = std::make_unique<ScreenTable>(tableContext, std::move(setup), tableHolder_);
    table_ = table.get();
    return table;
  };
  services.changed = [this] { redraw(); };
  services.note = [this](const std::string& line) { note_->show(line); };
  services.copyToClipboard = [this](const std::string& code) { copyToClipboard(code); };
  // The one place where the screen pops its page. Without a navigator the request does nothing.
  services.closeScreen = [this] {
    if (context_.navigator) context_.navigator->popPage(page_);
  };
  services.onlineMatchInProgress = context_.onlineMatchInProgress;
  services.onlineMatchChanged = context_.onlineMatchChanged;
  lobby_ = std::make_unique<LobbyController>(std::move(services));

  buildViews();
  // This also makes the commands, the progress row, the deal box and the waiting line visible
  // together, so redraw has to follow and hide those that do not fit the state.
  gtk_widget_show_all(base);
  redraw();

  // Taken first, so that the screen closes before it is deleted with the page below.
  const StopToken pageStop = ui::pageStop(page_);
  // If the stop was already requested, std::stop_callback calls the function from its constructor,
  // so lobby_ must exist by this point. It is built in place because a stop_callback can be
  // neither copied nor moved.
  pageLeft_.emplace(pageStop, std::function<void()>([this] { lobby_->close(); }));
  g_object_set_data(G_OBJECT(page_), kScreenKey, this);
  // Connected handlers for destroy run before GTK takes the page's children apart, so the
  // destructor still finds the table holder. The key is cleared first, and from then on
  // lobbyControllerOf returns null for this page.
  g_signal_connect(page_, "destroy", G_CALLBACK(+[](GtkWidget* page, gpointer self) {
                     g_object_set_data(G_OBJECT(page), kScreenKey, nullptr);
                     delete static_cast<MultiplayerScreen*>(self);
                   }),
                   this);
  g_signal_connect(page_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     return static_cast<MultiplayerScreen*>(self)->onKey(event);
                   }),
                   this);
  if (context_.navigator) {
    // Back is passed to the controller, as with the form's own arrow, so that both take the same
    // path; the page is not popped here.
    context_.navigator->setBackHandler(page_, [this] { lobby_->back(); });
    context_.navigator->setLanguageHandler(page_, [this](i18n::Language changed) { changeLanguage(changed); });
  }
}

MultiplayerScreen::~MultiplayerScreen() {
  // Goes first: once the callback is deregistered, a late stop request cannot call close on a
  // controller that is gone.
  pageLeft_.reset();
  // The controller closes and drops its table, which takes the table's widget out of the holder.
  lobby_.reset();
  // After the controller, whose note service points to it.
  note_.reset();
}

// Makes the form and the room afresh in the current language. Destroying the old ones also takes
// them out of the stack, which frees the names "form" and "room" for the new children. The new
// widgets hold no state yet, so a redraw must follow.
void MultiplayerScreen::buildViews() {
  if (form_ != nullptr) gtk_widget_destroy(form_);
  if (room_ != nullptr) gtk_widget_destroy(room_);
  form_ = buildForm();
  room_ = buildRoom();
  gtk_stack_add_named(GTK_STACK(views_), form_, "form");
  gtk_stack_add_named(GTK_STACK(views_), room_, "room");
  gtk_widget_show_all(form_);
  gtk_widget_show_all(room_);
  // The new seat list is empty. With the old rows remembered, syncRoom would find nothing changed
  // and leave it so. Forgetting the view makes the next redraw give the focus to a new control,
  // since the old one was destroyed.
  shownRows_.clear();
  shownView_.reset();
}

// Builds the form and points the control fields at the new widgets. The entries, the chosen chip
// and the choice between commands and progress row are left to syncForm.
GtkWidget* MultiplayerScreen::buildForm() {
  GtkWidget* form = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The back arrow in the top-left corner.
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_margin_start(bar, 12);
  gtk_widget_set_margin_top(bar, 10);
  GtkWidget* back = gtk_button_new_from_icon_name("go-previous-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR);
  gtk_widget_set_name(back, names::kBack);
  gtk_button_set_relief(GTK_BUTTON(back), GTK_RELIEF_NONE);
  addClass(back, "tamrik-back");
  gtk_widget_set_tooltip_text(back, text(Text::commonBack).c_str());
  onSignal(back, "clicked", [this] { lobby_->back(); });
  gtk_box_pack_start(GTK_BOX(bar), back, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(form), bar, FALSE, FALSE, 0);

  auto [scroller, column] = scrolledColumn(10);
  gtk_box_pack_start(GTK_BOX(form), scroller, TRUE, TRUE, 0);

  // 1. Heading and explanation.
  GtkWidget* heading = styledLabel(upperCased(label(Label::lobbyHeading)), "tamrik-lobby-heading", true);
  gtk_box_pack_start(GTK_BOX(column), heading, FALSE, FALSE, 0);
  GtkWidget* modes = styledLabel(text(Text::mpModes), pagestyle::kSubtitle, true);
  gtk_widget_set_margin_bottom(modes, 10);
  gtk_box_pack_start(GTK_BOX(column), modes, FALSE, FALSE, 0);

  // 2. The name.
  gtk_box_pack_start(GTK_BOX(column), styledLabel(text(Text::mpDisplayName), "tamrik-lobby-caption"), FALSE, FALSE, 0);
  nameEntry_ = entryField(names::kName, "avatar-default-symbolic", kNameLength);
  // GTK emits changed for text set by the program as well as for typing. Without the syncing_
  // test, syncForm would report the controller's own text back to it as an edit.
  onSignal(nameEntry_, "changed", [this] {
    if (!syncing_) lobby_->editName(gtk_entry_get_text(GTK_ENTRY(nameEntry_)));
  });
  gtk_box_pack_start(GTK_BOX(column), nameEntry_, FALSE, FALSE, 0);

  // 3. The computer's strength.
  GtkWidget* strength = styledLabel(text(Text::mpAiLevel), "tamrik-lobby-caption", true);
  gtk_widget_set_margin_top(strength, 8);
  gtk_box_pack_start(GTK_BOX(column), strength, FALSE, FALSE, 0);
  GtkWidget* chipRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_set_homogeneous(GTK_BOX(chipRow), TRUE);
  // The toggled handlers index this vector by skill, so chips from an earlier build must not
  // remain at the front.
  chips_.clear();
  // The order fixes the numbers: easy is 0, normal 1, hard 2 and master 3. The same number goes to
  // chooseStrength and is compared with aiSkill in syncForm.
  const Text chipTexts[] = {Text::settingsDifficultyEasy, Text::settingsDifficultyNormal, Text::settingsDifficultyHard,
                            Text::settingsDifficultyMaster};
  for (int skill = 0; skill < 4; ++skill) {
    GtkWidget* chip = gtk_toggle_button_new_with_label(text(chipTexts[skill]).c_str());
    gtk_widget_set_name(chip, names::kStrengthChip);
    addClass(chip, "tamrik-chip");
    // The toggle buttons do not exclude one another by themselves. With chip 1 chosen, a tap on
    // chip 3 switches 3 on and calls chooseStrength(3); the redraw that follows the controller's
    // change switches 1 off, with syncing_ set so that this is not taken for a tap.
    onSignal(chip, "toggled", [this, skill] {
      if (syncing_) return;
      // A chip tapped again stays chosen: redraw shows it so.
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chips_[skill]))) {
        lobby_->chooseStrength(skill);
      } else {
        redraw();
      }
    });
    chips_.push_back(chip);
    gtk_box_pack_start(GTK_BOX(chipRow), chip, TRUE, TRUE, 0);
  }
  gtk_widget_set_margin_bottom(chipRow, 14);
  gtk_box_pack_start(GTK_BOX(column), chipRow, FALSE, FALSE, 0);

  // 4. The commands, or the progress row in their place.
  commands_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  GtkWidget* open = MenuButton::create(label(Label::lobbyOpenTable), [this] { lobby_->openTable(); });
  gtk_widget_set_name(open, names::kOpenTable);
  gtk_box_pack_start(GTK_BOX(commands_), open, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(commands_),
                     iconButton(names::kQuickMatch, "media-flash-symbolic", label(Label::lobbyQuickMatch),
                                [this] { lobby_->quickMatch(); }),
                     FALSE, FALSE, 0);
  GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_margin_top(divider, 8);
  gtk_widget_set_margin_bottom(divider, 8);
  gtk_box_pack_start(GTK_BOX(commands_), divider, FALSE, FALSE, 0);
  GtkWidget* joinRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  codeEntry_ = entryField(names::kCode, "dialog-password-symbolic", 16);
  gtk_entry_set_placeholder_text(GTK_ENTRY(codeEntry_), label(Label::lobbyCodeHint).c_str());
  // A request of 8 characters keeps the row's minimum small enough to leave room for Join; the
  // expand flag below then gives the field whatever width is left.
  gtk_entry_set_width_chars(GTK_ENTRY(codeEntry_), 8);
  onSignal(codeEntry_, "changed", [this] {
    if (!syncing_) lobby_->editCode(gtk_entry_get_text(GTK_ENTRY(codeEntry_)));
  });
  // Return in the code field joins.
  onSignal(codeEntry_, "activate", [this] { lobby_->join(); });
  gtk_box_pack_start(GTK_BOX(joinRow), codeEntry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(joinRow),
                     iconButton(names::kJoin, "go-next-symbolic", label(Label::lobbyJoin), [this] { lobby_->join(); }),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(commands_), joinRow, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), commands_, FALSE, FALSE, 0);

  // Shares the column with commands_, and syncForm shows exactly one of the two. The name and the
  // strength above keep their places while connecting.
  busyRow_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_halign(busyRow_, GTK_ALIGN_CENTER);
  spinner_ = gtk_spinner_new();
  gtk_box_pack_start(GTK_BOX(busyRow_), spinner_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(busyRow_), styledLabel(text(Text::mpConnecting), pagestyle::kRowTitle), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(busyRow_), iconButton(names::kCancel, nullptr, text(Text::mpCancel), [this] { lobby_->cancel(); }),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), busyRow_, FALSE, FALSE, 0);
  return form;
}

// Builds the fixed parts of the room. The code, the seat rows and the choice between the deal box
// and the waiting line come from syncRoom.
GtkWidget* MultiplayerScreen::buildRoom() {
  auto [scroller, column] = scrolledColumn(12);
  // Replaces the margin of 8 set by scrolledColumn, as this view has no bar with a back arrow
  // above it.
  gtk_widget_set_margin_top(column, 48);
  GtkWidget* share = styledLabel(text(Text::mpShareCode), pagestyle::kRowTitle, true);
  gtk_label_set_xalign(GTK_LABEL(share), 0.5f);
  gtk_label_set_justify(GTK_LABEL(share), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(column), share, FALSE, FALSE, 0);

  // The code, large and spaced; tapping it copies it.
  roomCodeButton_ = gtk_button_new();
  gtk_widget_set_name(roomCodeButton_, names::kRoomCode);
  gtk_widget_set_halign(roomCodeButton_, GTK_ALIGN_CENTER);
  addClass(roomCodeButton_, "tamrik-room-code");
  GtkWidget* codeRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  roomCode_ = gtk_label_new(nullptr);
  addClass(roomCode_, "tamrik-room-code-text");
  gtk_box_pack_start(GTK_BOX(codeRow), roomCode_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(codeRow), gtk_image_new_from_icon_name("edit-copy-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR),
                     FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(roomCodeButton_), codeRow);
  onSignal(roomCodeButton_, "clicked", [this] { lobby_->copyCode(); });
  gtk_box_pack_start(GTK_BOX(column), roomCodeButton_, FALSE, FALSE, 0);

  seatList_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_margin_top(seatList_, 8);
  gtk_widget_set_margin_bottom(seatList_, 12);
  gtk_box_pack_start(GTK_BOX(column), seatList_, FALSE, FALSE, 0);

  // The deal box is for the host and the waiting line for everyone else; both are built because
  // the host seat is looked at again on each redraw.
  dealBox_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  dealButton_ = MenuButton::create(text(Text::mpStartGame), [this] { lobby_->deal(); });
  gtk_widget_set_name(dealButton_, names::kDeal);
  gtk_box_pack_start(GTK_BOX(dealBox_), dealButton_, FALSE, FALSE, 0);
  GtkWidget* hint = styledLabel(text(Text::mpStartGameHint), pagestyle::kSubtitle, true);
  gtk_label_set_xalign(GTK_LABEL(hint), 0.5f);
  gtk_box_pack_start(GTK_BOX(dealBox_), hint, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), dealBox_, FALSE, FALSE, 0);
  waiting_ = styledLabel(text(Text::mpWaitingHost), pagestyle::kRowTitle, true);
  gtk_label_set_xalign(GTK_LABEL(waiting_), 0.5f);
  gtk_box_pack_start(GTK_BOX(column), waiting_, FALSE, FALSE, 0);

  leaveButton_ = iconButton(names::kLeave, nullptr, text(Text::mpLeaveRoom), [this] { lobby_->leaveTable(); });
  gtk_widget_set_margin_top(leaveButton_, 16);
  gtk_box_pack_start(GTK_BOX(column), leaveButton_, FALSE, FALSE, 0);
  return scroller;
}

void MultiplayerScreen::redraw() {
  // A change can be reported while the constructor is still at work, before the form is built, or
  // while the destructor drops the controller, when lobby_ is already null. In either case there
  // is nothing to draw.
  if (lobby_ == nullptr || form_ == nullptr) return;
  const LobbyView view = lobby_->view();
  if (view != LobbyView::table) table_ = nullptr;  // the controller has dropped its table
  // Both views are brought up to date whichever is showing, so the one that fades in already has
  // its final content. The focus moves last, once its view is the visible child.
  syncForm();
  syncRoom();
  // Connecting has no stack child of its own: it is the form with the progress row in place of the
  // commands.
  const char* child = view == LobbyView::table ? "table" : view == LobbyView::room ? "room" : "form";
  gtk_stack_set_visible_child_name(GTK_STACK(views_), child);
  // An empty shownView_ differs from every view, so the first redraw after buildViews passes this
  // test too.
  if (view != shownView_) {
    focusView(view);
    // The debug log follows the views (the window tests read it), with the table's code, which the
    // room view shows anyway.
    constexpr const char* kNames[] = {"form", "connecting", "room", "table"};
    // The enum's value is the index, so kNames must list the views in LobbyView's order, starting
    // from 0.
    std::string line = std::string("multiplayer: ") + kNames[static_cast<int>(view)];
    if (view == LobbyView::room) line += " " + lobby_->state().code;
    log::debug(line);
  }
  shownView_ = view;
}

void MultiplayerScreen::syncForm() {
  const LobbyState& state = lobby_->state();
  // Covers the setters below, whose signals would otherwise count as the player's edits. It must
  // be cleared on the way out of this stretch: a return added in between would leave typing and
  // chips ignored.
  syncing_ = true;
  // Replacing the text moves the cursor, so a field that already agrees with the state is left
  // alone while the player types.
  if (state.nameField != gtk_entry_get_text(GTK_ENTRY(nameEntry_))) {
    gtk_entry_set_text(GTK_ENTRY(nameEntry_), state.nameField.c_str());
  }
  if (state.codeField != gtk_entry_get_text(GTK_ENTRY(codeEntry_))) {
    gtk_entry_set_text(GTK_ENTRY(codeEntry_), state.codeField.c_str());
  }
  for (int skill = 0; skill < static_cast<int>(chips_.size()); ++skill) {
    // An aiSkill from 0 to 3 leaves one chip on; with any other value they are all off.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chips_[skill]), skill == state.aiSkill);
  }
  syncing_ = false;
  const bool busy = lobby_->view() == LobbyView::connecting;
  gtk_widget_set_visible(commands_, !busy);
  gtk_widget_set_visible(busyRow_, busy);
  if (busy) {
    gtk_spinner_start(GTK_SPINNER(spinner_));
  } else {
    // A hidden row needs no animation, so the spinner runs just while connecting.
    gtk_spinner_stop(GTK_SPINNER(spinner_));
  }
}

void MultiplayerScreen::syncRoom() {
  const LobbyState& state = lobby_->state();
  gtk_label_set_text(GTK_LABEL(roomCode_), state.code.c_str());
  std::vector<SeatRow> rows = seatRows(state, language_);
  // redraw comes here for changes to the form as well, and rebuilding the rows each time would be
  // wasted work. When any row differs, the list is emptied and built again in full. The language
  // is an input to seatRows, so translated names count as a difference too.
  if (rows != shownRows_) {
    gtk_container_foreach(GTK_CONTAINER(seatList_), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); },
                          nullptr);
    for (const SeatRow& seat : rows) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
      gtk_widget_set_name(row, names::kSeatRow);
      addClass(row, "tamrik-seat-row");
      if (seat.you) addClass(row, "tamrik-seat-you");
      GtkWidget* badge = gtk_label_new(std::to_string(seat.number).c_str());
      addClass(badge, "tamrik-seat-badge");
      gtk_widget_set_valign(badge, GTK_ALIGN_CENTER);
      gtk_box_pack_start(GTK_BOX(row), badge, FALSE, FALSE, 0);
      if (seat.computer) gtk_box_pack_start(GTK_BOX(row), robotIcon(), FALSE, FALSE, 0);
      // A name from the server: plain text, never markup.
      GtkWidget* name = gtk_label_new(nullptr);
      gtk_label_set_text(GTK_LABEL(name), seat.name.c_str());
      gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
      // Ellipsizing also lowers the label's minimum width, so a long name is cut short with dots
      // and cannot push the column wider.
      gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
      addClass(name, "tamrik-seat-name");
      gtk_box_pack_start(GTK_BOX(row), name, TRUE, TRUE, 0);
      if (seat.host) {
        GtkWidget* star = gtk_image_new_from_icon_name("starred-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR);
        addClass(star, "tamrik-seat-host");
        gtk_box_pack_start(GTK_BOX(row), star, FALSE, FALSE, 0);
      }
      gtk_box_pack_start(GTK_BOX(seatList_), row, FALSE, FALSE, 0);
      // seatList_ was shown when the view was built, but rows added later start hidden.
      gtk_widget_show_all(row);
    }
    shownRows_ = std::move(rows);
  }
  // Worked out on each redraw, apart from the row comparison: with mySeat 2 and hostSeat 0 the
  // waiting line shows, and if hostSeat becomes 2 the deal button takes its place.
  const bool host = state.mySeat == state.hostSeat;
  gtk_widget_set_visible(dealBox_, host);
  gtk_widget_set_visible(waiting_, !host);
}

// A view that comes up takes the focus where the keyboard player goes next.
void MultiplayerScreen::focusView(LobbyView view) {
  // redraw calls this when the view changes or has been rebuilt, not on each update, so the focus
  // does not jump while the player is typing.
  switch (view) {
    case LobbyView::form: gtk_widget_grab_focus(nameEntry_); break;
    case LobbyView::connecting: break;  // the focused control stays, or goes to Cancel by Tab
    case LobbyView::room:
      // The deal button is hidden from everyone but the host, so the others start on the room
      // code.
      gtk_widget_grab_focus(lobby_->state().mySeat == lobby_->state().hostSeat ? dealButton_ : roomCodeButton_);
      break;
    case LobbyView::table: break;  // the table takes it when it is shown
  }
}

// language_ is set first because buildViews and seatRows read it. What was typed is not lost with
// the old entries: the name and the code are kept in the controller's state, and the final redraw
// puts them into the new ones.
void MultiplayerScreen::changeLanguage(i18n::Language language) {
  language_ = language;
  lobby_->setLanguage(language);
  buildViews();
  redraw();
}

void MultiplayerScreen::copyToClipboard(const std::string& code) {
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(gtk_widget_get_display(page_), GDK_SELECTION_CLIPBOARD);
  // A length of -1 means up to the null byte. GTK copies the text, so the string need not outlive
  // the call.
  gtk_clipboard_set_text(clipboard, code.c_str(), -1);
}

bool MultiplayerScreen::onKey(GdkEventKey* event) {
  // Both tests are needed: table_ stays set until the next redraw, so the controller's view is
  // asked as well before the pointer is used. Returning false passes the key on, which keeps
  // typing and Tab working in the form and the room.
  if (table_ == nullptr || lobby_->view() != LobbyView::table) return false;
  return table_->handleKey(event->keyval, static_cast<GdkModifierType>(event->state));
}

}  // namespace

// The screen is not leaked by the bare new: its page deletes it on destroy. The page comes back
// with GTK's floating reference, which the container it is added to takes over.
GtkWidget* createMultiplayerScreen(ShellContext context, std::unique_ptr<LobbyConnection> connection) {
  auto* screen = new MultiplayerScreen(std::move(context), std::move(connection));
  return screen->page();
}

GtkWidget* createMultiplayerScreen(ShellContext context) {
  // Taken out before the call below: the order in which arguments are evaluated is not fixed, so
  // context might already be moved from when the connection is made. context.loop must not be
  // null.
  EventLoop& loop = *context.loop;
  return createMultiplayerScreen(std::move(context), createGameClientConnection(loop, online::configuredServerUrl()));
}

// Returns null for a null page, for a page that carries no screen under the key, and for one whose
// destroy handler has run. The controller still belongs to the screen, so the pointer is good no
// longer than the page.
LobbyController* lobbyControllerOf(GtkWidget* page) {
  auto* screen = page ? static_cast<MultiplayerScreen*>(g_object_get_data(G_OBJECT(page), kScreenKey)) : nullptr;
  return screen ? &screen->lobby() : nullptr;
}

}  // namespace tamrik::ui
