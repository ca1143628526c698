// The table's components besides the cards: the felt, the seat plates, the opponents' badges, the
// status banner, the round tally, and the score board with its marks gauges. Each lays itself out from
// its texts; the table scene places them (table_layout.h). UI thread only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "i18n/catalog.h"
#include "ui/scene/scene.h"
#include "ui/table/table_layout.h"

namespace tamrik::table {

inline constexpr const char* kBodyFont = "Ropa";
inline constexpr const char* kDisplayFont = "Aeromatics";

// --- Felt ---

struct FeltColours {
  scene::Colour centre;
  scene::Colour edge;
};
FeltColours feltColours(TableFelt felt);

// A grain side: rounded and clamped to 1..1600 pixels.
int grainSide(double length);
// The grain: each pixel from e uniform in 0..13 (generator seeded with 84), f = e − 7, RGBA
// (g, g, g, |f|) with g = max(f, 0); sizes are grainSide()s.
scene::Image makeGrain(int width, int height);

// Fills its box with a radial gradient centred at (W/2, 200) with radius max(W/1.7, 600), from the
// felt's centre colour to its edge colour, with the grain stretched over it. The drawing is kept in
// an image of the device size and redrawn only when the size, felt or grain change.
class FeltBackground : public scene::Component {
 public:
  FeltBackground();
  ~FeltBackground() override;
  TableFelt felt() const { return felt_; }
  void setFelt(TableFelt felt);
  void setGrain(scene::Image grain);
  const scene::Image& grain() const { return grain_; }
  void setSize(scene::Vec2 size) override;
  void paint(cairo_t* cr, double alpha) const override;

 private:
  TableFelt felt_ = TableFelt::moss;
  scene::Image grain_;
  mutable scene::Image cache_;
  mutable double cacheRatio_ = 0;
};

// --- Seat plate ---

// The points counter box, the owner dot and the seat name, with the turn glow behind. The name is cut
// to the room that the maximum width leaves.
class SeatPlate : public scene::Component {
 public:
  SeatPlate();
  void setName(std::string name);
  const std::string& name() const { return name_; }
  // The name as drawn (possibly cut).
  const std::string& shownName() const;
  void setPoints(int points);
  int points() const { return points_; }
  void setOwner(bool owner);
  bool isOwner() const { return owner_; }
  void setTurn(bool turn);
  bool hasTurn() const { return turn_; }
  // The width the plate takes with its whole name.
  double naturalWidth() const;
  // Cuts the name so the plate is at most `width` wide.
  void setMaxWidth(double width);
  const scene::RectComponent& glow() const { return *glow_; }
  const scene::RectComponent& ownerDot() const { return *dot_; }

 private:
  void arrange();
  double nameStart() const;

  std::string name_;
  int points_ = 0;
  bool owner_ = false;
  bool turn_ = false;
  double maxWidth_ = 0;
  mutable WidthCache widths_;
  scene::RectComponent* glow_;
  scene::RectComponent* box_;
  scene::TextComponent* counter_;
  scene::RectComponent* dot_;
  scene::TextComponent* nameText_;
};

// --- Badge and banner ---

// A short text in a rounded box, anchored at its centre; hidden while its text is empty.
class TextBox : public scene::RectComponent {
 public:
  TextBox(scene::TextStyle style, scene::Vec2 padding, scene::Colour fill);
  void setText(std::string text);
  const std::string& text() const { return label_->text(); }
  void setTextColour(scene::Colour colour);
  const scene::TextComponent& label() const { return *label_; }

 private:
  scene::Vec2 padding_;
  scene::TextComponent* label_;
};

// An opponent's badge ("Take", "Refuse"): body 17 bold, white or #BFC4A8 for a refusal.
class SeatBadge : public TextBox {
 public:
  SeatBadge();
  void show(std::string text, bool refused);
  void clear() { setText(""); }
  bool isRefusal() const { return refused_; }

 private:
  bool refused_ = false;
};

// The table-log line: body 17 bold, #F3F1E9 in a bordered box.
class StatusBanner : public TextBox {
 public:
  StatusBanner();
};

// --- Round tally ---

// "THIS ROUND" over the soloist's points ("alone") and the pair's points ("pair"), anchored at its
// bottom right.
class RoundTally : public scene::RectComponent {
 public:
  explicit RoundTally(i18n::Language language);
  void setLanguage(i18n::Language language);
  void setPoints(int soloist, int pair);
  int soloistPoints() const { return soloist_; }
  int pairPoints() const { return pair_; }

 private:
  void arrange();

  int soloist_ = 0;
  int pair_ = 0;
  scene::TextComponent* title_;
  scene::TextComponent* soloValue_;
  scene::TextComponent* soloLabel_;
  scene::TextComponent* pairValue_;
  scene::TextComponent* pairLabel_;
};

// --- Score board ---

// A goat drawn in twelve strokes, one per mark.
struct GaugeStroke {
  std::vector<scene::Vec2> points;  // in the 100 × 70 design box
};
const std::array<GaugeStroke, 12>& gaugeStrokes();

// How one stroke is drawn for a seat's marks.
struct StrokeStyle {
  bool lit = false;
  double width = 1;
  scene::Colour colour;
};
// Strokes 1..m lit (all twelve from 12 on), width 2, #E0A868 below 12 marks and #E2664A from 12; the
// others unlit, width 1, #E0A868 at 13 %. `stroke` counts from 0.
StrokeStyle strokeStyle(int stroke, int marks);

class MarksGauge : public scene::Component {
 public:
  void setMarks(int marks);
  int marks() const { return marks_; }
  void paint(cairo_t* cr, double alpha) const override;

 private:
  int marks_ = 0;
};

// The three seats' marks, names and the soloist's gold dot, centred at the top of the table. A name
// too wide for its cell shrinks a little, then takes two lines (except on the compact board), then
// shrinks to a floor and, only then, is cut with an ellipsis.
class ScoreBoard : public scene::RectComponent {
 public:
  ScoreBoard();
  // The panel's width; compact leaves out the gauges.
  void setPanel(double width, bool compact);
  void setMarks(const std::array<int, 3>& marks);
  void setName(int seat, std::string name);
  void setSoloist(std::optional<int> seat);
  const MarksGauge& gauge(int seat) const { return *cells_[seat].gauge; }
  const scene::TextComponent& marksText(int seat) const { return *cells_[seat].marks; }
  // A name's first (or only) line, and its second line (empty and hidden for a one-line name).
  const scene::TextComponent& nameText(int seat) const { return *cells_[seat].name; }
  const scene::TextComponent& nameRestText(int seat) const { return *cells_[seat].nameRest; }
  // The name as shown, its lines joined by a space.
  std::string shownName(int seat) const;

 private:
  struct Cell {
    MarksGauge* gauge;
    scene::TextComponent* marks;
    scene::RectComponent* dot;
    scene::TextComponent* name;
    scene::TextComponent* nameRest;
    std::string fullName;
  };
  void arrange();

  double panelWidth_ = 0;
  bool compact_ = false;
  std::optional<int> soloist_;
  std::array<Cell, 3> cells_;
};

}  // namespace tamrik::table
