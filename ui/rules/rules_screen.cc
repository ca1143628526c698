/*
 * Shows the rules document as a page of cards that open and close. createPage first puts up a
 * spinner; the first layout queues one idle call to load, which reads and parses the text and
 * replaces the spinner with the section list or a failure label. A section with blocks gets a
 * SectionBody, a custom GTK container, and a Fold that moves its progress between 0 and 1 on frame
 * ticks. The page owns the RulesScreen through its object data, and the screen owns the folds,
 * whose addresses the signal handlers use.
 */
#include "ui/rules/rules_screen.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "base/asset_paths.h"
#include "ui/settings/page_frame.h"
#include "ui/shell/curves.h"
#include "ui/shell/navigator.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::rules {
namespace {

using i18n::Text;
using ui::pagestyle::kAccent;
using ui::pagestyle::kDisplay;
using ui::pagestyle::kSymbolText;

constexpr gint64 kToggleMicroseconds = 180'000;

// ---------------------------------------------------------------------------------------------------
// SectionBody: a one-child container whose height is its child's natural height times `progress`,
// the child drawn clipped at that height. It carries a section's blocks through the size animation.

struct SectionBody {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent, and progressOf casts back the same way.
  GtkBin parent;
  // From 0, closed, to 1, fully open. GObject runs no C++ constructor, so section_body_init sets
  // the first value.
  double progress;
};
struct SectionBodyClass {
  GtkBinClass parent;
};

G_DEFINE_TYPE(SectionBody, section_body, GTK_TYPE_BIN)

double progressOf(GtkWidget* widget) { return reinterpret_cast<SectionBody*>(widget)->progress; }

int scaledHeight(GtkWidget* widget, int natural) {
  return static_cast<int>(std::ceil(natural * progressOf(widget)));
}

GtkSizeRequestMode sectionBodyRequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void sectionBodyWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = 0;
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child && gtk_widget_get_visible(child)) {
    gtk_widget_get_preferred_width(child, minimum, natural);
  }
}

// Minimum and natural height are the same, so a parent that respects the minimum cannot squeeze
// the body below the animated height. A child of 200 at progress 0.25 asks for 50.
void sectionBodyHeightForWidth(GtkWidget* widget, gint width, gint* minimum, gint* natural) {
  *minimum = *natural = 0;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (!child || !gtk_widget_get_visible(child)) return;
  gint childMinimum = 0, childNatural = 0;
  gtk_widget_get_preferred_height_for_width(child, width, &childMinimum, &childNatural);
  *minimum = *natural = scaledHeight(widget, childNatural);
}

void sectionBodyHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  gint width = 0, unused = 0;
  sectionBodyWidth(widget, &unused, &width);
  sectionBodyHeightForWidth(widget, width, minimum, natural);
}

void sectionBodyAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child && gtk_widget_get_visible(child)) {
    gint childMinimum = 0, childNatural = 0;
    gtk_widget_get_preferred_height_for_width(child, allocation->width, &childMinimum, &childNatural);
    // The child gets its full height at any progress, so its text keeps one layout and is
    // uncovered rather than squeezed. The body has no window of its own, so its allocation is
    // already in the coordinates the child needs.
    GtkAllocation full = *allocation;
    full.height = std::max(childNatural, allocation->height);
    // A closed body unmaps its child, so nothing in it is drawn or takes input.
    gtk_widget_set_child_visible(child, progressOf(widget) > 0);
    gtk_widget_size_allocate(child, &full);
  }
  gtk_widget_set_clip(widget, allocation);
}

gboolean sectionBodyDraw(GtkWidget* widget, cairo_t* cr) {
  // Without this clip the child, allocated at full height, would paint over the cards beneath
  // while the body is partly open.
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  cairo_clip(cr);
  return GTK_WIDGET_CLASS(section_body_parent_class)->draw(widget, cr);
}

void section_body_class_init(SectionBodyClass* klass) {
  auto* widget = GTK_WIDGET_CLASS(klass);
  widget->get_request_mode = sectionBodyRequestMode;
  widget->get_preferred_width = sectionBodyWidth;
  widget->get_preferred_height = sectionBodyHeight;
  widget->get_preferred_height_for_width = sectionBodyHeightForWidth;
  widget->size_allocate = sectionBodyAllocate;
  widget->draw = sectionBodyDraw;
}

void section_body_init(SectionBody* body) {
  gtk_widget_set_has_window(GTK_WIDGET(body), FALSE);
  body->progress = 0;
}

void setProgress(GtkWidget* body, double progress) {
  reinterpret_cast<SectionBody*>(body)->progress = progress;
  // A redraw alone would not do, as the height follows progress; the resize makes the parent ask
  // for it again.
  gtk_widget_queue_resize(body);
}

// ---------------------------------------------------------------------------------------------------
// Drawing the blocks

GtkWidget* textLabel(const std::string& markup, const char* styleClass) {
  GtkWidget* label = gtk_label_new(nullptr);
  // Expects finished markup. Plain text has to pass through escaped first, or a "&" in it could
  // make the markup invalid.
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 64);  // keeps the list at reading width
  gtk_style_context_add_class(gtk_widget_get_style_context(label), styleClass);
  return label;
}

std::string escaped(const std::string& text) {
  char* markup = g_markup_escape_text(text.c_str(), -1);
  std::string result(markup);
  g_free(markup);
  return result;
}

GtkWidget* blockWidget(const Block& block, const std::string& accent) {
  const auto inlineLabel = [&](const std::string& text) {
    return textLabel(spansMarkup(inlineSpans(text), accent), kSymbolText);
  };
  // Subheadings and table values are only escaped, so asterisks in them appear as written;
  // paragraphs, list items and table labels go through inlineSpans.
  if (const auto* subheading = std::get_if<Subheading>(&block)) return textLabel(escaped(subheading->text), kDisplay);
  if (const auto* paragraph = std::get_if<Paragraph>(&block)) return inlineLabel(paragraph->text);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  if (const auto* list = std::get_if<BulletList>(&block)) {
    for (const auto& item : list->items) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      GtkWidget* bullet = textLabel("•", kAccent);
      gtk_widget_set_valign(bullet, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(row), bullet, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(row), inlineLabel(item), TRUE, TRUE, 0);
      gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    }
  } else if (const auto* table = std::get_if<Table>(&block)) {
    for (const auto& tableRow : table->rows) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
      gtk_box_pack_start(GTK_BOX(row), inlineLabel(tableRow.label), TRUE, TRUE, 0);
      GtkWidget* value =
          textLabel("<span foreground=\"" + accent + "\">" + escaped(tableRow.value) + "</span>", kSymbolText);
      gtk_label_set_xalign(GTK_LABEL(value), 1.0f);
      gtk_box_pack_end(GTK_BOX(row), value, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    }
  }
  return column;
}

// ---------------------------------------------------------------------------------------------------
// The screen

class RulesScreen : public std::enable_shared_from_this<RulesScreen> {
 public:
  explicit RulesScreen(RulesScreenServices services) : services_(std::move(services)) {}
  GtkWidget* createPage(std::shared_ptr<RulesScreen> self);

 private:
  // A collapsible section's widgets and its animation between collapsed (0) and expanded (1).
  struct Fold {
    RulesScreen* screen;
    // Position among all sections, and the key in expanded_. It can differ from the place in
    // folds_, since sections without blocks get no fold.
    std::size_t index;
    GtkWidget* body;
    GtkWidget* arrow;
    double from = 0, target = 0;
    // Frame time of the first tick, or 0 until that tick has come.
    gint64 start = 0;
    // Id of the running tick callback, or 0 when none runs.
    guint tick = 0;
  };

  void load();
  void showSections(const std::vector<Section>& sections);
  void showFailure();
  GtkWidget* sectionWidget(const Section& section, std::size_t index);
  void toggle(Fold& fold);
  static gboolean animate(GtkWidget* widget, GdkFrameClock* clock, gpointer fold);
  static gboolean drawArrow(GtkWidget* widget, cairo_t* cr, gpointer fold);

  RulesScreenServices services_;
  GtkWidget* body_ = nullptr;
  GtkWidget* spinner_ = nullptr;
  bool loadStarted_ = false;
  // Sections that are open or opening. A click changes this at once, while the progress follows
  // over the animation.
  std::set<std::size_t> expanded_;
  // Held by pointer because signal handlers and tick callbacks keep the address of a Fold, which
  // must not move when the vector grows.
  std::vector<std::unique_ptr<Fold>> folds_;
};

GtkWidget* RulesScreen::createPage(std::shared_ptr<RulesScreen> self) {
  // The page will own the screen, so handlers on its widgets must not: a shared pointer there
  // could keep the two alive through each other.
  std::weak_ptr<RulesScreen> weak = self;
  const auto language = services_.language;
  auto frame = ui::createPageFrame(std::string(i18n::text(language, Text::menuHelp)), [weak] {
    if (auto screen = weak.lock(); screen && screen->services_.close) screen->services_.close();
  });
  body_ = frame.body;
  spinner_ = gtk_spinner_new();
  gtk_widget_set_name(spinner_, kRulesSpinner);
  gtk_widget_set_size_request(spinner_, 32, 32);
  gtk_widget_set_halign(spinner_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(spinner_, GTK_ALIGN_CENTER);
  gtk_spinner_start(GTK_SPINNER(spinner_));
  gtk_box_pack_start(GTK_BOX(body_), spinner_, TRUE, TRUE, 0);
  gtk_widget_show(spinner_);

  // The document is read once, after the screen has first been laid out, so the spinner shows first.
  ui::onSignal(body_, "size-allocate", [weak] {
    auto screen = weak.lock();
    if (!screen || screen->loadStarted_) return;
    // Set before the idle call is queued, since further layouts may come first and would queue a
    // second load.
    screen->loadStarted_ = true;
    // The C callback receives one raw pointer, so the weak pointer goes on the heap. The destroy
    // function passed last deletes it, whether or not the source has run.
    auto* pending = new std::weak_ptr<RulesScreen>(screen);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          if (auto screen = static_cast<std::weak_ptr<RulesScreen>*>(data)->lock()) screen->load();
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::weak_ptr<RulesScreen>*>(data); });
  });

  GtkWidget* page = frame.page;
  // From here the page holds the lasting strong reference; the screen goes when the page object is
  // finalised.
  g_object_set_data_full(G_OBJECT(page), "tamrik-rules-screen", new std::shared_ptr<RulesScreen>(std::move(self)),
                         [](gpointer data) { delete static_cast<std::shared_ptr<RulesScreen>*>(data); });
  return page;
}

void RulesScreen::load() {
  // A missing read function counts as a failed read. An empty document does not: it gives a list
  // without sections.
  const auto text = services_.read ? services_.read(documentPath(services_.language)) : std::nullopt;
  // The spinner is packed to take the spare room in body_, so it goes before other content is
  // added.
  gtk_widget_destroy(spinner_);
  spinner_ = nullptr;
  if (!text) {
    showFailure();
    return;
  }
  showSections(parseDocument(*text));
}

void RulesScreen::showFailure() {
  GtkWidget* failure =
      ui::styledLabel(std::string(i18n::text(services_.language, Text::rulesUnavailable)), ui::pagestyle::kRowTitle);
  gtk_widget_set_name(failure, kRulesFailure);
  gtk_widget_set_halign(failure, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(failure, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(body_), failure, TRUE, TRUE, 0);
  // Widgets start hidden in GTK 3, and this one joins after the page was built, so it has to be
  // shown here.
  gtk_widget_show(failure);
}

void RulesScreen::showSections(const std::vector<Section>& sections) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_widget_set_name(list, kRulesList);
  gtk_widget_set_halign(list, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(list, 640, -1);
  gtk_widget_set_margin_start(list, 16);
  gtk_widget_set_margin_end(list, 16);
  gtk_widget_set_margin_bottom(list, 32);
  for (std::size_t index = 0; index < sections.size(); ++index) {
    gtk_box_pack_start(GTK_BOX(list), sectionWidget(sections[index], index), FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(scroller), list);
  gtk_box_pack_start(GTK_BOX(body_), scroller, TRUE, TRUE, 0);
  gtk_widget_show_all(scroller);
}

GtkWidget* RulesScreen::sectionWidget(const Section& section, std::size_t index) {
  if (section.blocks.empty()) {
    GtkWidget* heading = ui::styledLabel(section.title, kDisplay);
    gtk_widget_set_name(heading, kSectionHeading);
    gtk_widget_set_margin_top(heading, 12);
    return heading;
  }
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(card), ui::style::kPanel);

  GtkWidget* header = gtk_button_new();
  gtk_widget_set_name(header, kSectionHeader);
  gtk_button_set_relief(GTK_BUTTON(header), GTK_RELIEF_NONE);
  gtk_style_context_add_class(gtk_widget_get_style_context(header), ui::pagestyle::kFlatRow);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* title = ui::styledLabel(section.title, kDisplay);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(title), TRUE);
  gtk_box_pack_start(GTK_BOX(row), title, TRUE, TRUE, 0);
  GtkWidget* arrow = gtk_drawing_area_new();
  gtk_widget_set_size_request(arrow, 24, 24);
  gtk_widget_set_valign(arrow, GTK_ALIGN_CENTER);
  gtk_box_pack_end(GTK_BOX(row), arrow, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(header), row);
  gtk_box_pack_start(GTK_BOX(card), header, FALSE, FALSE, 0);

  // The colour is written into the labels' markup here, so cards already built keep it; drawArrow
  // asks for the palette at each draw.
  const std::string accent = ui::themePalette().accent[0].hex();
  GtkWidget* blocks = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  for (const auto& block : section.blocks) gtk_box_pack_start(GTK_BOX(blocks), blockWidget(block, accent), FALSE, FALSE, 0);
  // These margins sit on the child, not on the body, so they count in the height that shrinks to
  // 0. On the body, the bottom 14 pixels would remain beneath a closed header.
  gtk_widget_set_margin_start(blocks, 16);
  gtk_widget_set_margin_end(blocks, 16);
  gtk_widget_set_margin_bottom(blocks, 14);
  GtkWidget* body = GTK_WIDGET(g_object_new(section_body_get_type(), nullptr));
  gtk_widget_set_name(body, kSectionBody);
  gtk_container_add(GTK_CONTAINER(body), blocks);
  gtk_box_pack_start(GTK_BOX(card), body, FALSE, FALSE, 0);

  auto& fold = *folds_.emplace_back(std::make_unique<Fold>(Fold{this, index, body, arrow}));
  g_signal_connect(arrow, "draw", G_CALLBACK(drawArrow), &fold);
  g_signal_connect_swapped(header, "clicked", G_CALLBACK(+[](Fold* fold) { fold->screen->toggle(*fold); }), &fold);
  return card;
}

void RulesScreen::toggle(Fold& fold) {
  // The direction comes from the wanted state, not from progress, so a click halfway through turns
  // the movement round. Opened as far as 0.4 and clicked again, the body runs from 0.4 to 0.
  const bool expand = !expanded_.contains(fold.index);
  if (expand) {
    expanded_.insert(fold.index);
  } else {
    expanded_.erase(fold.index);
  }
  // From wherever the body is now, over the full 180 ms.
  fold.from = progressOf(fold.body);
  fold.target = expand ? 1.0 : 0.0;
  fold.start = 0;
  // A callback still running picks up the new from, target and start at its next tick; a second
  // one would do the same work twice.
  if (fold.tick == 0) fold.tick = gtk_widget_add_tick_callback(fold.body, animate, &fold, nullptr);
}

gboolean RulesScreen::animate(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto& fold = *static_cast<Fold*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // Time counts from the first frame after the click, not from the click itself, so a slow first
  // frame does not cut the animation short.
  if (fold.start == 0) fold.start = now;
  const double t = std::min(1.0, static_cast<double>(now - fold.start) / kToggleMicroseconds);
  setProgress(fold.body, fold.from + (fold.target - fold.from) * ui::kEaseOutCubic.at(t));
  // The arrow is a separate widget whose angle depends on progress, so it needs its own redraw.
  gtk_widget_queue_draw(fold.arrow);
  if (t < 1.0) return G_SOURCE_CONTINUE;
  // Cleared so that toggle adds a new callback next time; a stale id would keep it from doing so.
  fold.tick = 0;
  return G_SOURCE_REMOVE;
}

gboolean RulesScreen::drawArrow(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto& fold = *static_cast<Fold*>(data);
  const double width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  // A down-pointing chevron that turns half a turn as the section opens.
  cairo_translate(cr, width / 2, height / 2);
  // Turns about the centre, which the translation has just made the origin: a quarter turn at
  // progress 0.5, pointing up at 1.
  cairo_rotate(cr, M_PI * progressOf(fold.body));
  const ui::Colour colour = ui::themePalette().mutedText;
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
  cairo_set_line_width(cr, 2.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, -6, -3);
  cairo_line_to(cr, 0, 3);
  cairo_line_to(cr, 6, -3);
  cairo_stroke(cr);
  return TRUE;
}

}  // namespace

std::optional<std::string> readShippedText(const std::string& relativePath) {
  const auto path = assetPath(relativePath);
  // A folder opens as a stream that reads as empty text; only a file is a document.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  // An empty file sets a failure flag on text, not on file, and so comes back as an empty string
  // rather than as nullopt.
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(text).str();
}

std::string spansMarkup(const std::vector<InlineSpan>& spans, const std::string& accentHex) {
  std::string markup;
  for (const auto& span : spans) {
    // Escaped before the tags are added, so characters from the document cannot act as markup.
    const std::string text = escaped(span.text);
    if (span.bold) {
      markup += "<span foreground=\"" + accentHex + "\" weight=\"bold\">" + text + "</span>";
    } else if (span.italic) {
      markup += "<i>" + text + "</i>";
    } else {
      markup += text;
    }
  }
  return markup;
}

GtkWidget* createRulesScreen(RulesScreenServices services) {
  auto screen = std::make_shared<RulesScreen>(std::move(services));
  return screen->createPage(screen);
}

GtkWidget* createRulesPage(ui::ShellContext context) {
  RulesScreenServices services;
  services.language = context.language;
  // Copies the pointer because context ends with this call. The navigator must still exist when
  // the page is closed.
  ui::Navigator* navigator = context.navigator;
  services.close = [navigator] { navigator->pop(); };
  return createRulesScreen(std::move(services));
}

// The cast behind this is unchecked, so body has to be a SectionBody, such as sectionWidget
// creates.
double sectionBodyProgress(GtkWidget* body) { return progressOf(body); }

}  // namespace tamrik::rules
