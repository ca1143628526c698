/*
 * Builds one panel at a time from GTK widgets and lays it over a GtkOverlay. Each show* method
 * first raises the shared generation number, then makes its labels and buttons, and last hands the
 * finished box to show(), which swaps it in for the old one. Buttons remember the number they were
 * made under and do nothing once it has moved on, and so does the queued rebuild of the lesson.
 * During allocation GTK calls placeChild, which reads the stored placement and the table's current
 * rows to work out the panel's rectangle. An answer does not close a panel; that takes clear() or
 * another show*.
 */
#include "ui/table/prompts_view.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ui/table/lesson.h"
#include "ui/table/table_layout.h"

namespace tamrik::table {

using i18n::Language;
using i18n::Text;

namespace {

// The limit for the anchored question panels. placeChild applies it to the natural width, which
// for a wrapping label is the width of its text on one line, so a long question fills the panel
// and then breaks into lines.
constexpr int kPanelMaxWidth = 360;
// The summaries cover the table anyway and may take more width, so that two long names stay whole.
constexpr int kSummaryMaxWidth = 480;
// The summaries' name texts (.tamrik-prompt-name) and the smallest size they shrink to.
constexpr double kNameSize = 14;
// Must stay at or below kNameSize, which has to match the font-size of .tamrik-prompt-name:
// fittedLabel adds a size attribute only when the fitted size differs from it.
constexpr double kNameFloor = 11;
// A panel's padding and border, left and right together.
constexpr int kPanelFrame = 18 + 18 + 1 + 1;
// The lesson's width is used twice, in lessonRoom to wrap the chips and in placeChild to size the
// panel. Both must apply the same limit and edge, or the chip lines would be broken for a panel of
// another width.
constexpr int kLessonMaxWidth = 420;
constexpr int kLessonEdge = 20;
constexpr int kPromptButtonWidth = 132;
constexpr int kGotItWidth = 150;

// The panel sheet. Sizes are logical pixels; the fonts are the theme's display ("Aeromatics") and body
// ("Ropa") families, the chips falling back to symbol fonts for the suit signs.
constexpr char kCss[] = R"css(
.tamrik-prompt-panel {
  background-color: rgba(31, 35, 21, 0.96);
  border: 1px solid #333A23;
  border-radius: 10px;
  box-shadow: 0 6px 18px rgba(0, 0, 0, 0.4);
  padding: 14px 18px 16px 18px;
}
.tamrik-lesson-panel {
  background-color: #1F2315;
  border: 1px solid #333A23;
  border-radius: 10px;
  padding: 18px 22px 20px 22px;
}
.tamrik-lesson-cover { background-color: rgba(0, 0, 0, 0.7); }
.tamrik-prompt-text { font-family: "Ropa"; font-size: 13px; color: #A9AE92; }
.tamrik-prompt-title { font-family: "Aeromatics"; font-size: 20px; color: #F2EFE2; }
.tamrik-prompt-name { font-family: "Ropa"; font-size: 14px; color: #F2EFE2; }
.tamrik-prompt-points { font-family: "Aeromatics"; font-size: 16px; color: #E0A868; }
.tamrik-prompt-change { font-family: "Ropa"; font-size: 13px; }
.tamrik-prompt-change.gained { color: #EF8A6A; }
.tamrik-prompt-change.lost { color: #A8C878; }
.tamrik-prompt-change.unchanged { color: #A9AE92; }
.tamrik-prompt-dot { background-color: #E0A868; border-radius: 3px; min-width: 6px; min-height: 6px; }
.tamrik-gameover-title { font-family: "Aeromatics"; font-size: 24px; color: #E0A868; }
.tamrik-gameover-title.loss { color: #E2664A; }
.tamrik-gameover-goat { font-family: "Ropa"; font-size: 15px; color: #F2EFE2; }
.tamrik-gameover-marks { font-family: "Aeromatics"; font-size: 16px; color: #E0A868; }
.tamrik-gameover-marks.goat { color: #E2664A; }
.tamrik-lesson-title { font-family: "Aeromatics"; font-size: 20px; color: #E0A868; }
.tamrik-lesson-body { font-family: "Ropa"; font-size: 14px; color: #F2EFE2; }
.tamrik-lesson-order { font-family: "Ropa"; font-size: 12px; color: #A9AE92; }
.tamrik-lesson-chip {
  font-family: "Ropa", "Apple Symbols", "Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols 2";
  font-size: 14px;
  font-weight: bold;
  color: #16180E;
  background-color: #F2EFE2;
  border-radius: 4px;
  padding: 4px 7px;
}
.tamrik-lesson-chip.red { color: #C02020; }
)css";

// Adds the sheet once per process, however many layers are made. With no default screen it returns
// before setting the flag, so a later layer tries again.
void installCss() {
  static bool installed = false;
  GdkScreen* screen = gdk_screen_get_default();
  if (installed || screen == nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the one from gtk_css_provider_new is
  // given back here.
  g_object_unref(provider);
  installed = true;
}

void addClass(GtkWidget* widget, const char* name) { gtk_style_context_add_class(gtk_widget_get_style_context(widget), name); }

// A label; `wrap` breaks it over lines (centred), otherwise it is one line.
GtkWidget* label(const std::string& text, const char* style, bool wrap = false) {
  GtkWidget* widget = gtk_label_new(text.c_str());
  addClass(widget, style);
  if (wrap) {
    gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
    // WORD_CHAR also breaks inside a word that is longer than the line; with word breaks alone
    // such a word would force the label's minimum width up, and placeChild never goes below the
    // minimum.
    gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  }
  return widget;
}

// A one-line label cut with an ellipsis to exactly `width`, aligned by `xalign` inside it.
GtkWidget* cell(const std::string& text, const char* style, int width, float xalign) {
  // The size request set at the end gives the cell its width. The ellipsis lets the label's
  // minimum shrink below its text, so a long text cannot widen the cell and push the columns out
  // of line.
  GtkWidget* widget = label(text, style);
  gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);  // the natural width is the cell's, not the text's
  gtk_label_set_xalign(GTK_LABEL(widget), xalign);
  gtk_widget_set_size_request(widget, width, -1);
  return widget;
}

GtkWidget* column(const char* style) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  addClass(box, style);
  return box;
}

GtkWidget* row(int spacing) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  return box;
}

// Adds `child` to a column, `gap` pixels below the previous one.
void append(GtkWidget* box, GtkWidget* child, int gap) {
  // The gap is the child's own top margin because the column box has spacing 0; this lets each
  // pair of neighbours have a different distance. It overwrites a top margin set earlier on the
  // child.
  gtk_widget_set_margin_top(child, gap);
  gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
}

// The returned names are the modifier classes of .tamrik-prompt-change in the sheet, so a renamed
// tone class has to change in both places. The unchanged tone leaves the switch and gets the last
// return.
const char* toneClass(MarksTone tone) {
  switch (tone) {
    case MarksTone::gained:
      return "gained";
    case MarksTone::lost:
      return "lost";
    case MarksTone::unchanged:
      break;
  }
  return "unchanged";
}

// The width a label asks for to show its text whole.
int naturalWidth(GtkWidget* widget) {
  gtk_widget_show(widget);  // a hidden widget measures 0
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_width(widget, &minimum, &natural);  // the class's font applies unparented too
  return natural;
}

// The same for a label of `text` in `style`, made only to be measured.
int naturalWidth(const std::string& text, const char* style) {
  // A new widget starts with a floating reference and this one never gets a parent to take it.
  // Sinking it makes the reference ours, so that the destroy and unref below really free the
  // label.
  GtkWidget* widget = g_object_ref_sink(label(text, style));
  const int width = naturalWidth(widget);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
  return width;
}

// The width of `text` in `widget`'s font at `size` pixels.
double widthAtSize(GtkWidget* widget, std::string_view text, double size) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PangoContext* context = pango_layout_get_context(layout);
  // The context's font description is not ours to change, so a copy gets the new size. The layout
  // copies it in turn, which is why it can be freed before measuring.
  PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(context));
  // Pango counts absolute sizes in units of 1/PANGO_SCALE, and PANGO_SCALE is 1024: 14 pixels
  // become 14336.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // The length is passed along because a string_view need not end in a null character.
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

// A one-line label of `text` in `style` (whose font is `size` pixels) fitted into `room`: smaller
// down to `floor` before it is cut with an ellipsis (fitToWidth). As wide as what it shows.
GtkWidget* fittedLabel(const std::string& text, const char* style, int room, double size, double floor) {
  GtkWidget* widget = label(text, style);
  gtk_widget_show(widget);  // a hidden widget measures 0
  // fitToWidth chooses text and size by calling back into widthAtSize, so the label must already
  // carry its style class: the measuring starts from the widget's own font and changes just the
  // size.
  const FittedText shown =
      fitToWidth(text, room, size, floor,
                 [widget](std::string_view part, double at) { return widthAtSize(widget, part, at); });
  // Any ellipsis is part of the text set here, not one that Pango draws, so gtk_label_get_text
  // returns the shortened name.
  gtk_label_set_text(GTK_LABEL(widget), shown.text.c_str());
  if (shown.size != size) {
    PangoAttrList* attributes = pango_attr_list_new();
    // The attribute overrides the sheet's font-size for this one label. The list takes over the
    // attribute and the label keeps its own reference to the list, so only the list is
    // unreferenced here.
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(shown.size * PANGO_SCALE)));
    gtk_label_set_attributes(GTK_LABEL(widget), attributes);
    pango_attr_list_unref(attributes);
  }
  return widget;
}

// The name column of a summary: as wide as its widest name, 150 at least and `most` at most.
int nameColumnWidth(const std::vector<std::string>& names, int most) {
  int widest = 150;
  for (const std::string& name : names) widest = std::max(widest, naturalWidth(name, "tamrik-prompt-name"));
  // The cap is applied last and therefore beats the 150: names 120 and 210 wide with `most` 306
  // give 210, while a `most` of 100 gives 100. The 0 keeps a negative number out of the size
  // request, where -1 would mean "no request".
  return std::max(0, std::min(widest, most));
}

// The change column of the round summary: as wide as the wider of the two rows' texts (both rows get
// the same width, so the columns line up), 76 at least and 160 at most.
int changeColumnWidth(const std::array<RoundSummaryRow, 2>& rows) {
  // A text wider than the 160 cap is cut by the ellipsis of its cell. Texts 40 and 110 wide give
  // 110 to both rows; two short ones keep the 76.
  int widest = 76;
  for (const RoundSummaryRow& row : rows) {
    widest = std::max(widest, naturalWidth(row.change.text, "tamrik-prompt-change"));
  }
  return std::min(widest, 160);
}

// name (nameWidth, right-aligned, after the gold dot and 5 pixels for the soloist) · points (48, right) ·
// 12 · change (changeWidth)
constexpr int kPointsWidth = 48;
constexpr int kChangeGap = 12;
// Builds one line from three columns of fixed width. The caller passes the same two widths for
// both rows, and as each line is centred by itself, equal totals are what make the columns meet.
GtkWidget* summaryRow(const RoundSummaryRow& entry, int nameWidth, int changeWidth) {
  constexpr int kDot = 6;
  // kDot repeats the min-width of .tamrik-prompt-dot. Dot and gap take 11 pixels from the
  // soloist's name, so in a column of 150 the label is fitted into 139 and the cell does not grow.
  constexpr int kDotGap = 5;
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(line, GTK_ALIGN_CENTER);
  GtkWidget* nameCell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(nameCell, nameWidth, -1);
  GtkWidget* name = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kDotGap);
  gtk_widget_set_halign(name, GTK_ALIGN_END);
  // The inner box needs the whole cell to be pushed to its right end; the dot travels with it and
  // stays directly before the name.
  gtk_widget_set_hexpand(name, TRUE);
  if (entry.soloist) {
    GtkWidget* dot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    addClass(dot, "tamrik-prompt-dot");
    gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(name), dot, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(name),
                     fittedLabel(entry.name, "tamrik-prompt-name", entry.soloist ? nameWidth - kDot - kDotGap : nameWidth,
                                 kNameSize, kNameFloor),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(nameCell), name, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), nameCell, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), cell(std::to_string(entry.points), "tamrik-prompt-points", kPointsWidth, 1.0f),
                     FALSE, FALSE, 0);
  GtkWidget* change = cell(entry.change.text, "tamrik-prompt-change", changeWidth, 0.0f);
  addClass(change, toneClass(entry.change.tone));
  gtk_widget_set_margin_start(change, kChangeGap);
  gtk_box_pack_start(GTK_BOX(line), change, FALSE, FALSE, 0);
  return line;
}

// Lines with a Pango line height (Pango 1.50 markup).
GtkWidget* paragraph(const std::string& text, const char* style, double lineHeight) {
  GtkWidget* widget = label("", style, true);
  // The text goes into markup, where a bare & or < would be read as syntax and make the parse
  // fail. The escaped copy belongs to the caller and is freed once the string above it has been
  // joined.
  char* escaped = g_markup_escape_text(text.c_str(), -1);
  const std::string markup = "<span line_height=\"" + std::to_string(lineHeight) + "\">" + escaped + "</span>";
  g_free(escaped);
  gtk_label_set_markup(GTK_LABEL(widget), markup.c_str());
  return widget;
}

// The chips in centred lines, 6 pixels apart both ways, wrapped to `room`.
GtkWidget* chips(const std::vector<std::string_view>& texts, int room) {
  constexpr int kChipGap = 6;
  std::vector<GtkWidget*> widgets;
  std::vector<double> widths;
  for (std::string_view text : texts) {
    GtkWidget* chip = label(std::string(text), "tamrik-lesson-chip");
    // The class is set before measuring, so the width is taken in the chip's final style. The
    // sheet's padding is included in it.
    if (chipIsRed(text)) addClass(chip, "red");
    gtk_widget_show(chip);
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(chip, &minimum, &natural);
    widgets.push_back(chip);
    widths.push_back(natural);
  }
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, kChipGap);
  std::size_t next = 0;
  // chipLines answers with the number of chips on each line. `next` runs on across the lines, so
  // chips keep their order, and the counts must not add up to more than there are widgets, since
  // the index is not checked.
  for (int count : chipLines(widths, room, kChipGap)) {
    GtkWidget* line = row(kChipGap);
    for (int i = 0; i < count; ++i) gtk_box_pack_start(GTK_BOX(line), widgets[next++], FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lines), line, FALSE, FALSE, 0);
  }
  return lines;
}

// The room inside the lesson panel on an overlay `hostWidth` wide (margins 22 + 22, border 1 + 1).
int lessonRoom(int hostWidth) { return std::min(kLessonMaxWidth, hostWidth - 2 * kLessonEdge) - 46; }

// Returning TRUE tells GTK that the event is handled, which stops it from travelling on to the
// parent widgets.
gboolean swallow(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

}  // namespace

std::string promptCss() { return kCss; }

PromptLayer::PromptLayer(GtkOverlay* host, Language language, MakeButton makeButton, RowsSource rows)
    : host_(host), language_(language), makeButton_(std::move(makeButton)), rows_(std::move(rows)) {
  installCss();
  // The handler gets a bare pointer to this layer, and the host outlives the layer, so the id is
  // kept for the destructor to disconnect.
  positionHandler_ = g_signal_connect(host_, "get-child-position", G_CALLBACK(placeChild), this);
}

PromptLayer::~PromptLayer() {
  clear();
  g_signal_handler_disconnect(host_, positionHandler_);
}

// Call this only after the show* method has raised the generation, because the number is captured
// here. A button made under 3 goes quiet as soon as the next panel or clear() makes it 4. The weak
// pointer covers the layer's own end: the layer holds the only lasting strong reference, so the
// lock then fails.
GtkWidget* PromptLayer::button(const std::string& text, int width, std::function<void()> action) {
  std::weak_ptr<int> generation = generation_;
  const int shown = *generation_;
  return makeButton_(text, width, [generation, shown, action] {
    const std::shared_ptr<int> current = generation.lock();
    if (!current || *current != shown) return;
    const std::function<void()> run = action;  // the call may destroy this button and its callback
    run();
  });
}

void PromptLayer::clear() {
  // Silences the buttons of the shown panel and any queued lesson rebuild, both of which compare
  // against this number.
  ++*generation_;
  defaultAction_ = nullptr;
  // A queued rebuild that finds another generation returns without touching the flag. If it stayed
  // set, the next lesson could never ask for a rebuild.
  rewrapPending_ = false;
  removeWidgets();
}

void PromptLayer::removeWidgets() {
  bool removed = false;
  for (GtkWidget** widget : {&panel_, &cover_}) {
    if (*widget == nullptr) continue;
    gtk_widget_destroy(*widget);
    *widget = nullptr;
    removed = true;
  }
  // GTK redraws only a removed box's own area, not its CSS shadow around it; the table underneath
  // draws only what changes on it, so the whole layer is drawn again once.
  if (removed) gtk_widget_queue_draw(GTK_WIDGET(host_));
}

void PromptLayer::show(GtkWidget* panel, PromptAnchor anchor, Placement placement,
                       std::function<void()> defaultAction) {
  // The buttons were made for this panel: keep their generation, drop only the old widgets.
  removeWidgets();
  // placeChild reads these members on the next allocation, so they must describe the new panel
  // before it is laid out.
  anchor_ = anchor;
  placement_ = placement;
  rewrapPending_ = false;
  defaultAction_ = std::move(defaultAction);
  if (placement == Placement::lesson) {
    // The cover has to be added before the panel. Overlay children stack in the order they are
    // added, so the panel ends up on top and its buttons still get their presses.
    cover_ = gtk_event_box_new();
    addClass(cover_, "tamrik-lesson-cover");
    // The mask and the signal list below belong together: the cover can only end the kinds of
    // events that it also asks to receive.
    gtk_widget_add_events(cover_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK);
    for (const char* signal : {"button-press-event", "button-release-event", "scroll-event", "touch-event"}) {
      g_signal_connect(cover_, signal, G_CALLBACK(swallow), nullptr);
    }
    gtk_overlay_add_overlay(host_, cover_);
    gtk_widget_show(cover_);
  }
  panel_ = panel;
  gtk_overlay_add_overlay(host_, panel_);
  gtk_widget_show_all(panel_);
}

void PromptLayer::showWidow(const CardList& widow, std::function<void(bool)> answer) {
  // Raised before any button is made, here and in the other show* methods. The old buttons stop
  // answering at this point, and the new ones capture the number that stays valid while their
  // panel is shown.
  ++*generation_;
  GtkWidget* panel = column("tamrik-prompt-panel");
  append(panel, label(widowPromptText(language_, widow), "tamrik-prompt-text", true), 0);
  GtkWidget* buttons = row(12);
  gtk_box_pack_start(GTK_BOX(buttons),
                     button(std::string(i18n::text(language_, Text::widowTake)), kPromptButtonWidth,
                            [answer] { answer(true); }),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons),
                     button(std::string(i18n::text(language_, Text::widowRefuse)), kPromptButtonWidth,
                            [answer] { answer(false); }),
                     FALSE, FALSE, 0);
  append(panel, buttons, 10);
  show(panel, PromptAnchor::belowTableCards, Placement::anchored, [answer] { answer(true); });
}

// Meant to be called again with the new `chosen` on each change; the panel is built afresh every
// time. Without the OK button the default action is empty, so activateDefault returns false and
// Enter confirms nothing.
void PromptLayer::showDiscard(int count, int chosen, std::function<void()> confirm) {
  ++*generation_;
  const DiscardPanelText content = discardPanelText(language_, count, chosen);
  GtkWidget* panel = column("tamrik-prompt-panel");
  append(panel, label(content.text, "tamrik-prompt-text", true), 0);
  if (content.showsOk) {
    GtkWidget* ok = button(std::string(i18n::text(language_, Text::commonOk)), kPromptButtonWidth, confirm);
    gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
    append(panel, ok, 10);
  }
  show(panel, PromptAnchor::belowTableCards, Placement::anchored,
       content.showsOk ? std::move(confirm) : std::function<void()>());
}

void PromptLayer::showClearTrick(std::function<void()> answer) {
  ++*generation_;
  GtkWidget* panel = column("tamrik-prompt-panel");
  GtkWidget* ok = button(std::string(i18n::text(language_, Text::commonOk)), kPromptButtonWidth, answer);
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  append(panel, ok, 0);
  show(panel, PromptAnchor::aboveHand, Placement::anchored, std::move(answer));
}

void PromptLayer::showRoundResult(const RoundRecord& record, const SeatNames& names, std::function<void()> answer) {
  ++*generation_;
  GtkWidget* panel = column("tamrik-prompt-panel");
  append(panel, label(std::string(i18n::text(language_, Text::roundOverTitle)), "tamrik-prompt-title"), 0);
  const auto rows = roundSummaryRows(language_, record, names);
  // The change column is measured first because the name column may take only what is left. With a
  // change of 76 that is 480 - 38 - 48 - 12 - 76 = 306, with the full 160 it is 222; at these
  // limits the panel comes to exactly 480.
  const int changeWidth = changeColumnWidth(rows);
  const int nameWidth = nameColumnWidth({rows[0].name, rows[1].name},
                                        kSummaryMaxWidth - kPanelFrame - kPointsWidth - kChangeGap - changeWidth);
  append(panel, summaryRow(rows[0], nameWidth, changeWidth), 8);
  append(panel, summaryRow(rows[1], nameWidth, changeWidth), 4);
  GtkWidget* ok = button(std::string(i18n::text(language_, Text::commonOk)), kPromptButtonWidth, answer);
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  append(panel, ok, 12);
  show(panel, PromptAnchor::centred, Placement::centred, std::move(answer));
}

void PromptLayer::showGameOver(const MatchResult& result, const SeatNames& names,
                               std::function<void(MatchOverChoice)> answer) {
  ++*generation_;
  const GameOverSummary summary = gameOverSummary(language_, result, names);
  GtkWidget* panel = column("tamrik-prompt-panel");
  GtkWidget* title = label(summary.title, "tamrik-gameover-title");
  if (summary.titleIsLoss) addClass(title, "loss");
  append(panel, title, 0);
  if (summary.goatLine) append(panel, label(*summary.goatLine, "tamrik-gameover-goat", true), 6);
  constexpr int kMarksWidth = 40;
  std::vector<std::string> seatNames;
  for (const GameOverSummary::Row& seat : summary.rows) seatNames.push_back(seat.name);
  // There is no change column here, so names may take up to 480 - 38 - 40 = 402 pixels.
  const int nameWidth = nameColumnWidth(seatNames, kSummaryMaxWidth - kPanelFrame - kMarksWidth);
  // Only the first row stands 12 below the text above. The later ones get a gap of 0 and are kept
  // apart by the 3-pixel bottom margin of the row before.
  int gap = 12;
  for (const GameOverSummary::Row& seat : summary.rows) {
    GtkWidget* line = row(0);
    GtkWidget* name = fittedLabel(seat.name, "tamrik-prompt-name", nameWidth, kNameSize, kNameFloor);
    gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
    // The label is as wide as its shown text; the request stretches it to the common column width
    // so that the marks line up, and the xalign above keeps the name at the left.
    gtk_widget_set_size_request(name, nameWidth, -1);
    gtk_box_pack_start(GTK_BOX(line), name, FALSE, FALSE, 0);
    GtkWidget* marks = cell(std::to_string(seat.marks), "tamrik-gameover-marks", kMarksWidth, 1.0f);
    if (seat.goat) addClass(marks, "goat");
    gtk_box_pack_start(GTK_BOX(line), marks, FALSE, FALSE, 0);
    gtk_widget_set_margin_bottom(line, 3);
    append(panel, line, gap);
    gap = 0;
  }
  GtkWidget* buttons = row(12);
  gtk_box_pack_start(GTK_BOX(buttons),
                     button(std::string(i18n::text(language_, Text::gameOverRematch)), kPromptButtonWidth,
                            [answer] { answer(MatchOverChoice::playAgain); }),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons),
                     button(std::string(i18n::text(language_, Text::menuTitle)), kPromptButtonWidth,
                            [answer] { answer(MatchOverChoice::menu); }),
                     FALSE, FALSE, 0);
  append(panel, buttons, 14);
  show(panel, PromptAnchor::centred, Placement::centred, [answer] { answer(MatchOverChoice::playAgain); });
}

void PromptLayer::showLesson(std::function<void()> gotIt) {
  ++*generation_;
  // Kept so that a rebuild after a width change can call this method again with the same callback.
  lessonGotIt_ = gotIt;
  // The width the chips are wrapped for. placeChild compares it with the real width at each
  // allocation, so a lesson shown before the overlay has its size is rebuilt after the first one.
  lessonHostWidth_ = gtk_widget_get_allocated_width(GTK_WIDGET(host_));
  GtkWidget* panel = column("tamrik-lesson-panel");
  for (const LessonBlock& block : lessonBlocks(language_)) {
    GtkWidget* part = nullptr;
    // Each case has to set `part`, as append below uses it without a check; a new block kind needs
    // its own case here.
    switch (block.kind) {
      case LessonBlock::Kind::title:
        part = label(block.text, "tamrik-lesson-title", true);
        break;
      case LessonBlock::Kind::body:
        part = paragraph(block.text, "tamrik-lesson-body", 1.45);
        break;
      case LessonBlock::Kind::chips:
        part = chips(block.chips, lessonRoom(lessonHostWidth_));
        break;
      case LessonBlock::Kind::order:
        part = label(block.text, "tamrik-lesson-order", true);
        break;
      case LessonBlock::Kind::gotIt:
        part = button(block.text, kGotItWidth, gotIt);
        gtk_widget_set_halign(part, GTK_ALIGN_CENTER);
        break;
    }
    append(panel, part, static_cast<int>(block.gapAbove));
  }
  show(panel, PromptAnchor::centred, Placement::lesson, std::move(gotIt));
}

// Called from placeChild, possibly several times before the loop turns, so the flag lets just one
// rebuild be queued. Destroying and adding overlay children in the middle of an allocation would
// change the very list GTK is walking.
void PromptLayer::rewrapLessonLater() {
  if (rewrapPending_) return;
  rewrapPending_ = true;
  // Not during the allocation: the lesson is built again on the next turn of the loop, if this layer
  // still shows the same lesson then.
  struct Pending {
    std::weak_ptr<int> generation;
    int shown;
    PromptLayer* layer;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        const std::shared_ptr<int> current = pending->generation.lock();
        // The idle is not cancelled when the layer goes away, so `layer` may be used only after
        // this test: a failed lock means the layer is gone, another number means a different panel
        // or none is shown.
        if (current && *current == pending->shown) {
          PromptLayer* layer = pending->layer;
          layer->rewrapPending_ = false;
          layer->showLesson(layer->lessonGotIt_);
        }
        return G_SOURCE_REMOVE;
      },
      new Pending{generation_, *generation_, this}, +[](gpointer data) { delete static_cast<Pending*>(data); });
}

// No generation check is needed here, because show() replaces the default action together with the
// panel and clear() empties it. The action may run more than once while the panel stays.
bool PromptLayer::activateDefault() {
  if (!defaultAction_) return false;
  const std::function<void()> run = defaultAction_;  // the call may replace or clear the panel
  run();
  return true;
}

void PromptLayer::reposition() {
  // A move of the table's rows causes no allocation of the overlay by itself. Queueing a resize
  // makes GTK ask placeChild again, which then reads the rows anew.
  if (panel_ != nullptr) gtk_widget_queue_resize(panel_);
}

gboolean PromptLayer::placeChild(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<PromptLayer*>(data);
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
  if (child == self->cover_) {
    *allocation = {0, 0, width, height};
    return TRUE;
  }
  // FALSE leaves the overlay's other children to GTK's own placement or to other handlers of the
  // signal.
  if (child != self->panel_) return FALSE;

  const bool lesson = self->placement_ == Placement::lesson;
  // The current allocation still finishes with the old chips; only the next turn of the loop wraps
  // them for this width.
  if (lesson && width != self->lessonHostWidth_) self->rewrapLessonLater();
  const int panelMost = self->placement_ == Placement::centred ? kSummaryMaxWidth : kPanelMaxWidth;
  const int maxWidth = lesson ? std::min(kLessonMaxWidth, width - 2 * kLessonEdge) : std::min(panelMost, width);
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_width(child, &minimum, &natural);
  // The minimum wins over the limit, since GTK widgets must not be given less than they ask for.
  // It also catches a negative maxWidth on an overlay narrower than the two lesson edges.
  const int panelWidth = std::max(minimum, std::min(natural, maxWidth));
  int minimumHeight = 0;
  int naturalHeight = 0;
  // The height is asked for at the final width, because wrapped labels grow taller as they get
  // narrower.
  gtk_widget_get_preferred_height_for_width(child, panelWidth, &minimumHeight, &naturalHeight);
  const int panelHeight = naturalHeight;

  double top = (height - panelHeight) / 2.0;
  if (self->placement_ == Placement::anchored) {
    // placePanel answers with a y and the edge of the panel that belongs there. For a panel 60
    // high, y = 488 gives a top of 488 with the top edge, 428 with the bottom edge and 458 with
    // the centre. Without rows it still gets the overlay's height to place by.
    const PanelPlacement place = placePanel(self->anchor_, self->rows_ ? self->rows_() : std::nullopt, height, panelHeight);
    switch (place.edge) {
      case PanelPlacement::Edge::top:
        top = place.y;
        break;
      case PanelPlacement::Edge::bottom:
        top = place.y - panelHeight;
        break;
      case PanelPlacement::Edge::centre:
        top = place.y - panelHeight / 2.0;
        break;
    }
  }
  *allocation = {(width - panelWidth) / 2, static_cast<int>(top), panelWidth, panelHeight};
  return TRUE;
}

}  // namespace tamrik::table
