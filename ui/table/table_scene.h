// TableScene: the table a match is shown on. It owns a scene::Scene with the felt, one CardSprite per
// card, a plate per seat, the opponents' badges, the status banner, the round tally and the score
// board; it knows where everything goes for any size (table_layout.h) and moves cards there; it turns
// the human's presses, drags, releases and keys into a played card or a chosen put-back card, and
// answers a press on a card that may not be played with a nudge and the reason on the banner.
//
// What moves when is the presenter's business; the questions over the table belong to the prompts.
// Time passes only through the scene's effect clock (driven by a SceneView, or by hand in tests) and
// the EventLoop's timers (the banner's flash, the grain's debounce). UI thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/match_prompts.h"
#include "base/event_loop.h"
#include "base/task.h"
#include "core/card_types.h"
#include "core/table_rules.h"
#include "core/trick_rules.h"
#include "ui/cards/card_face.h"
#include "ui/cards/card_faces.h"
#include "i18n/catalog.h"
#include "ui/scene/scene.h"
#include "ui/table/table_layout.h"

namespace tamrik::table {

class FeltBackground;
class SeatPlate;
class SeatBadge;
class StatusBanner;
class RoundTally;
class ScoreBoard;

// Where a card lies. The seats' hands are zones 0, 1, 2.
enum class Zone : int {
  gone = -1,      // collected, parked off the table
  human = 0,      // the human's hand: face up, full size
  seat1 = 1,      // opponents' hands: face down, at scale 0.3
  seat2 = 2,
  trick = 100,    // the trick in the centre row (3 slots)
  widow = 101,    // the widow, slots 0..2 of a 6-slot row
  putBack = 102,  // cards the human chose to put back, slots 0..2 of a 6-slot row
  flight = 103,   // on the way to a hand or a pile (widow take-in, sweeps)
};
// The zone of a seat's hand. REQUIRES: seat 0, 1 or 2.
constexpr Zone seatZone(int seat) { return static_cast<Zone>(seat); }
// The drawing priority of a card at `order` of `zone` (flight: 500; gone: unchanged, so -1 here).
int zonePriority(Zone zone, int order);

// One card on the table: its drawn face (CardFace) plus where it lies.
class CardSprite : public cards::CardFace {
 public:
  using cards::CardFace::CardFace;

  Zone zone() const { return zone_; }
  int order() const { return order_; }
  // Its y at rest; lifting raises the card above it and dropping brings it back.
  double restingY() const { return restingY_; }
  void setRestingY(double y) { restingY_ = y; }
  // "[" + card name + " seat: " + zone number + " order: " + order + "]".
  std::string describe() const;

 private:
  friend class TableScene;
  Zone zone_ = Zone::gone;
  int order_ = 0;
  double restingY_ = 0;
  // Its running move is the table's own (a lift, a drop, a nudge, the hand closing up), which a
  // re-layout may retarget; any other move belongs to a step and is left alone.
  bool settling_ = false;
};

// What the game screen keeps free of cards (logical pixels).
struct TableGeometry {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double topReserve = 112;
  double panelWidth = 0;
  double panelHeight = 0;
  // A compact score board leaves out the marks gauges.
  bool compactPanel = false;

  friend bool operator==(const TableGeometry&, const TableGeometry&) = default;
};

// The settings the table shows.
struct TableOptions {
  HandOrder handOrder = HandOrder::ascending;
  bool highlightPlayable = false;
  bool largeIndex = false;
  TableFelt felt = TableFelt::moss;
  // The animation speed factor v (the put-back move takes 0.28 v seconds).
  double speedFactor = 1.3;
  // The language of the tally's texts.
  i18n::Language language = i18n::Language::english;
};

// The keys the table answers (the screen maps the keyboard onto them).
enum class TableKey { previous, next, activate };

class TableScene {
 public:
  explicit TableScene(EventLoop& loop, TableOptions options = {});
  TableScene(const TableScene&) = delete;
  TableScene& operator=(const TableScene&) = delete;
  ~TableScene();

  scene::Scene& scene() { return scene_; }
  const scene::Scene& scene() const { return scene_; }

  // --- Card pictures ---
  // Until set, cards are drawn without face, back and court pictures (a white card). Every card on the
  // table is rebuilt with the new pictures.
  void setCardArt(std::shared_ptr<const cards::FaceSet> faces, std::shared_ptr<const cards::Atlas> atlas);
  bool hasCardArt() const { return faces_ != nullptr; }

  // --- Settings ---
  const TableOptions& options() const { return options_; }
  void setHandOrder(HandOrder order);            // re-lays the hand
  void setHighlightPlayable(bool on);            // re-dims
  void setLargeIndex(bool on);                   // every card at once
  void setFelt(TableFelt felt);
  void setSpeedFactor(double factor);
  void setLanguage(i18n::Language language);
  // Applies the hand order, highlight, large index and felt of `settings` now and after each change.
  // REQUIRES: the subscription ends before the table does.
  [[nodiscard]] AppSettings::Subscription followSettings(AppSettings& settings);

  // --- Size ---
  void setGeometry(const TableGeometry& geometry);  // relays out at once
  void resize(double width, double height);         // relays out at once
  const TableLayout& layout() const { return layout_; }
  const TableGeometry& geometry() const { return geometry_; }
  const TableGrid& grid() const { return grid_; }
  double tableScale() const { return grid_.scale; }

  // --- Cards ---
  // Replaces every card sprite: each seat's hand and the widow (face down), nothing lifted, nothing
  // playable, no status line; one relayout, no animation.
  void deal(const std::array<CardList, 3>& hands, const CardList& widow);
  // The sprite of `card`, or null when it was not dealt.
  CardSprite* sprite(Card card);
  const CardSprite* sprite(Card card) const;
  // The sprites of a zone by order.
  std::vector<CardSprite*> sprites(Zone zone) const;
  // Puts a card into a zone at an order and gives it the zone's priority; does not move it.
  void setZone(Card card, Zone zone, int order = 0);
  void setPriority(Card card, int priority);
  // The widow is shown face up (only to the widow's human owner).
  bool widowFaceUp() const { return widowFaceUp_; }
  void setWidowFaceUp(bool faceUp);

  // Where the layout puts a card of its zone and order, and at what scale.
  scene::Vec2 restingPosition(const CardSprite& card) const;
  double restingScale(const CardSprite& card) const;
  scene::Vec2 centerSlot(int count, int index) const;
  scene::Vec2 pileTarget(int seat) const;

  // Sorts and renumbers the hands and brings their cards to their places: at once, or sliding there
  // over `seconds` on the card curve. Cards that a step is moving stay on their way.
  void layoutHands(double seconds = 0);
  // Everything in place at once, in order: hands, widow, put-back cards, trick, gone cards, plates,
  // tally, badges, banner, score board, dimming. Cards that are being moved keep moving.
  void relayout();

  // Moves a card from where it is (or from `from`) to `target` over `seconds` on the card curve; ends
  // (also when another move takes over) with its resting y at the target's y. 0 seconds jumps.
  Task<void> moveCard(Card card, scene::Vec2 target, double seconds, std::optional<scene::Vec2> from = {});
  // Scales a card from 0 to full size over `seconds` on the overshooting pop curve, shadows hidden
  // meanwhile and back at 0.7 after.
  Task<void> popCard(Card card, double seconds);

  // --- Seats ---
  void setSeatName(int seat, std::string name);
  const std::string& seatName(int seat) const { return names_.at(seat); }
  void setMarks(const std::array<int, 3>& marks);
  const std::array<int, 3>& marks() const { return marks_; }
  // The plates' counters: card points won this round.
  void setSeatPoints(const std::array<int, 3>& points);
  void setRoundTally(int soloistPoints, int pairPoints, bool visible);
  // The owner dot (and the score board's gold dot); none hides it.
  void setOwner(std::optional<int> seat);
  std::optional<int> owner() const { return owner_; }
  // The turn glow; none removes it.
  void setTurn(std::optional<int> seat);
  std::optional<int> turn() const { return turn_; }
  // A badge under an opponent's plate. Throws ArgumentError("seat", "not an opponent seat") for a seat
  // other than 1 or 2.
  void setBadge(int seat, std::string text, bool refused);
  void clearBadges();
  // The banner; none or empty hides it. Stops a running flash.
  void setStatus(std::optional<std::string> text);
  // Shows `text` and hides it after 1100 ms unless another line was set meanwhile.
  void flashStatus(std::string text);
  // What the banner shows now: the status line, or a flashed line or a notice over it.
  const std::string& status() const;

  // --- The human's choices ---
  // The trick being played and the match's agreements: from them, a pressed card that may not be
  // played is told why (the led suit must be followed, a trump played, the winning card beaten).
  void setTrick(const Trick& trick) { trick_ = trick; }
  void setRules(const TableRules& rules) { rules_ = rules; }
  // The human's card play of the session on the table, or none: the table asks it which cards may be
  // played and hands it the card played (a lifted playable card released over the hand, or the
  // focused one by key), and re-dims whenever it changes. REQUIRES: `turn` outlives the following
  // (follow none before it goes).
  void followTurn(HumanTurn* turn);
  // Whether a panel is open over the table (a question, a summary, the lesson): the panel is then what
  // the player answers, and a press on a card that may not be played is ignored without a word.
  void setPanelOpen(bool open) { panelOpen_ = open; }
  // What presses may take now: the put-back choice's cards while it is on, else the turn's playable
  // cards (none while no play is pending).
  CardSet playable() const;
  // Put-back choice: `cards` become choosable and presses choose up to `count` of them, which fly to
  // the centre row; chosen cards stay chosen until endPutBack().
  void beginPutBack(CardSet cards, int count);
  void endPutBack();
  bool isChoosingPutBack() const { return putBackCount_ > 0; }
  const CardList& chosenPutBack() const { return chosen_; }

  std::optional<Card> liftedCard() const;
  std::optional<Card> focusedCard() const { return focused_; }

  // Pointer input in scene coordinates (the root's press callbacks call these).
  std::optional<Card> hitTest(scene::Vec2 position) const;
  // A hand card that may not be played now (while a session's turn is followed and no put-back choice
  // is on) nudges side to side, and the banner says why for two seconds: it is not the human's turn,
  // or the reason the trick's rule gives. Otherwise the press lifts a playable card.
  void pressDown(scene::Vec2 position);
  void dragBy(scene::Vec2 delta);
  // Without a position: where the press (moved by its drags) is now.
  void release(std::optional<scene::Vec2> position = {});
  void cancelPress();

  // previous/next move the focus over the playable cards (over the whole hand while choosing), and
  // activate plays or chooses the focused card. Answers whether the key did something.
  bool handleKey(TableKey key);

  // --- Hooks ---
  std::function<void()> onPutBackChanged; // the chosen put-back list changed

  // --- Parts, for the screen's overlays and for tests ---
  const SeatPlate& plate(int seat) const;
  const SeatBadge& badge(int seat) const;  // REQUIRES: seat 1 or 2
  const StatusBanner& banner() const;
  const RoundTally& tally() const;
  const ScoreBoard& scoreBoard() const;
  const FeltBackground& felt() const;

 private:
  struct Parts;
  CardSprite* addSprite(Card card, Zone zone, int order);
  void removeSprites();
  bool playPending() const { return humanTurn_ && humanTurn_->isPending(); }
  // The playable cards changed: a focused card that is no longer playable loses the focus; re-dims.
  void playableChanged();
  void applyDimming();
  void showFocus();
  void liftCard(std::optional<Card> card);
  void dropLifted();
  // Where a card rests, raised when it is the lifted hand card.
  scene::Vec2 placeOf(const CardSprite& card) const;
  // The table's own move of a card through `stops`, `seconds` each, on the card curve; a step's move
  // or the next own move takes over from it.
  void settleThrough(CardSprite& card, std::vector<scene::Vec2> stops, double seconds);
  // Brings a card to its place, at once or sliding over `seconds`; a step's move is left alone.
  void placeCard(CardSprite& card, double seconds);
  // A pressed card that may not be played: the nudge and the reason on the banner.
  void refuse(Card card);
  // The banner shows `text` for `time`, then the status line again.
  void showOverLine(std::string text, Duration time);
  bool playLifted();
  bool chooseLifted();
  void layoutParts();
  void updateGrain();
  std::vector<CardSprite*> handInDisplayOrder() const;

  EventLoop& loop_;
  TableOptions options_;
  scene::Scene scene_;
  std::unique_ptr<Parts> parts_;
  TableLayout layout_;
  TableGeometry geometry_;
  TableGrid grid_;
  std::shared_ptr<const cards::FaceSet> faces_;
  std::shared_ptr<const cards::Atlas> atlas_;
  std::vector<CardSprite*> cards_;  // owned by the card layer
  std::array<std::string, 3> names_;
  std::array<int, 3> marks_{0, 0, 0};
  std::optional<int> owner_;
  std::optional<int> turn_;
  bool widowFaceUp_ = false;
  HumanTurn* humanTurn_ = nullptr;
  bool panelOpen_ = false;
  Trick trick_;
  TableRules rules_ = kDefaultRules;
  std::string line_;  // the status line, under a flash or a notice
  CardSet putBackChoices_;
  std::optional<Card> lifted_;
  std::optional<Card> focused_;
  std::optional<scene::Vec2> pressPosition_;
  int putBackCount_ = 0;
  CardList chosen_;
  Timer flashTimer_;
  Timer grainTimer_;
  bool dragged_ = false;
};

}  // namespace tamrik::table
