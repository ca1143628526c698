/*
 * Lays out and paints the parts of the card table, from the felt to the score board. The composite
 * parts create their children once in the constructor; setters that affect the layout store the
 * value and run arrange(), which measures the texts and derives positions and sizes from them. A
 * child's text and style must therefore be set before its size is read. The felt and the marks
 * gauge draw with cairo directly, and the felt keeps a rendered copy that has to be dropped when
 * its colours, grain or size change.
 */
#include "ui/table/table_parts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace tamrik::table {

namespace {

using scene::Colour;
using scene::TextStyle;
using scene::Vec2;

TextStyle style(const char* family, double size, Colour colour, int weight = 400) {
  TextStyle result;
  result.family = family;
  result.size = size;
  result.colour = colour;
  result.weight = weight;
  return result;
}

constexpr Colour kGold = Colour::rgb(0xE0A868);
constexpr Colour kAlarm = Colour::rgb(0xE2664A);
constexpr Colour kMuted = Colour::rgb(0xA9AE92);
constexpr Colour kCream = Colour::rgb(0xF2EFE2);
constexpr Colour kBoardFill = Colour::rgb(0x1F2315);
constexpr Colour kBoardBorder = Colour::rgb(0x333A23);
// Equals the number of gauge strokes, so the last stroke lights at the same count that turns the
// gauge and the number to the alarm colour.
constexpr int kMarksToLose = 12;

}  // namespace

// --- Felt ---

FeltColours feltColours(TableFelt felt) {
  switch (felt) {
    case TableFelt::moss: return {Colour::rgb(0x515B39), Colour::rgb(0x262E18)};
    case TableFelt::green: return {Colour::rgb(0x0EC451), Colour::rgb(0x098C37)};
    case TableFelt::blue: return {Colour::rgb(0x217AE5), Colour::rgb(0x0C459D)};
    case TableFelt::charcoal: return {Colour::rgb(0x40454C), Colour::rgb(0x23262B)};
  }
  // Reached only with a value outside the enumeration, which then gets the moss felt.
  return feltColours(TableFelt::moss);
}

// Rounds to the nearest pixel, then limits the side: 0.3 becomes 1, so the image is never empty,
// and 1919.6 becomes 1600, which bounds the memory. FeltBackground::paint() stretches the grain
// over the box, so a limited side still covers it.
int grainSide(double length) { return std::clamp(static_cast<int>(std::lround(length)), 1, 1600); }

scene::Image makeGrain(int width, int height) {
  scene::Image image = scene::Image::create(width, height);
  // Cairo requires a flush before its pixels are touched directly, and the mark_dirty below before
  // it draws from them again.
  cairo_surface_flush(image.surface());
  unsigned char* data = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
  // A fixed seed gives the same grain for the same size on each call.
  std::mt19937 random(84);
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and can exceed 4 * width, so the row's address is computed on the
    // byte pointer before the cast.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      // The remainder is 0..13, so f runs from -7 to 6 and the alpha is at most 7 of 255: the
      // grain barely tints the felt.
      const int f = static_cast<int>(random() % 14) - 7;
      const std::uint32_t alpha = static_cast<std::uint32_t>(std::abs(f));
      const std::uint32_t grey = f > 0 ? static_cast<std::uint32_t>(f) : 0;
      // Cairo keeps premultiplied pixels.
      const std::uint32_t premultiplied = (grey * alpha + 127) / 255;
      row[x] = alpha << 24 | premultiplied << 16 | premultiplied << 8 | premultiplied;
    }
  }
  cairo_surface_mark_dirty(image.surface());
  return image;
}

FeltBackground::FeltBackground() { setPriority(-1); }
FeltBackground::~FeltBackground() = default;

void FeltBackground::setFelt(TableFelt felt) {
  if (felt == felt_) return;
  felt_ = felt;
  cache_ = {};
  markChanged();
}

void FeltBackground::setGrain(scene::Image grain) {
  grain_ = std::move(grain);
  cache_ = {};
  markChanged();
}

void FeltBackground::setSize(Vec2 size) {
  // Compares with the old size, so it must come before the base class stores the new one. An
  // unchanged size keeps the rendered felt.
  if (size != this->size()) cache_ = {};
  Component::setSize(size);
}

void FeltBackground::paint(cairo_t* cr, double alpha) const {
  const Vec2 box = size();
  if (box.x <= 0 || box.y <= 0) return;
  // The lower limit keeps the division by ratio below finite and the cached surface from shrinking
  // to nothing.
  const double ratio = std::max(0.25, scene::deviceRatio(cr));
  // Rendered again after a setter dropped the copy or when the device ratio changed, for instance
  // on a move to another monitor. The tolerance absorbs rounding in the computed ratio.
  if (!cache_ || std::abs(ratio - cacheRatio_) > 1e-6) {
    // Opaque: without an alpha channel the copy to the screen is a plain copy.
    cache_ = scene::Image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(box.x * ratio)),
                                                     static_cast<int>(std::ceil(box.y * ratio))));
    cacheRatio_ = ratio;
    cairo_t* felt = cairo_create(cache_.surface());
    cairo_scale(felt, ratio, ratio);
    const FeltColours colours = feltColours(felt_);
    // The radius follows the width but is at least 600: a box 1700 wide gives 1000, one 800 wide
    // gives 600 instead of 471. Beyond the radius cairo extends a gradient with its last colour,
    // so the corners get the edge colour.
    const double radius = std::max(box.x / 1.7, 600.0);
    cairo_pattern_t* gradient = cairo_pattern_create_radial(box.x / 2, 200, 0, box.x / 2, 200, radius);
    cairo_pattern_add_color_stop_rgb(gradient, 0, colours.centre.red, colours.centre.green, colours.centre.blue);
    cairo_pattern_add_color_stop_rgb(gradient, 1, colours.edge.red, colours.edge.green, colours.edge.blue);
    cairo_set_source(felt, gradient);
    cairo_paint(felt);
    // The context holds its own reference to the pattern as its source, so this releases just the
    // one from creation.
    cairo_pattern_destroy(gradient);
    if (grain_) {
      // Multiplies onto the ratio scale already set, so the grain, whatever its pixel size,
      // stretches exactly over the box.
      cairo_scale(felt, box.x / grain_.width(), box.y / grain_.height());
      cairo_set_source_surface(felt, grain_.surface(), 0, 0);
      cairo_paint(felt);
    }
    cairo_destroy(felt);
  }
  cairo_save(cr);
  // The copy is in device pixels while cr works in logical ones. At ratio 2 a box 800 wide has a
  // copy 1600 wide, and scaling by 1/2 puts one copy pixel on one screen pixel.
  cairo_scale(cr, 1 / ratio, 1 / ratio);
  cairo_set_source_surface(cr, cache_.surface(), 0, 0);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// --- Seat plate ---

namespace {

constexpr double kPlateGap = 6;
constexpr double kPlateGapWithDot = 20;
// The dot has kPlateGap on both sides: 6 + 8 + 6 makes the 20 of kPlateGapWithDot. Change the
// three together.
constexpr double kDotSize = 8;

constexpr double kPlateNameSize = 15;
constexpr double kPlateNameFloor = 12;
// The turn glow reaches this far beyond the plate on the left and right, and above and below.
constexpr Vec2 kGlowReach{6, 3};

TextStyle plateStyle(double size = kPlateNameSize) { return style(kBodyFont, size, Colour::rgb(0xFFFFFF)); }

// A text's width in `base` at another font size.
double widthAtSize(TextStyle base, std::string_view text, double size) {
  base.size = size;
  return scene::measureText(base, text).x;
}

}  // namespace

SeatPlate::SeatPlate()
    : widths_([](std::string_view text) { return scene::measureText(plateStyle(), text).x; }) {
  glow_ = emplace<scene::RectComponent>(Vec2{}, Colour{0, 0, 0, 0}, 6);
  glow_->setPriority(-1);
  box_ = emplace<scene::RectComponent>(Vec2{}, Colour::rgb(0x161D0D, 0.9), 3);
  // A child of the box, not of the plate, so its position is relative to the box and it moves
  // along when arrange() centres the box.
  counter_ = box_->emplace<scene::TextComponent>("0", plateStyle());
  dot_ = emplace<scene::RectComponent>(Vec2{kDotSize, kDotSize}, Colour::rgb(0x8A5A22, 0.9), kDotSize / 2);
  nameText_ = emplace<scene::TextComponent>("", plateStyle());
  setCached(true, 7);  // the glow reaches 6 beyond the sides and 3 beyond the top and bottom
  // No limit until setMaxWidth() is called. It has to be set before arrange(), which computes the
  // name's room from it.
  maxWidth_ = std::numeric_limits<double>::infinity();
  arrange();
}

void SeatPlate::setName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  arrange();
}

const std::string& SeatPlate::shownName() const { return nameText_->text(); }

void SeatPlate::setPoints(int points) {
  if (points == points_) return;
  points_ = points;
  arrange();
}

void SeatPlate::setOwner(bool owner) {
  if (owner == owner_) return;
  owner_ = owner;
  arrange();
}

// Needs no arrange(): the glow is laid out even when transparent, so a turn changes its fill and
// nothing moves.
void SeatPlate::setTurn(bool turn) {
  turn_ = turn;
  glow_->setFill(turn ? Colour::rgb(0xE0A868, 0.6) : Colour{0, 0, 0, 0});
}

// Reads the box's current width, so the box must already fit the counter. With a box 20 wide the
// name starts at 26, or at 40 with the owner's dot.
double SeatPlate::nameStart() const { return box_->size().x + (owner_ ? kPlateGapWithDot : kPlateGap); }

// The width the plate would take with the full name at its normal size, whatever limit is set, so
// a caller can compare it with the space it has.
double SeatPlate::naturalWidth() const { return nameStart() + widths_.width(name_); }

void SeatPlate::setMaxWidth(double width) {
  if (width == maxWidth_) return;
  maxWidth_ = width;
  arrange();
}

void SeatPlate::arrange() {
  // The counter comes first: its digits set the box's width, which sets where the name starts and
  // how much room it has left.
  counter_->setText(std::to_string(points_));
  const Vec2 counter = counter_->size();
  box_->setSize(counter + Vec2{4, 4});
  counter_->setPosition({2, 2});
  const double start = nameStart();
  const double room = maxWidth_ - start;
  const auto measure = [this](std::string_view text, double size) {
    // widths_ measures at the normal size only, so a shrunk size has to be measured directly.
    return size == kPlateNameSize ? widths_.width(text) : widthAtSize(plateStyle(), text, size);
  };
  const FittedText shown = fitToWidth(name_, room, kPlateNameSize, kPlateNameFloor, measure);
  nameText_->setStyle(plateStyle(shown.size));
  nameText_->setText(shown.text);
  // Read after the fitted style and text are in place, since a shrunk name is also lower. The
  // taller of box and name sets the height, and the others are centred in it.
  const double height = std::max(box_->size().y, nameText_->size().y);
  box_->setPosition({0, (height - box_->size().y) / 2});
  dot_->setVisible(owner_);
  dot_->setPosition({box_->size().x + kPlateGap, (height - kDotSize) / 2});
  nameText_->setPosition({start, (height - nameText_->size().y) / 2});
  const Vec2 plate{start + nameText_->size().x, height};
  // The plate's size leaves out the glow, so a layout that uses it is the same with and without a
  // turn.
  setSize(plate);
  // Around the whole plate, so the name's last letters lie inside the glow as its first ones do.
  glow_->setPosition(kGlowReach * -1);
  // A plate of 100 by 24 gets a glow of 112 by 30, starting at (-6, -3).
  glow_->setSize(plate + kGlowReach * 2);
}

// --- Badge and banner ---

TextBox::TextBox(TextStyle textStyle, Vec2 padding, Colour fill) : RectComponent({}, fill, 10), padding_(padding) {
  setAnchor(scene::kCenter);
  label_ = emplace<scene::TextComponent>("", std::move(textStyle));
  // The padding is the total of both sides, so half of it goes before the label: {24, 14} leaves
  // 12 on the left and right, 7 above and below.
  label_->setPosition(padding * 0.5);
  setCached(true, 1);
  setVisible(false);
}

void TextBox::setText(std::string text) {
  label_->setText(std::move(text));
  // Follows the label's new text, because its size is what the box is built around.
  setSize(label_->size() + padding_);
  // An empty text hides the box, which would otherwise show as a bare patch of padding.
  setVisible(!label_->text().empty());
}

void TextBox::setTextColour(Colour colour) {
  // Changes a copy of the current style, so family, size and weight stay as the constructor set
  // them.
  TextStyle changed = label_->style();
  changed.colour = colour;
  label_->setStyle(std::move(changed));
}

SeatBadge::SeatBadge()
    : TextBox(style(kBodyFont, 17, Colour::rgb(0xFFFFFF), 700), {24, 14}, Colour::rgb(0x171F10, 0.95)) {
  setPriority(900);
}

void SeatBadge::show(std::string text, bool refused) {
  refused_ = refused;
  setTextColour(refused ? Colour::rgb(0xBFC4A8) : Colour::rgb(0xFFFFFF));
  setText(std::move(text));
}

StatusBanner::StatusBanner()
    : TextBox(style(kBodyFont, 17, Colour::rgb(0xF3F1E9), 700), {32, 16}, Colour::rgb(0x141D18, 0.9)) {
  setBorder(Colour::rgb(0x2E4038), 1.2);
  setPriority(950);
}

// --- Round tally ---

namespace {

constexpr Vec2 kTallyPadding{12, 8};
constexpr double kTallyColumnGap = 14;

}  // namespace

RoundTally::RoundTally(i18n::Language language) : RectComponent({}, kBoardFill, 10) {
  setBorder(kBoardBorder, 1);
  setAnchor(scene::kBottomRight);
  setPriority(90);
  TextStyle titleStyle = style(kBodyFont, 11, kMuted);
  titleStyle.letterSpacing = 1.2;
  title_ = emplace<scene::TextComponent>("", titleStyle);
  soloValue_ = emplace<scene::TextComponent>("0", style(kDisplayFont, 21, kGold));
  soloLabel_ = emplace<scene::TextComponent>("", style(kBodyFont, 11, kMuted));
  pairValue_ = emplace<scene::TextComponent>("0", style(kDisplayFont, 21, kCream));
  pairLabel_ = emplace<scene::TextComponent>("", style(kBodyFont, 11, kMuted));
  setCached(true, 1);
  setVisible(false);
  // Comes last because it fills the three labels and runs arrange(), which reads all five
  // children.
  setLanguage(language);
}

void RoundTally::setLanguage(i18n::Language language) {
  title_->setText(std::string(i18n::text(language, i18n::Text::roundScoreTitle)));
  soloLabel_->setText(std::string(i18n::text(language, i18n::Text::roundScoreSolo)));
  pairLabel_->setText(std::string(i18n::text(language, i18n::Text::roundScorePair)));
  arrange();
}

// Leaves the visibility alone: the tally starts hidden, and showing it is up to the caller.
void RoundTally::setPoints(int soloist, int pair) {
  soloist_ = soloist;
  pair_ = pair;
  soloValue_->setText(std::to_string(soloist));
  pairValue_->setText(std::to_string(pair));
  arrange();
}

void RoundTally::arrange() {
  // Two columns, each as wide as its wider line, lines centred in them.
  const double soloWidth = std::max(soloValue_->size().x, soloLabel_->size().x);
  const double pairWidth = std::max(pairValue_->size().x, pairLabel_->size().x);
  const double columns = soloWidth + kTallyColumnGap + pairWidth;
  // A title wider than the columns widens the panel, and the columns are centred under it. With
  // columns of 30 and 40 they take 84 together; under a title of 100 they start at 12 + 8 = 20,
  // and the panel is 124 wide.
  const double inner = std::max(columns, title_->size().x);
  const double columnsLeft = kTallyPadding.x + (inner - columns) / 2;
  title_->setPosition({kTallyPadding.x + (inner - title_->size().x) / 2, kTallyPadding.y});
  const double valuesTop = kTallyPadding.y + title_->size().y + 2;
  // Both labels start below the taller value, so they stay level with each other.
  const double labelsTop = valuesTop + std::max(soloValue_->size().y, pairValue_->size().y);
  auto column = [&](scene::TextComponent* value, scene::TextComponent* label, double left, double width) {
    value->setPosition({left + (width - value->size().x) / 2, valuesTop});
    label->setPosition({left + (width - label->size().x) / 2, labelsTop});
  };
  column(soloValue_, soloLabel_, columnsLeft, soloWidth);
  column(pairValue_, pairLabel_, columnsLeft + soloWidth + kTallyColumnGap, pairWidth);
  const double labelHeight = std::max(soloLabel_->size().y, pairLabel_->size().y);
  setSize({inner + 2 * kTallyPadding.x, labelsTop + labelHeight + kTallyPadding.y});
}

// --- Marks gauge ---

const std::array<GaugeStroke, 12>& gaugeStrokes() {
  // Points lie on a grid 100 wide and 70 high, which paint() maps to the component's size. The
  // order matters: strokeStyle() lights them from the first on, one for each mark.
  static const std::array<GaugeStroke, 12> strokes{{
      {{{24, 24}, {62, 20}}},
      {{{62, 20}, {62, 45}}},
      {{{62, 45}, {25, 45}}},
      {{{24, 24}, {25, 45}}},
      {{{30, 45}, {28, 66}}},
      {{{39, 45}, {40, 66}}},
      {{{54, 45}, {53, 66}}},
      {{{60, 45}, {62, 66}}},
      {{{62, 23}, {73, 16}}},
      {{{73, 16}, {92, 20}, {95, 29}, {83, 31}, {73, 24}, {73, 16}}},
      {{{84, 31}, {87, 42}}},
      {{{75, 15}, {71, 5}, {63, 3}, {60, 8}}},
  }};
  return strokes;
}

StrokeStyle strokeStyle(int stroke, int marks) {
  // With 5 marks strokes 0 to 4 are lit in gold. With 12 or more all twelve are lit and the whole
  // drawing turns to the alarm colour, not just its last stroke.
  if (stroke < std::min(marks, kMarksToLose)) return {true, 2, marks >= kMarksToLose ? kAlarm : kGold};
  return {false, 1, Colour::rgb(0xE0A868, 0.13)};
}

void MarksGauge::setMarks(int marks) {
  if (marks == marks_) return;
  marks_ = marks;
  markChanged();
}

void MarksGauge::paint(cairo_t* cr, double alpha) const {
  const Vec2 box = size();
  const auto& strokes = gaugeStrokes();
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const StrokeStyle look = strokeStyle(static_cast<int>(i), marks_);
    cairo_set_line_join(cr, look.lit ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_line_width(cr, look.width);
    cairo_set_source_rgba(cr, look.colour.red, look.colour.green, look.colour.blue, look.colour.opacity * alpha);
    const auto& points = strokes[i].points;
    cairo_move_to(cr, points[0].x * box.x / 100, points[0].y * box.y / 70);
    // The points are scaled instead of the context, so the lines keep their width however the
    // drawing is stretched. In a box of 200 by 44 the point (62, 45) lands at about (124, 28.3).
    for (std::size_t p = 1; p < points.size(); ++p) cairo_line_to(cr, points[p].x * box.x / 100, points[p].y * box.y / 70);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// --- Score board ---

namespace {

constexpr double kBoardTop = 7;
constexpr double kBoardBottom = 9;
constexpr double kCellGap = 14;
constexpr double kGaugeHeight = 44;
constexpr double kSoloistDot = 6;
constexpr double kBoardNameSize = 11;
// A name shrinks this far on one line, then takes a second line (when the board is not compact), then
// shrinks to the floor.
constexpr double kBoardNameOneLineFloor = 10;
constexpr double kBoardNameFloor = 8;
// A name may reach this far into the gaps beside its cell, leaving 4 pixels to its neighbour's.
constexpr double kNameOverhang = (kCellGap - 4) / 2;

}  // namespace

ScoreBoard::ScoreBoard() : RectComponent({}, kBoardFill, 10) {
  setBorder(kBoardBorder, 1);
  setAnchor(scene::kTopCenter);
  setPriority(1000);
  for (Cell& cell : cells_) {
    cell.gauge = emplace<MarksGauge>();
    TextStyle marksStyle = style(kDisplayFont, 19, kCream);
    marksStyle.lineHeight = 1.0;
    // Works with the fixed width arrange() gives the text: the number is centred within the cell.
    marksStyle.align = scene::TextAlign::center;
    cell.marks = emplace<scene::TextComponent>("0", marksStyle);
    cell.dot = emplace<scene::RectComponent>(Vec2{kSoloistDot, kSoloistDot}, kGold, kSoloistDot / 2);
    cell.name = emplace<scene::TextComponent>("", style(kBodyFont, kBoardNameSize, kMuted));
    cell.nameRest = emplace<scene::TextComponent>("", style(kBodyFont, kBoardNameSize, kMuted));
  }
  setCached(true, 1);
  setVisible(false);
}

void ScoreBoard::setPanel(double width, bool compact) {
  panelWidth_ = width;
  compact_ = compact;
  arrange();
}

// Needs no arrange(): the number sits in a fixed-width cell and the gauge repaints itself, so a
// new count moves nothing.
void ScoreBoard::setMarks(const std::array<int, 3>& marks) {
  for (int seat = 0; seat < 3; ++seat) {
    Cell& cell = cells_[seat];
    cell.gauge->setMarks(marks[seat]);
    cell.marks->setText(std::to_string(marks[seat]));
    TextStyle look = cell.marks->style();
    look.colour = marks[seat] >= kMarksToLose ? kAlarm : kCream;
    cell.marks->setStyle(std::move(look));
  }
}

void ScoreBoard::setName(int seat, std::string name) {
  // at() throws for a seat outside the board, unlike TableLog::setName(), which ignores one. The
  // full name is kept so that each arrange() fits it afresh and a wider panel can bring back what
  // a narrow one shortened.
  cells_.at(seat).fullName = std::move(name);
  arrange();
}

std::string ScoreBoard::shownName(int seat) const {
  const Cell& cell = cells_.at(seat);
  return cell.nameRest->isVisible() ? cell.name->text() + " " + cell.nameRest->text() : cell.name->text();
}

void ScoreBoard::setSoloist(std::optional<int> seat) {
  soloist_ = seat;
  arrange();
}

void ScoreBoard::arrange() {
  setVisible(panelWidth_ > 0);
  // The 28 is the two gaps between the cells, and the 26 leaves 13 at each side. A panel of 354
  // gives cells of 100 starting at 13, 127 and 241. Below 54 the cells stop at width 0 instead of
  // turning negative.
  const double cellWidth = std::max(0.0, (panelWidth_ - 26 - 28) / 3);
  const double firstLeft = (panelWidth_ - (3 * cellWidth + 2 * kCellGap)) / 2;
  const TextStyle nameStyle = style(kBodyFont, kBoardNameSize, kMuted);
  double bottom = 0;
  for (int seat = 0; seat < 3; ++seat) {
    Cell& cell = cells_[seat];
    const double left = firstLeft + seat * (cellWidth + kCellGap);
    double y = kBoardTop;
    cell.gauge->setVisible(!compact_);
    if (!compact_) {
      cell.gauge->setPosition({left, y});
      cell.gauge->setSize({cellWidth, kGaugeHeight});
      y += kGaugeHeight + 3;
    }
    cell.marks->setFixedWidth(cellWidth);
    cell.marks->setPosition({left, y});
    y += cell.marks->size().y + 1;
    // An empty soloist_ equals no seat, so then no cell shows the dot.
    const bool soloist = soloist_ == seat;
    const double dotRoom = soloist ? kSoloistDot + 4 : 0;
    // A cell of 100 gives a name 100 + 2 * 5 = 110, or 100 beside the soloist's dot, which takes 6
    // and a gap of 4.
    const double room = cellWidth + 2 * kNameOverhang - dotRoom;
    // The compact board has no height to spare for a second line.
    const FittedLines shown =
        fitToLines(cell.fullName, room, kBoardNameSize, kBoardNameOneLineFloor, kBoardNameFloor, !compact_,
                   [&](std::string_view text, double size) { return widthAtSize(nameStyle, text, size); });
    TextStyle fittedStyle = nameStyle;
    fittedStyle.size = shown.size;
    cell.name->setStyle(fittedStyle);
    cell.name->setText(shown.lines[0]);
    // The style is moved only here, after the first line has taken its copy; both lines share one
    // size.
    cell.nameRest->setStyle(std::move(fittedStyle));
    cell.nameRest->setText(shown.lines.size() > 1 ? shown.lines[1] : "");
    cell.nameRest->setVisible(shown.lines.size() > 1);
    cell.dot->setVisible(soloist);
    // A shrunk name keeps the row's height and sits in its middle, level with the other names; a second
    // line goes below it, both centred on the cell.
    const double rowHeight = scene::measureText(nameStyle, "Ag").y;
    const double lineHeight = cell.name->size().y;
    // With a row of 14 and a shrunk line of 10 the name starts 2 lower.
    const double nameTop = y + (rowHeight - lineHeight) / 2;
    // Dot and name are centred as one group. A name using its overhang makes this offset negative:
    // 110 in a cell of 100 starts 5 left of the cell.
    const double rowLeft = left + (cellWidth - dotRoom - cell.name->size().x) / 2;
    cell.dot->setPosition({rowLeft, y + (rowHeight - kSoloistDot) / 2});
    cell.name->setPosition({rowLeft + dotRoom, nameTop});
    // Centred in the space right of the dot, so it lies under the middle of the first line and not
    // under dot and name together.
    const double restLeft = left + dotRoom + (cellWidth - dotRoom - cell.nameRest->size().x) / 2;
    cell.nameRest->setPosition({restLeft, nameTop + lineHeight});
    const double nameBottom = cell.nameRest->isVisible() ? nameTop + 2 * lineHeight : y + rowHeight;
    // The lowest cell sets the board's height, so one name on two lines makes the whole board
    // taller.
    bottom = std::max(bottom, std::max(y + rowHeight, nameBottom));
  }
  setSize({panelWidth_, bottom + kBoardBottom});
}

}  // namespace tamrik::table
