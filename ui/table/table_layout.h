// Where everything on the table goes, for any scene size: the table scale, the rows of the hands and
// of the centre, the fans, the plates, badges, banner, tally and the piles off the table. Pure
// functions of a TableLayout value; the table scene (table_scene.h) applies them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/scene/scene.h"

namespace tamrik::table {

// The scene's size and what the game screen keeps free of cards. Replaced on every size or geometry
// change.
struct TableLayout {
  double width = 800;   // W
  double height = 600;  // H
  // Safe insets L, T, R, B.
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  // P: the width kept free at the top left for the game screen's buttons.
  double topReserve = 112;
  // pw × ph: the score panel over the top centre (0 × 0 when there is none).
  double panelWidth = 0;
  double panelHeight = 0;

  friend bool operator==(const TableLayout&, const TableLayout&) = default;
};

// The table scale s: with a = W / 738 and b = H / 470, min(a, b) clamped to 1.0..1.2 when it is at
// least 1, else b clamped to 0.62..1.0 (the height alone decides a small scene).
double tableScale(double width, double height);

// The smallest scene the game screen may have: at this size and at every larger one the table's parts
// (hands and fans at their fullest, the centre row, plates, badges, banner, tally, the score panel and
// the screen's buttons) lie apart, with the longest names and table-log lines of either language. Just
// below it they do not: narrower, the widest name's plate runs under the score panel; lower, the
// banner under a full-height panel covers the centre row. The desktop window is never made smaller.
inline constexpr int kMinimumTableWidth = 912;
inline constexpr int kMinimumTableHeight = 640;

// A full-size card at scale 1, and how far a lifted card rises (times s).
inline constexpr double kCardWidth = 90;
inline constexpr double kCardHeight = 135;
inline constexpr double kLift = 32;
// Opponents' cards are drawn at this scale of a full card.
inline constexpr double kOpponentCardScale = 0.3;

// The rows and columns every other rule builds on.
struct TableGrid {
  double scale = 1;            // s
  double centerX = 0;          // C
  double innerWidth = 0;       // I
  double opponentCenter1 = 0;  // Q1 (seat 1)
  double opponentCenter2 = 0;  // Q2 (seat 2)
  double opponentsTop = 0;     // y_o
  double opponentsBottom = 0;  // A
  double handTop = 0;          // y_h
  double centerRowTop = 0;     // y_c

  // Q of seat 1 or 2. REQUIRES: seat is 1 or 2.
  double opponentCenter(int seat) const { return seat == 1 ? opponentCenter1 : opponentCenter2; }
  // The bottom of the centre row (trick, widow, put-back cards): y_c + 135s.
  double centerRowBottom() const { return centerRowTop + kCardHeight * scale; }
};

TableGrid tableGrid(const TableLayout& layout);

// The top left of slot `index` of a centre row of `count` slots (slots step 5 + 90s apart, closing up
// to fit the inner width).
scene::Vec2 centerSlot(const TableGrid& grid, int count, int index);

// The x of each card of the human's hand, in display order; `groups[i]` is the suit group of card i
// (equal neighbours form a run). The row is centred on C; the step shrinks and the group gaps vanish
// before the row leaves the inner width.
std::vector<double> handCardXs(const TableGrid& grid, const std::vector<int>& groups);
// Left and right edge of the reference hand (7 cards in groups of 2, 2, 2, 1) that the human's plate
// and the round tally line up with.
std::pair<double, double> referenceHandSpan(const TableGrid& grid);

// The top left of card `index` of an opponent's fan of `count` cards (drawn at scale 0.3). Throws
// ArgumentError("seat", "not an opponent seat") for a seat other than 1 or 2.
scene::Vec2 opponentCardPosition(const TableGrid& grid, int seat, int count, int index);

// A seat plate's top left and the width its name may use. `plateWidth` is the width the plate would
// take with its whole name (counter, gaps and name). Seat 0 sits at the reference hand's left edge
// with its bottom at y_h − 18 (`plateHeight` says where its top then is); seats 1 and 2 are centred
// on Q1 and Q2 within their halves of the inner width.
struct PlatePlacement {
  scene::Vec2 topLeft;
  double maxWidth = 0;
};
PlatePlacement platePlacement(const TableLayout& layout, const TableGrid& grid, int seat, double plateWidth,
                              double plateHeight);
// The most an opponent's plate may be wide: max(0, (I − 18) / 2).
double opponentPlateMaxWidth(const TableGrid& grid);

// The centre of an opponent's badge of `badgeSize`, whose plate's bottom is at `plateBottom`.
scene::Vec2 badgeCenter(const TableLayout& layout, const TableGrid& grid, int seat, scene::Vec2 badgeSize,
                        double plateBottom);
// The centre of the status banner of height `bannerHeight`.
scene::Vec2 bannerCenter(const TableLayout& layout, const TableGrid& grid, double bannerHeight);
// The bottom-right corner of the round tally.
scene::Vec2 tallyBottomRight(const TableGrid& grid);
// Where a seat's won cards fly, off the table. REQUIRES: seat 0, 1 or 2.
scene::Vec2 pileTarget(const TableLayout& layout, const TableGrid& grid, int seat);
// Where cards that are gone are parked: x = −180s.
double goneX(const TableGrid& grid);

// Measures the width of a text in one fixed style.
using MeasureWidth = std::function<double(std::string_view text)>;

// A name cut to `room`: the whole text when it fits, else the longest prefix (whole UTF-8 characters)
// that, with trailing white space removed and followed by "…", fits; empty when none fits or the room
// is not positive.
std::string truncateToWidth(std::string_view text, double room, const MeasureWidth& measure);

// A text fitted into a room: shown whole at the largest font size from `size` down to `floor` (in steps
// of kFitStep) at which it fits, else cut by truncateToWidth at `floor`. A smaller size comes before an
// ellipsis so that a long name stays readable whole.
struct FittedText {
  std::string text;
  double size = 0;
  friend bool operator==(const FittedText&, const FittedText&) = default;
};
inline constexpr double kFitStep = 0.5;
// Measures the width of a text at a font size (pixels), the rest of the style fixed.
using MeasureAtSize = std::function<double(std::string_view text, double size)>;
FittedText fitToWidth(std::string_view text, double room, double size, double floor, const MeasureAtSize& measure);

// A name in one or two lines of a room: whole on one line at a size from `size` down to `oneLineFloor`;
// else, when `twoLines` allows and the name has a space, in two lines split at the space nearest its
// middle, both at the largest size down to `floor` at which each fits; else on one line fitted down to
// `floor` (fitToWidth, cut as the last resort).
struct FittedLines {
  std::vector<std::string> lines;
  double size = 0;
  friend bool operator==(const FittedLines&, const FittedLines&) = default;
};
FittedLines fitToLines(std::string_view text, double room, double size, double oneLineFloor, double floor, bool twoLines,
                       const MeasureAtSize& measure);

// Text widths of one style, remembering the last few texts measured (oldest dropped first).
class WidthCache {
 public:
  static constexpr std::size_t kCapacity = 10;
  explicit WidthCache(MeasureWidth measure) : measure_(std::move(measure)) {}
  double width(std::string_view text);
  std::size_t size() const { return entries_.size(); }

 private:
  MeasureWidth measure_;
  std::vector<std::pair<std::string, double>> entries_;  // oldest first
};

}  // namespace tamrik::table
