/*
 * Keeps the cards and parts of a card table, places them and turns presses, drags and keys into
 * plays. Each card has a zone and an order; setZone() changes only these, relayout() derives
 * places from them, and moveCard() and popCard() run the awaited moves. A card's settling_ flag
 * separates the table's own small moves, which a new layout may redirect, from moves a step
 * awaits, which it must leave alone. Input goes through hitTest() and liftCard() to the followed
 * HumanTurn or to the put-back choice. Callbacks may resume waiting steps at once, so state is
 * brought up to date before they run.
 */
#include "ui/table/table_scene.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "base/log.h"
#include "ui/table/table_parts.h"

namespace tamrik::table {

namespace {

using scene::Vec2;

constexpr double kPutBackMove = 0.28;  // times the speed factor
// Lifting and dropping a hand card: quick enough to follow a drag over the hand, never instant.
constexpr double kLiftSeconds = 0.08;
// How long flashStatus() shows a line before the banner goes empty.
constexpr Duration kFlashTime{1100};
// How long a refusal covers the lasting line, which then comes back.
constexpr Duration kNoticeTime{2000};
// The nudge of a card that may not be played: side to side by these offsets (times s), each reached
// in kNudgeStepSeconds, back to its place.
constexpr std::array<double, 4> kNudgeOffsets{6, -5, 3, 0};
constexpr double kNudgeStepSeconds = 0.05;
constexpr Duration kGrainSettle{220};
// Smaller changes of scale do not make relayout() lay out each card sprite again; the cards'
// places are still worked out from the new grid.
constexpr double kScaleChange = 0.001;

// Used while no pictures are loaded: cards are drawn without face, back or court pictures.
const cards::FaceSet& noFaces() {
  // A static, so the reference handed to the cards stays valid for as long as they exist.
  static const cards::FaceSet none;
  return none;
}
const cards::Atlas& noAtlas() {
  static const cards::Atlas none;
  return none;
}

// One grain image serves every table; it follows the size of the table that last settled.
scene::Image& sharedGrain() {
  static scene::Image grain;
  return grain;
}

// Badges exist for seats 1 and 2 only and are stored at seat - 1, so seat 0 would index before the
// array.
void requireOpponent(int seat) {
  if (seat != 1 && seat != 2) throw ArgumentError("seat", "not an opponent seat");
}

i18n::Text refusalText(PlayRefusal refusal, Suit led) {
  switch (refusal) {
    case PlayRefusal::followSuit: {
      constexpr std::array<i18n::Text, kSuitCount> kFollow{
          i18n::Text::playRefusedFollowDiamonds, i18n::Text::playRefusedFollowHearts,
          i18n::Text::playRefusedFollowSpades, i18n::Text::playRefusedFollowTrumps};
      // Indexed by the suit's number, so the texts above must stay in the order of the Suit
      // values. The led suit matters for this refusal only.
      return kFollow[static_cast<int>(led)];
    }
    case PlayRefusal::trumpWhenVoid: return i18n::Text::playRefusedTrumpWhenVoid;
    case PlayRefusal::beatWinning: return i18n::Text::playRefusedBeatWinning;
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new one is not handled.
  return i18n::Text::playRefusedBeatWinning;
}

}  // namespace

// Gives each zone its own band, so a card's order decides only among its neighbours: the third
// trick card, 302, lies over any hand card. Cards in flight all share 500, over every band below.
int zonePriority(Zone zone, int order) {
  switch (zone) {
    case Zone::human: return 100 + order;
    case Zone::seat1:
    case Zone::seat2: return 50 + order;
    case Zone::widow: return 200 + order;
    case Zone::trick: return 300 + order;
    case Zone::putBack: return 400 + order;
    case Zone::flight: return 500;
    case Zone::gone: return -1;
  }
  return 0;
}

std::string CardSprite::describe() const {
  // Appended piece by piece: GCC 12 warns (falsely) about "[" + string at -O2.
  std::string text = "[";
  text += cardName(card());
  // Prints the zone's number under the label "seat"; for the two opponents' zones that number is
  // the seat.
  text += " seat: " + std::to_string(static_cast<int>(zone_));
  text += " order: " + std::to_string(order_);
  text += "]";
  return text;
}

// Plain pointers into the scene: the root owns the components and they live as long as it does.
struct TableScene::Parts {
  FeltBackground* felt;
  std::array<SeatPlate*, 3> plates;
  std::array<SeatBadge*, 2> badges;  // seats 1 and 2
  StatusBanner* banner;
  RoundTally* tally;
  ScoreBoard* board;
  scene::RectComponent* focusRing;
};

TableScene::TableScene(EventLoop& loop, TableOptions options)
    : loop_(loop), options_(options), parts_(std::make_unique<Parts>()) {
  scene::Component& root = scene_.root();
  parts_->felt = root.emplace<FeltBackground>();
  parts_->felt->setFelt(options_.felt);
  for (SeatPlate*& plate : parts_->plates) {
    plate = root.emplace<SeatPlate>();
    // Between the opponents' fans, which start at 50, and the human's hand, which starts at 100.
    plate->setPriority(80);
  }
  for (SeatBadge*& badge : parts_->badges) badge = root.emplace<SeatBadge>();
  parts_->banner = root.emplace<StatusBanner>();
  parts_->tally = root.emplace<RoundTally>(options_.language);
  parts_->board = root.emplace<ScoreBoard>();
  parts_->focusRing = root.emplace<scene::RectComponent>(Vec2{}, scene::Colour{0, 0, 0, 0});
  parts_->focusRing->setBorder(scene::Colour::rgb(0xF3F1E9, 0.9), 2.5);
  parts_->focusRing->setVisible(false);

  root.onPress = [this](const scene::PointerEvent& event) {
    dragged_ = false;
    // Tested before pressDown() acts, so the answer describes the table as it was pressed. It is
    // true for any hand card under the pointer, playable or not.
    const bool hit = hitTest(event.scenePosition).has_value();
    pressDown(event.scenePosition);
    return hit;
  };
  root.onDrag = [this](const scene::PointerEvent& event) {
    dragged_ = true;
    dragBy(event.delta);
  };
  root.onRelease = [this](const scene::PointerEvent& event) {
    // After a drag the event's own position is left out, and release() uses the point that
    // dragBy() has followed.
    release(dragged_ ? std::nullopt : std::optional(event.scenePosition));
  };
  root.onCancel = [this] { cancelPress(); };

  // Must come after the parts are made, since the layout writes to all of them.
  resize(layout_.width, layout_.height);
}

// The followed turn holds a callback into this table, and it must not be called once the table is
// gone. A turn that is still followed has to be alive here.
TableScene::~TableScene() { followTurn(nullptr); }

// --- Pictures and settings ---

void TableScene::setCardArt(std::shared_ptr<const cards::FaceSet> faces, std::shared_ptr<const cards::Atlas> atlas) {
  // Both pointers are dereferenced for each card on the table, so they may be null only while
  // there are no cards. They are kept for the cards that addSprite() makes later.
  faces_ = std::move(faces);
  atlas_ = std::move(atlas);
  // In place: rebuilding the cards would have to finish the moves running on them, and a finished
  // move resumes the step awaiting it in the middle of the rebuild.
  for (CardSprite* card : cards_) card->setArt(*faces_, *atlas_);
}

void TableScene::setHandOrder(HandOrder order) {
  if (order == options_.handOrder) return;
  options_.handOrder = order;
  relayout();
}

void TableScene::setHighlightPlayable(bool on) {
  if (on == options_.highlightPlayable) return;
  options_.highlightPlayable = on;
  applyDimming();
}

void TableScene::setLargeIndex(bool on) {
  if (on == options_.largeIndex) return;
  options_.largeIndex = on;
  for (CardSprite* card : cards_) card->setLargeIndex(on);
}

void TableScene::setFelt(TableFelt felt) {
  options_.felt = felt;
  parts_->felt->setFelt(felt);
}

// Scales only the moves the table starts itself when a card is chosen to be put back; moveCard()
// and popCard() are given their seconds by the caller.
void TableScene::setSpeedFactor(double factor) { options_.speedFactor = factor; }

// A line or badge already shown keeps its old words, as the table stores only the finished text;
// whoever set it has to set it again.
void TableScene::setLanguage(i18n::Language language) {
  options_.language = language;
  parts_->tally->setLanguage(language);
  layoutParts();
}

AppSettings::Subscription TableScene::followSettings(AppSettings& settings) {
  auto apply = [this, &settings] {
    setHandOrder(settings.handOrder());
    setHighlightPlayable(settings.highlightPlayable());
    setLargeIndex(settings.largeCardIndex());
    setFelt(settings.tableFelt());
  };
  apply();
  // The callback keeps references to this table and to the settings, so the returned subscription
  // must be dropped before either of them goes.
  return settings.subscribe(apply);
}

// --- Size ---

void TableScene::setGeometry(const TableGeometry& geometry) {
  // Takes over the margins and the panel's size; the table's width and height come from resize()
  // alone.
  geometry_ = geometry;
  layout_.left = geometry.left;
  layout_.top = geometry.top;
  layout_.right = geometry.right;
  layout_.bottom = geometry.bottom;
  layout_.topReserve = geometry.topReserve;
  layout_.panelWidth = geometry.panelWidth;
  layout_.panelHeight = geometry.panelHeight;
  parts_->board->setPanel(geometry.panelWidth, geometry.compactPanel);
  relayout();
}

void TableScene::resize(double width, double height) {
  layout_.width = width;
  layout_.height = height;
  scene_.setSize({width, height});
  parts_->felt->setSize({width, height});
  updateGrain();
  relayout();
}

void TableScene::updateGrain() {
  scene::Image& grain = sharedGrain();
  const int width = grainSide(layout_.width);
  const int height = grainSide(layout_.height);
  if (!grain) {
    grain = makeGrain(width, height);
  } else if (grain.width() != width || grain.height() != height) {
    // Made again once the size has settled for a while, not at every step of a drag.
    grainTimer_ = loop_.startTimer(kGrainSettle, [this, width, height] {
      scene::Image& shared = sharedGrain();
      // Checked again when the timer fires, because another table may have made the shared image
      // in this size meanwhile.
      if (shared.width() != width || shared.height() != height) shared = makeGrain(width, height);
      parts_->felt->setGrain(shared);
    });
  }
  // A new table picks up the existing image here even if its size is not right yet, so the felt
  // has a grain while the timer runs.
  if (parts_->felt->grain().surface() != grain.surface()) parts_->felt->setGrain(grain);
}

// --- Cards ---

CardSprite* TableScene::addSprite(Card card, Zone zone, int order) {
  auto sprite = std::make_unique<CardSprite>(card, faces_ ? *faces_ : noFaces(), atlas_ ? *atlas_ : noAtlas(),
                                             grid_.scale, options_.largeIndex);
  sprite->zone_ = zone;
  sprite->order_ = order;
  sprite->setPriority(zonePriority(zone, order));
  // The scene's root owns the sprite; cards_ holds a plain pointer, so removing a card has to take
  // it out of both.
  CardSprite* raw = static_cast<CardSprite*>(scene_.root().add(std::move(sprite)));
  cards_.push_back(raw);
  return raw;
}

void TableScene::removeSprites() {
  // Moves still awaited end as finished, so no step waits on a card that is gone.
  std::vector<CardSprite*> old = std::move(cards_);
  // A vector that was moved from has no guaranteed content, so it is emptied explicitly.
  cards_.clear();
  // Finishing a move can resume the step awaiting it, and that step may call back into the table.
  // It then finds no old cards in cards_, and no card is removed until all of them have finished,
  // so a callback can still use its own card.
  for (CardSprite* card : old) card->finishEffects();
  for (CardSprite* card : old) scene_.root().remove(card);
}

void TableScene::deal(const std::array<CardList, 3>& hands, const CardList& widow) {
  removeSprites();
  for (int seat = 0; seat < 3; ++seat) {
    int order = 0;
    for (Card card : hands[seat]) addSprite(card, seatZone(seat), order++);
  }
  int order = 0;
  for (Card card : widow) addSprite(card, Zone::widow, order++);
  widowFaceUp_ = false;
  // Lift, focus, press and chosen cards all refer to the previous deal and would otherwise carry
  // over to equal cards of the new one.
  lifted_.reset();
  focused_.reset();
  pressPosition_.reset();
  chosen_.clear();
  setStatus(std::nullopt);
  relayout();
}

CardSprite* TableScene::sprite(Card card) {
  for (CardSprite* sprite : cards_) {
    if (sprite->card() == card) return sprite;
  }
  return nullptr;
}

const CardSprite* TableScene::sprite(Card card) const { return const_cast<TableScene*>(this)->sprite(card); }

std::vector<CardSprite*> TableScene::sprites(Zone zone) const {
  std::vector<CardSprite*> found;
  for (CardSprite* sprite : cards_) {
    if (sprite->zone_ == zone) found.push_back(sprite);
  }
  std::stable_sort(found.begin(), found.end(), [](const CardSprite* a, const CardSprite* b) { return a->order_ < b->order_; });
  return found;
}

// Changes only where the card belongs, not where it is: the caller moves it or lays the table out
// afterwards. A card that is not on the table is ignored.
void TableScene::setZone(Card card, Zone zone, int order) {
  CardSprite* found = sprite(card);
  if (!found) return;
  found->zone_ = zone;
  found->order_ = order;
  // A card on its way out keeps the priority it had; the -1 of the gone zone would put it beneath
  // everything while it still flies.
  if (zone != Zone::gone) found->setPriority(zonePriority(zone, order));
  if (zone != Zone::human) {
    if (lifted_ == card) lifted_.reset();
    if (focused_ == card) focused_.reset();
    found->setDimmed(false);
  }
}

// Holds until the next setZone(), or until a layout of a zone that sets its cards' priorities.
// Layouts do not visit the flight zone, so a value set there stays.
void TableScene::setPriority(Card card, int priority) {
  if (CardSprite* found = sprite(card)) found->setPriority(priority);
}

void TableScene::setWidowFaceUp(bool faceUp) {
  widowFaceUp_ = faceUp;
  for (CardSprite* card : sprites(Zone::widow)) card->setFaceUp(faceUp);
}

std::vector<CardSprite*> TableScene::handInDisplayOrder() const {
  std::vector<CardSprite*> hand = sprites(Zone::human);
  // Sorts a copy. The order is written back to the cards by layoutHands(), which also sets the
  // drawing order.
  std::stable_sort(hand.begin(), hand.end(), [order = options_.handOrder](const CardSprite* a, const CardSprite* b) {
    return handOrderLess(a->card(), b->card(), order);
  });
  return hand;
}

Vec2 TableScene::restingPosition(const CardSprite& card) const {
  switch (card.zone_) {
    case Zone::human: {
      const std::vector<CardSprite*> hand = handInDisplayOrder();
      std::vector<int> groups;
      std::size_t index = 0;
      for (std::size_t i = 0; i < hand.size(); ++i) {
        // The spacing depends on the suit groups of the whole hand, so the x of one card can
        // change when any other card comes or goes.
        groups.push_back(hand[i]->card().suitGroup());
        if (hand[i] == &card) index = i;
      }
      return {handCardXs(grid_, groups)[index], grid_.handTop};
    }
    case Zone::seat1:
    case Zone::seat2: {
      const int seat = static_cast<int>(card.zone_);
      const std::vector<CardSprite*> fan = sprites(card.zone_);
      const auto at = std::find(fan.begin(), fan.end(), &card) - fan.begin();
      return opponentCardPosition(grid_, seat, static_cast<int>(fan.size()), static_cast<int>(at));
    }
    case Zone::widow:
    // Widow and put-back cards share a centre row of six slots, while the trick has a row of
    // three.
    case Zone::putBack: return table::centerSlot(grid_, 6, card.order_);
    case Zone::trick: return table::centerSlot(grid_, 3, card.order_);
    // Only x is forced; the height is left as it was when the card went away.
    case Zone::gone: return {goneX(grid_), card.position().y};
    case Zone::flight: return card.position();
  }
  return card.position();
}

double TableScene::restingScale(const CardSprite& card) const {
  return card.zone_ == Zone::seat1 || card.zone_ == Zone::seat2 ? kOpponentCardScale : 1.0;
}

Vec2 TableScene::centerSlot(int count, int index) const { return table::centerSlot(grid_, count, index); }

Vec2 TableScene::pileTarget(int seat) const { return table::pileTarget(layout_, grid_, seat); }

// The lift belongs to the place a card is drawn at, not to its resting position, so hit testing
// and the focus ring do not move with a lifted card.
Vec2 TableScene::placeOf(const CardSprite& card) const {
  const Vec2 at = restingPosition(card);
  const bool lifted = card.zone_ == Zone::human && lifted_ == card.card();
  return {at.x, lifted ? at.y - kLift * grid_.scale : at.y};
}

void TableScene::settleThrough(CardSprite& card, std::vector<Vec2> stops, double seconds) {
  // Set before moveTo(), which may replace a move that is still running. The replaced move's
  // callback then returns without clearing the flag that now belongs to this one. stops must not
  // be empty.
  card.settling_ = true;
  const Vec2 next = stops.front();
  stops.erase(stops.begin());
  card.moveTo(next, seconds, scene::Curve::easeOutCubic(),
              [this, &card, rest = std::move(stops), seconds](scene::EffectEnd end) mutable {
                // Replaced: whoever started the next move has set the flag for it.
                if (end == scene::EffectEnd::replaced) return;
                // Goes on to the next stop only after a real arrival; if the move ended in another
                // way, the remaining stops are dropped.
                if (end == scene::EffectEnd::finished && !rest.empty()) {
                  settleThrough(card, std::move(rest), seconds);
                } else {
                  card.settling_ = false;
                }
              });
}

void TableScene::placeCard(CardSprite& card, double seconds) {
  // A move that the table did not start belongs to a step awaiting it, and repositioning the card
  // would break it off. The card is placed by a later layout instead.
  if (card.hasEffects() && !card.settling_) return;
  const Vec2 place = placeOf(card);
  // The height without the lift, since hitTest() measures from it.
  card.setRestingY(restingPosition(card).y);
  card.setScale(restingScale(card));
  if (card.settling_) {
    // Retargeted on its way: never faster than a lift.
    settleThrough(card, {place}, std::max(seconds, kLiftSeconds));
  } else if (seconds > 0 && card.position() != place) {
    settleThrough(card, {place}, seconds);
  } else {
    card.setPosition(place);
  }
}

// Numbers each hand afresh from 0, so a card that left makes no gap: after the card at 2 goes, the
// one at 3 becomes 2. With zero seconds resting cards jump to their places, otherwise they slide.
void TableScene::layoutHands(double seconds) {
  const std::vector<CardSprite*> hand = handInDisplayOrder();
  for (std::size_t i = 0; i < hand.size(); ++i) {
    hand[i]->order_ = static_cast<int>(i);
    hand[i]->setPriority(zonePriority(Zone::human, static_cast<int>(i)));
    hand[i]->setFaceUp(true);
    placeCard(*hand[i], seconds);
  }
  for (Zone zone : {Zone::seat1, Zone::seat2}) {
    const std::vector<CardSprite*> fan = sprites(zone);
    for (std::size_t i = 0; i < fan.size(); ++i) {
      fan[i]->order_ = static_cast<int>(i);
      fan[i]->setPriority(zonePriority(zone, static_cast<int>(i)));
      fan[i]->setFaceUp(false);
      placeCard(*fan[i], seconds);
    }
  }
  applyDimming();
}

void TableScene::relayout() {
  const TableGrid previous = grid_;
  grid_ = tableGrid(layout_);
  // Compared with the grid of the previous layout, so moving the margins without a change of scale
  // only repositions the cards.
  if (std::abs(grid_.scale - previous.scale) >= kScaleChange) {
    for (CardSprite* card : cards_) card->relayout(grid_.scale);
  }
  layoutHands();
  for (CardSprite* card : sprites(Zone::widow)) {
    card->setPriority(zonePriority(Zone::widow, card->order_));
    card->setFaceUp(widowFaceUp_);
    placeCard(*card, 0);
  }
  for (CardSprite* card : sprites(Zone::putBack)) {
    card->setPriority(zonePriority(Zone::putBack, card->order_));
    card->setFaceUp(true);
    card->setShadowOpacity(cards::kShadowOpacity);
    placeCard(*card, 0);
  }
  for (CardSprite* card : sprites(Zone::trick)) {
    // The face is left alone, unlike in the widow, put-back and hand zones: whoever brought the
    // card to the trick has turned it.
    card->setPriority(zonePriority(Zone::trick, card->order_));
    placeCard(*card, 0);
  }
  for (CardSprite* card : sprites(Zone::gone)) placeCard(*card, 0);
  layoutParts();
  applyDimming();
}

Task<void> TableScene::moveCard(Card card, Vec2 target, double seconds, std::optional<Vec2> from) {
  CardSprite* moving = sprite(card);
  if (!moving) co_return;
  // From here the move belongs to the caller: with the flag off, placeCard() leaves the card alone
  // until it ends.
  moving->settling_ = false;
  if (from) moving->setPosition(*from);
  // Shared with the callback, so the promise still exists when the move ends even if the waiting
  // coroutine has been destroyed by then.
  auto arrived = std::make_shared<Promise<void>>();
  const Future<void> done = arrived->future();
  moving->moveTo(target, seconds, scene::Curve::easeOutCubic(), [arrived, moving, y = target.y](scene::EffectEnd end) {
    if (end == scene::EffectEnd::finished) moving->setRestingY(y);
    // Completed however the move ends, replaced or cancelled included; otherwise the step awaiting
    // it would hang.
    arrived->complete();
  });
  co_await done;
}

Task<void> TableScene::popCard(Card card, double seconds) {
  CardSprite* popping = sprite(card);
  if (!popping) co_return;
  popping->settling_ = false;
  // No shadow while the card grows from nothing. The callback puts it back whichever way the pop
  // ends.
  popping->setShadowOpacity(0);
  popping->setScale(0);
  auto popped = std::make_shared<Promise<void>>();
  const Future<void> done = popped->future();
  popping->scaleTo({1, 1}, seconds, scene::Curve::easeOutBack(), [popped, popping](scene::EffectEnd) {
    popping->setShadowOpacity(cards::kShadowOpacity);
    popped->complete();
  });
  co_await done;
}

// --- Seats ---

void TableScene::setSeatName(int seat, std::string name) {
  // at() throws for a seat that does not exist, before the unchecked index into the plates below.
  names_.at(seat) = name;
  parts_->plates[seat]->setName(name);
  parts_->board->setName(seat, std::move(name));
  layoutParts();
}

void TableScene::setMarks(const std::array<int, 3>& marks) {
  marks_ = marks;
  parts_->board->setMarks(marks);
}

void TableScene::setSeatPoints(const std::array<int, 3>& points) {
  for (int seat = 0; seat < 3; ++seat) parts_->plates[seat]->setPoints(points[seat]);
  layoutParts();
}

void TableScene::setRoundTally(int soloistPoints, int pairPoints, bool visible) {
  parts_->tally->setPoints(soloistPoints, pairPoints);
  parts_->tally->setVisible(visible);
  layoutParts();
}

void TableScene::setOwner(std::optional<int> seat) {
  owner_ = seat;
  // An empty seat equals none of the three numbers, so passing nullopt clears the mark on every
  // plate.
  for (int s = 0; s < 3; ++s) parts_->plates[s]->setOwner(seat == s);
  parts_->board->setSoloist(seat);
  layoutParts();
}

void TableScene::setTurn(std::optional<int> seat) {
  turn_ = seat;
  for (int s = 0; s < 3; ++s) parts_->plates[s]->setTurn(seat == s);
}

void TableScene::setBadge(int seat, std::string text, bool refused) {
  requireOpponent(seat);
  parts_->badges[seat - 1]->show(std::move(text), refused);
  layoutParts();
}

void TableScene::clearBadges() {
  for (SeatBadge* badge : parts_->badges) badge->clear();
}

void TableScene::setStatus(std::optional<std::string> text) {
  // A notice that is still up would otherwise end later and write the banner again. The new text
  // becomes the lasting line, and no text counts as an empty one.
  flashTimer_.cancel();
  line_ = text.value_or("");
  parts_->banner->setText(line_);
  layoutParts();
}

void TableScene::flashStatus(std::string text) {
  // Empties the lasting line first, so that nothing comes back when the flash is over.
  setStatus(std::nullopt);
  showOverLine(std::move(text), kFlashTime);
}

// Leaves line_ untouched and reads it only when the time is up.
void TableScene::showOverLine(std::string text, Duration time) {
  parts_->banner->setText(std::move(text));
  layoutParts();
  flashTimer_ = loop_.startTimer(time, [this] {
    parts_->banner->setText(line_);
    layoutParts();
  });
}

// What the banner shows at this moment, which during a notice is not the lasting line.
const std::string& TableScene::status() const { return parts_->banner->text(); }

void TableScene::layoutParts() {
  // Plates, then what hangs off them.
  for (int seat = 0; seat < 3; ++seat) {
    SeatPlate& plate = *parts_->plates[seat];
    const PlatePlacement placement =
        platePlacement(layout_, grid_, seat, plate.naturalWidth(), plate.size().y);
    // Placed twice: the natural width gives the limit, and a long name cut to that limit needs the
    // position of its narrower plate.
    plate.setMaxWidth(placement.maxWidth);
    // The cut name may change the plate's width: place it again with its final width.
    const PlatePlacement final = platePlacement(layout_, grid_, seat, plate.size().x, plate.size().y);
    plate.setPosition(final.topLeft);
  }
  parts_->tally->setPosition(tallyBottomRight(grid_));
  for (int seat : {1, 2}) {
    SeatBadge& badge = *parts_->badges[seat - 1];
    const SeatPlate& plate = *parts_->plates[seat];
    badge.setPosition(badgeCenter(layout_, grid_, seat, badge.size(), plate.position().y + plate.size().y));
  }
  parts_->banner->setPosition(bannerCenter(layout_, grid_, parts_->banner->size().y));
  parts_->board->setPosition({layout_.width / 2, layout_.top + 12});
}

// --- The human's choices ---

void TableScene::applyDimming() {
  const CardSet playable = this->playable();
  // With nothing playable no card is dimmed; otherwise the whole hand would go dark whenever it is
  // not the human's turn.
  const bool dim = options_.highlightPlayable && !playable.empty();
  for (CardSprite* card : cards_) {
    if (card->zone_ != Zone::human) continue;
    card->setDimmed(dim && !playable.contains(card->card()));
  }
  showFocus();
}

void TableScene::showFocus() {
  scene::RectComponent& ring = *parts_->focusRing;
  const CardSprite* card = focused_ ? sprite(*focused_) : nullptr;
  if (!card || card->zone_ != Zone::human || !playable().contains(card->card())) {
    ring.setVisible(false);
    return;
  }
  const double s = grid_.scale;
  ring.setVisible(true);
  ring.setPriority(150);  // over the whole hand, under the centre row
  ring.setCornerRadius(7.5 * s + 3);
  // At the card's resting place, so that it marks the slot while the card lifts or slides.
  ring.setPosition(restingPosition(*card) - Vec2{3, 3});
  // Three units of margin on each side, matching the shift of the position above.
  ring.setSize(card->size() + Vec2{6, 6});
}

void TableScene::followTurn(HumanTurn* turn) {
  // The old turn is unhooked before the new one is taken, so only the followed turn can call this
  // table.
  if (humanTurn_) humanTurn_->onChanged = nullptr;
  humanTurn_ = turn;
  if (humanTurn_) humanTurn_->onChanged = [this] { playableChanged(); };
  playableChanged();
}

CardSet TableScene::playable() const {
  // The put-back choice takes precedence: while it runs, the turn's own playable cards do not
  // count.
  if (isChoosingPutBack()) return putBackChoices_;
  return humanTurn_ ? humanTurn_->playable() : CardSet{};
}

void TableScene::playableChanged() {
  if (focused_ && !playable().contains(*focused_)) focused_.reset();
  applyDimming();
}

void TableScene::beginPutBack(CardSet cards, int count) {
  putBackCount_ = count;
  putBackChoices_ = cards;
  chosen_.clear();
  playableChanged();
}

// Forgets the choice but does not move cards: those already in the put-back zone stay there until
// someone gives them another zone.
void TableScene::endPutBack() {
  putBackCount_ = 0;
  putBackChoices_ = {};
  chosen_.clear();
  playableChanged();
}

std::optional<Card> TableScene::liftedCard() const { return lifted_; }

std::optional<Card> TableScene::hitTest(Vec2 position) const {
  if (position.y > layout_.height) return std::nullopt;
  const double s = grid_.scale;
  const CardSprite* best = nullptr;
  for (const CardSprite* card : cards_) {
    if (card->zone_ != Zone::human) continue;
    const double left = card->position().x;
    // The area starts one lift above the resting place and has no lower edge but the table's, so a
    // lifted card is still hit and the strip beneath the hand counts too. Where cards overlap, the
    // higher order wins.
    if (position.y >= card->restingY() - kLift * s && position.x >= left && position.x <= left + kCardWidth * s) {
      if (!best || card->order_ > best->order_) best = card;
    }
  }
  if (!best) return std::nullopt;
  return best->card();
}

void TableScene::dropLifted() {
  if (!lifted_) return;
  CardSprite* card = sprite(*lifted_);
  // Cleared before placeOf() is asked, which would otherwise still answer with the raised place.
  lifted_.reset();
  if (card && card->zone_ == Zone::human && (!card->hasEffects() || card->settling_)) {
    settleThrough(*card, {placeOf(*card)}, kLiftSeconds);
  }
  showFocus();
}

void TableScene::liftCard(std::optional<Card> card) {
  if (card == lifted_) return;
  // The previous card goes down whatever follows, so passing nullopt or an unplayable card just
  // lowers it. At most one card is lifted.
  dropLifted();
  if (!card || !playable().contains(*card)) return;
  CardSprite* found = sprite(*card);
  if (!found || found->zone_ != Zone::human) return;
  lifted_ = card;
  settleThrough(*found, {placeOf(*found)}, kLiftSeconds);
  showFocus();
}

void TableScene::refuse(Card card) {
  // Presses on a table that follows no session (between matches), or under an open panel, say nothing.
  if (!humanTurn_ || panelOpen_) return;
  std::optional<i18n::Text> reason;
  if (!playPending()) {
    reason = i18n::Text::playRefusedNotYourTurn;
  } else {
    CardList hand;
    for (const CardSprite* held : sprites(Zone::human)) hand.push_back(held->card());
    if (const std::optional<PlayRefusal> refusal = playRefusal(card, hand, trick_, rules_)) {
      reason = refusalText(*refusal, *trick_.ledSuit());
    }
  }
  CardSprite& refused = *sprite(card);
  // The nudge is skipped for a card in a move that a step awaits; the reason is still told.
  if (!refused.hasEffects() || refused.settling_) {
    const Vec2 place = placeOf(refused);
    std::vector<Vec2> stops;
    // At scale 1 the card goes to 6, -5, 3 and back to 0 beside its place, 0.05 s each, so 0.2 s
    // in all. The last offset must stay 0 to bring it home.
    for (double offset : kNudgeOffsets) stops.push_back(place + Vec2{offset * grid_.scale, 0});
    settleThrough(refused, std::move(stops), kNudgeStepSeconds);
  }
  if (!reason) return;
  std::string text(i18n::text(options_.language, *reason));
  log::debug("play refused: " + cardName(card) + ": " + text);
  showOverLine(std::move(text), kNoticeTime);
}

void TableScene::pressDown(Vec2 position) {
  const std::optional<Card> hit = hitTest(position);
  if (!hit) return;
  if (!isChoosingPutBack() && !playable().contains(*hit)) refuse(*hit);
  // While a play is awaited a drag from here may still reach a playable card.
  if (!playPending() && !isChoosingPutBack()) return;
  pressPosition_ = position;
  liftCard(hit);
}

void TableScene::dragBy(Vec2 delta) {
  // Dragging moves the lift only during a play; in a put-back choice the card pressed first stays
  // the chosen one.
  if (!pressPosition_ || !playPending()) return;
  pressPosition_ = *pressPosition_ + delta;
  // A point off the hand hits nothing, which lowers the card, so letting go there plays nothing.
  liftCard(hitTest(*pressPosition_));
}

void TableScene::release(std::optional<Vec2> position) {
  const std::optional<Vec2> at = position ? position : pressPosition_;
  pressPosition_.reset();
  // The release has to be over the hand, and then it is the lifted card that counts, not the one
  // hit. When the play or choice is accepted the card is on its way already, so it is not lowered.
  if (lifted_ && at && hitTest(*at)) {
    if (isChoosingPutBack() ? chooseLifted() : playLifted()) return;
  }
  dropLifted();
}

void TableScene::cancelPress() {
  pressPosition_.reset();
  dropLifted();
}

bool TableScene::playLifted() {
  if (!humanTurn_ || !lifted_ || !humanTurn_->mayPlay(*lifted_)) return false;
  // A copy, because setZone() clears lifted_ as soon as the card leaves the hand, which can happen
  // during the play() below.
  const Card card = *lifted_;
  focused_.reset();
  // Last: the turn answers at once, and the match moves the card before play() returns.
  return humanTurn_->play(card);
}

bool TableScene::chooseLifted() {
  if (!isChoosingPutBack() || !lifted_) return false;
  const Card card = *lifted_;
  const bool chosenAlready = std::find(chosen_.begin(), chosen_.end(), card) != chosen_.end();
  // No more than putBackCount_ cards are taken; a false answer makes release() lower the card
  // again.
  if (chosenAlready || static_cast<int>(chosen_.size()) >= putBackCount_) return false;
  // The number of cards chosen so far is the slot: the first goes to slot 0, the second to slot 1.
  const int order = static_cast<int>(chosen_.size());
  chosen_.push_back(card);
  setZone(card, Zone::putBack, order);
  putBackChoices_.remove(card);
  // The moves run on their own; nothing waits for them.
  const double seconds = kPutBackMove * options_.speedFactor;
  // The chosen card is already out of the hand zone, so the remaining cards close up while it
  // flies, both in the same time.
  layoutHands(seconds);
  CardSprite* moving = sprite(card);
  // Ends the table's claim on the card, whose lift may still be running; a layout during this
  // flight then leaves it alone.
  moving->settling_ = false;
  const Vec2 slot = table::centerSlot(grid_, 6, order);
  moving->moveTo(slot, seconds, scene::Curve::easeOutCubic(),
                 [moving, y = slot.y](scene::EffectEnd end) {
                   if (end == scene::EffectEnd::finished) moving->setRestingY(y);
                 });
  // Called last, when zone, choices and moves are all set, so the listener sees the finished
  // choice.
  if (onPutBackChanged) onPutBackChanged();
  return true;
}

bool TableScene::handleKey(TableKey key) {
  const CardSet playable = this->playable();
  std::vector<Card> choices;
  for (CardSprite* card : handInDisplayOrder()) {
    if (playable.contains(card->card())) choices.push_back(card->card());
  }
  // False tells the caller that the key was not used.
  if (choices.empty()) return false;
  if (key == TableKey::activate) {
    if (!focused_ || !playable.contains(*focused_)) return false;
    // playLifted() and chooseLifted() act on the lifted card, so the focused one is lifted first
    // in case a pointer had lifted another or none.
    liftCard(focused_);
    return isChoosingPutBack() ? chooseLifted() : playLifted();
  }
  const auto at = focused_ ? std::find(choices.begin(), choices.end(), *focused_) : choices.end();
  const int count = static_cast<int>(choices.size());
  int index;
  if (at == choices.end()) {
    // Without a focus, next starts at the first playable card and the other direction at the last.
    index = key == TableKey::next ? 0 : count - 1;
  } else {
    const int step = key == TableKey::next ? 1 : -1;
    // Adding count keeps the value from going negative: with three choices, one step back from
    // index 0 is (0 - 1 + 3) % 3 = 2, so the focus goes round.
    index = static_cast<int>(((at - choices.begin()) + step + count) % count);
  }
  focused_ = choices[index];
  liftCard(focused_);
  showFocus();
  return true;
}

// --- Parts ---

const SeatPlate& TableScene::plate(int seat) const { return *parts_->plates.at(seat); }
const SeatBadge& TableScene::badge(int seat) const {
  requireOpponent(seat);
  return *parts_->badges[seat - 1];
}
const StatusBanner& TableScene::banner() const { return *parts_->banner; }
const RoundTally& TableScene::tally() const { return *parts_->tally; }
const ScoreBoard& TableScene::scoreBoard() const { return *parts_->board; }
const FeltBackground& TableScene::felt() const { return *parts_->felt; }

}  // namespace tamrik::table
