/*
 * Turns a scene size, its insets and its reserved areas into positions, and fits names into a
 * given width. tableScale picks one scale, tableGrid uses it to fix the opponents' row, then the
 * hand, then the centre row between them, and the placement functions read that grid, so layout
 * and grid must belong together. Text fitting tries smaller sizes before cutting and leaves
 * measuring to the caller's function. Only WidthCache keeps state between calls.
 */
#include "ui/table/table_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"

namespace tamrik::table {

namespace {

constexpr double kHandStep = 72;       // a hand card's step: 0.8 of a card (times s)
constexpr double kGroupGap = 30;       // between suit groups of the hand
constexpr double kRowGap = 62;         // kept between the hand and the centre row
constexpr double kOpponentFan = 60;    // the widest opponent fan (times s)
constexpr double kTopReserveDrop = 52; // opponents drop below the buttons of the top reserve

void requireOpponent(int seat) {
  if (seat != 1 && seat != 2) throw ArgumentError("seat", "not an opponent seat");
}

std::string trimTrailingSpace(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

double tableScale(double width, double height) {
  const double a = width / 738;
  const double b = height / 470;
  // The width sets the scale only when both sides reach the reference: 900 x 517 gives min(1.22,
  // 1.1) = 1.1. A scene of 700 x 470 stays at 1.0, and its cards close up instead.
  if (std::min(a, b) >= 1) return std::clamp(std::min(a, b), 1.0, 1.2);
  return std::clamp(b, 0.62, 1.0);
}

TableGrid tableGrid(const TableLayout& layout) {
  const double W = layout.width;
  const double H = layout.height;
  const double L = layout.left;
  const double T = layout.top;
  const double R = layout.right;
  const double B = layout.bottom;
  const double pw = layout.panelWidth;
  const double ph = layout.panelHeight;

  TableGrid grid;
  const double s = grid.scale = tableScale(W, H);
  // 1. Centre and inner width.
  grid.centerX = (L + W - R) / 2;
  grid.innerWidth = std::max(0.0, W - R - L - 20);
  // 2. Opponents' centres.
  grid.opponentCenter1 = L + (W - L - R) / 4;
  grid.opponentCenter2 = L + 3 * (W - L - R) / 4;
  const double fan = kOpponentFan * s;
  // 3. Push-down below the top reserve's buttons or below the score panel.
  const double belowButtons = grid.opponentCenter1 - fan / 2 >= L + layout.topReserve ? 0 : kTopReserveDrop;
  // The panel is taken as centred on centerX. At 252 wide in a 600 wide scene it starts at 174,
  // while seat 1's fan ends at 180, so the opponents' row has to drop by ph + 6.
  const double belowPanel =
      pw > 0 && ph > 0 && grid.centerX - pw / 2 <= grid.opponentCenter1 + fan / 2 ? ph + 6 : 0;
  grid.opponentsTop = T + std::max(belowButtons, belowPanel) + 5 * s;
  // 4. The opponents' area.
  grid.opponentsBottom = std::max(grid.opponentsTop + 44 * s, ph > 0 ? T + ph + 6 : 0.0);
  // 5. The hand's row.
  const double card = kCardHeight * s;
  const double lowest = H - B - 140 * s;
  const double highest = grid.opponentsBottom + card + kRowGap;
  // If the bottom inset crowds the centre row, the hand moves back down, even into the inset, but
  // stops 140s above the scene's bottom. At 738 x 470 with bottom = 100, lowest is 230 and highest
  // 246, so the hand sits at 246.
  grid.handTop = lowest >= highest ? lowest : std::min(highest, H - 140 * s);
  // 6. The centre row, midway between the opponents and the hand.
  const double middle = (grid.opponentsTop + 39 * s + grid.handTop) / 2 - card / 2;
  // The upper bound is raised to the lower one because std::clamp is undefined when they cross.
  // With too little height the row then stays just under the opponents.
  grid.centerRowTop = std::clamp(middle, grid.opponentsBottom,
                                 std::max(grid.opponentsBottom, grid.handTop - kRowGap - card));
  return grid;
}

scene::Vec2 centerSlot(const TableGrid& grid, int count, int index) {
  const double card = kCardWidth * grid.scale;
  double step = 0;
  // A single slot skips this and so avoids dividing by zero. Six slots at scale 1 need 5 * 95 + 90
  // = 565; an inner width of 380 cuts the step to 290 / 5 = 58.
  if (count > 1) {
    step = 5 + card;
    if (step * (count - 1) + card > grid.innerWidth) step = std::max(0.0, (grid.innerWidth - card) / (count - 1));
  }
  const double first = grid.centerX - (card + step * (count - 1)) / 2;
  return {first + index * step, grid.centerRowTop};
}

std::vector<double> handCardXs(const TableGrid& grid, const std::vector<int>& groups) {
  const double s = grid.scale;
  const double card = kCardWidth * s;
  const int k = static_cast<int>(groups.size());
  if (k == 0) return {};
  // Counts runs of equal neighbours, not distinct values: a group number that returns later in the
  // hand opens another gap.
  int g = 1;
  for (int i = 1; i < k; ++i) g += groups[i] != groups[i - 1];

  double step = kHandStep * s;
  double gap = kGroupGap;
  if (kGroupGap * (g - 1) + step * (k - 1) + card > grid.innerWidth) {
    // The room left for gaps while cards keep their full step. Ten cards in four runs at scale 1
    // take 738, so 780 leaves 42, or 14 per gap; 718 leaves -20, so the gaps go and the step
    // becomes 628 / 9.
    gap = grid.innerWidth - (step * (k - 1) + card);
    if (gap >= 0 && g > 1) {
      gap = std::min(gap / (g - 1), kGroupGap);
    } else {
      gap = 0;
      step = k < 2 ? 0 : std::max(0.0, (grid.innerWidth - card) / (k - 1));
    }
  }
  std::vector<double> xs(k);
  double x = grid.centerX - (card + (k - 1) * step + (g - 1) * gap) / 2;
  for (int i = 0; i < k; ++i) {
    if (i > 0) x += step + (groups[i] != groups[i - 1] ? gap : 0);
    xs[i] = x;
  }
  return xs;
}

std::pair<double, double> referenceHandSpan(const TableGrid& grid) {
  // Going through handCardXs makes the span shrink by the same rules as a real hand. At 738 x 470
  // it runs from 63 to 675.
  const std::vector<double> xs = handCardXs(grid, {0, 0, 1, 1, 2, 2, 3});
  return {xs.front(), xs.back() + kCardWidth * grid.scale};
}

scene::Vec2 opponentCardPosition(const TableGrid& grid, int seat, int count, int index) {
  requireOpponent(seat);
  const double s = grid.scale;
  return {grid.opponentCenter(seat) - (30 * s + 3 * s * count) / 2 + 3 * s * index, grid.opponentsTop};
}

double opponentPlateMaxWidth(const TableGrid& grid) { return std::max(0.0, (grid.innerWidth - 18) / 2); }

PlatePlacement platePlacement(const TableLayout& layout, const TableGrid& grid, int seat, double plateWidth,
                              double plateHeight) {
  if (seat == 0) {
    const double lowest = layout.left + 10;
    // A wide plate is pulled left to end 10 before the right inset, but not past the left margin,
    // which wins when both cannot hold.
    const double x = std::clamp(referenceHandSpan(grid).first, lowest,
                                std::max(lowest, layout.width - layout.right - 10 - plateWidth));
    return {{x, grid.handTop - 18 - plateHeight}, std::max(0.0, layout.width - layout.right - 10 - x)};
  }
  requireOpponent(seat);
  const double most = opponentPlateMaxWidth(grid);
  const double width = std::min(plateWidth, most);
  // Seat 2 starts 9 past the centre, so two plates of full width leave 18 between them. An inner
  // width of 718 gives 10 to 360 and 378 to 728.
  const double start = seat == 1 ? layout.left + 10 : grid.centerX + 9;
  double x = grid.opponentCenter(seat) - width / 2;
  x = std::max(x, start);
  x = std::min(x, start + most - width);
  return {{x, grid.opponentsTop + 39 * grid.scale + 10}, most};
}

scene::Vec2 badgeCenter(const TableLayout& layout, const TableGrid& grid, int seat, scene::Vec2 badgeSize,
                        double plateBottom) {
  requireOpponent(seat);
  const double lowest = layout.left + 10 + badgeSize.x / 2;
  const double highest = layout.width - layout.right - 10 - badgeSize.x / 2;
  const double x = std::clamp(grid.opponentCenter(seat), lowest, std::max(lowest, highest));
  return {x, plateBottom + 8 + badgeSize.y / 2};
}

scene::Vec2 bannerCenter(const TableLayout& layout, const TableGrid& grid, double bannerHeight) {
  // x is the middle of the whole scene and ignores the side insets, unlike centerX. For y, the
  // lower of the two positions wins.
  return {layout.width / 2, std::max(grid.centerRowTop - bannerHeight / 2 - 16,
                                     layout.top + layout.panelHeight + 16 + bannerHeight / 2)};
}

scene::Vec2 tallyBottomRight(const TableGrid& grid) { return {referenceHandSpan(grid).second, grid.handTop - 18}; }

scene::Vec2 pileTarget(const TableLayout& layout, const TableGrid& grid, int seat) {
  const double s = grid.scale;
  switch (seat) {
    case 0: return {layout.width / 2, layout.height + kCardHeight * s};
    case 1: return {-180 * s, 0};
    case 2: return {layout.width + kCardWidth * s, 0};
  }
  throw ArgumentError("seat", "not a seat");
}

double goneX(const TableGrid& grid) { return -180 * grid.scale; }

std::string truncateToWidth(std::string_view text, double room, const MeasureWidth& measure) {
  if (room <= 0) return {};
  if (measure(text) <= room) return std::string(text);
  // Shorter and shorter prefixes, cut at the start of a UTF-8 character.
  for (std::size_t length = text.size(); length-- > 0;) {
    if ((static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) continue;
    // Trimming before the ellipsis turns "Ann " into "Ann…". Prefixes get shorter each turn, so
    // the first fit is the longest.
    std::string candidate = trimTrailingSpace(text.substr(0, length)) + "…";
    if (measure(candidate) <= room) return candidate;
  }
  return {};
}

FittedText fitToWidth(std::string_view text, double room, double size, double floor, const MeasureAtSize& measure) {
  // Whole steps below `size`, so the sizes tried do not drift with rounding.
  for (int step = 0; size - step * kFitStep >= floor; ++step) {
    const double tried = size - step * kFitStep;
    if (measure(text, tried) <= room) return {std::string(text), tried};
  }
  // A size already below floor skips the loop and is kept, not enlarged. truncateToWidth measures
  // the whole text first, so a floor that falls between two steps still gets its try.
  const double smallest = std::min(size, floor);
  return {truncateToWidth(text, room, [&](std::string_view part) { return measure(part, smallest); }), smallest};
}

FittedLines fitToLines(std::string_view text, double room, double size, double oneLineFloor, double floor, bool twoLines,
                       const MeasureAtSize& measure) {
  const FittedText one = fitToWidth(text, room, size, oneLineFloor, measure);
  // fitToWidth reports no cut, so an unchanged text is the sign that it fitted whole.
  if (one.text == text) return {{one.text}, one.size};
  // The space nearest the middle.
  std::size_t split = std::string_view::npos;
  for (std::size_t at = text.find(' '); at != std::string_view::npos; at = text.find(' ', at + 1)) {
    const auto off = [&](std::size_t position) { return std::abs(static_cast<double>(position) - text.size() / 2.0); };
    if (split == std::string_view::npos || off(at) < off(split)) split = at;
  }
  if (twoLines && split != std::string_view::npos) {
    const std::string first = trimTrailingSpace(text.substr(0, split));
    std::string_view rest = text.substr(split + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The search starts again at the full size, so two lines can end up larger than the single
    // line just rejected. Both lines share one size.
    for (int step = 0; size - step * kFitStep >= floor; ++step) {
      const double tried = size - step * kFitStep;
      if (measure(first, tried) <= room && measure(rest, tried) <= room) return {{first, std::string(rest)}, tried};
    }
  }
  const FittedText cut = fitToWidth(text, room, size, floor, measure);
  return {{cut.text}, cut.size};
}

// A hit does not move its entry, so texts are dropped in the order they were measured, not by when
// they were last asked for.
double WidthCache::width(std::string_view text) {
  for (const auto& [known, width] : entries_) {
    if (known == text) return width;
  }
  const double width = measure_(text);
  entries_.emplace_back(std::string(text), width);
  if (entries_.size() > kCapacity) entries_.erase(entries_.begin());
  return width;
}

}  // namespace tamrik::table
