/*
 * Works out what the prompt panels say, where they stand and which one the overlay shows, and
 * guards the one-shot answers. Apart from the answer methods, which change a prompt's state and
 * resume its waiter through complete(), the functions compute their result from their arguments
 * alone. Positions are measured downwards from the top of the scene.
 */
#include "ui/table/prompts.h"

#include <algorithm>

#include "base/errors.h"

namespace tamrik::table {

using i18n::Language;
using i18n::Message;
using i18n::Text;

PromptAnchor anchorOf(PromptKind kind) {
  switch (kind) {
    case PromptKind::widow:
    case PromptKind::discard:
      return PromptAnchor::belowTableCards;
    case PromptKind::clearTrick:
      return PromptAnchor::aboveHand;
    // Leaves the switch for the centred result below, which also serves as the return the compiler
    // needs after it.
    case PromptKind::roundResult:
      break;
  }
  return PromptAnchor::centred;
}

void TablePrompt::claimAnswer() {
  if (answered_) throw StateError("prompt answered twice");
  answered_ = true;
}

void DiscardPrompt::answer(const CardList& cards) {
  // Tested before the size, so a second answer reports StateError even when its list is also the
  // wrong length. complete() claims the answer only after both checks, which is why a wrong size
  // leaves the prompt open.
  if (isAnswered()) throw StateError("prompt answered twice");
  if (static_cast<int>(cards.size()) != count_) {
    throw ArgumentError("cards", "expected " + std::to_string(count_));
  }
  complete(cards);
}

PanelPlacement placePanel(PromptAnchor anchor, const std::optional<TableRows>& table, double sceneHeight,
                          double panelHeight) {
  const double middle = sceneHeight / 2;
  switch (anchor) {
    case PromptAnchor::belowTableCards: {
      if (!table) return {PanelPlacement::Edge::top, middle};
      const double trickBottom = table->trickRowBottom;
      const double below = trickBottom + 28;
      // With the trick row's bottom at 300 and the hand at 400, 328 is within 350 and is used.
      // With the hand at 360, 328 exceeds 310, so the top becomes max(300, 311) = 311; a panel 60
      // high is then raised to 360 - 8 - 60 = 292.
      const double top = below <= table->handTop - 50 ? below
                                                       : std::max(trickBottom, (table->handTop + trickBottom - 38) / 2);
      // On a low table the panel rather covers the centre row's foot than the hand.
      return {PanelPlacement::Edge::top, std::min(top, table->handTop - kHandClearance - panelHeight)};
    }
    case PromptAnchor::aboveHand:
      return {PanelPlacement::Edge::bottom, table ? table->handTop - 12 : middle};
    case PromptAnchor::centred:
      break;
  }
  return {PanelPlacement::Edge::centre, middle};
}

OverlayContent overlayContent(bool lessonShown, bool matchOver, bool hasPrompt) {
  // The order of these tests is the precedence: lesson, then game over, then prompt.
  if (lessonShown) return OverlayContent::nothing;
  if (matchOver) return OverlayContent::gameOver;
  return hasPrompt ? OverlayContent::prompt : OverlayContent::nothing;
}

std::string widowPromptText(Language language, const CardList& widow) {
  return i18n::format(language, Message::widowPointsRegardless, {std::int64_t{points(widow)}});
}

DiscardPanelText discardPanelText(Language language, int count, int chosen) {
  if (chosen < count) return {i18n::format(language, Message::discardPrompt, {std::int64_t{count - chosen}}), false};
  return {std::string(i18n::text(language, Text::discardReady)), true};
}

MarksChange marksChange(Language language, int delta) {
  if (delta > 0) return {i18n::format(language, Message::marksDelta, {std::int64_t{delta}}), MarksTone::gained};
  // The sign is dropped because the message itself says it is a loss: -3 is passed as 3.
  if (delta < 0) return {i18n::format(language, Message::marksLost, {std::int64_t{-delta}}), MarksTone::lost};
  return {"—", MarksTone::unchanged};
}

std::array<RoundSummaryRow, 2> roundSummaryRows(Language language, const RoundRecord& record,
                                                const SeatNames& names) {
  // Used as an index into the names and marks, so it must be 0, 1 or 2.
  const int soloist = record.soloistSeat;
  const auto change = [&](int seat) { return marksChange(language, record.marksAfter[seat] - record.marksBefore[seat]); };
  // The pair in seat order.
  const int first = soloist == 0 ? 1 : 0;
  // Soloist 0 leaves seats 1 and 2, soloist 1 leaves 0 and 2, soloist 2 leaves 0 and 1.
  const int second = soloist == 2 ? 1 : 2;
  return {{
      {names[soloist], record.soloistPoints, change(soloist), true},
      {names[first] + " + " + names[second], record.pairPoints, change(first), false},
  }};
}

GameOverSummary gameOverSummary(Language language, const MatchResult& result, const SeatNames& names) {
  GameOverSummary summary;
  // The goat's seat, or -1 for none; a goat outside the three seats (never sent by a sound peer)
  // counts as none.
  const int goat = result.goat && *result.goat >= 0 && *result.goat < 3 ? *result.goat : -1;
  const bool youAreTheGoat = goat == 0;
  summary.title = std::string(i18n::text(language, youAreTheGoat ? Text::gameOverYouAreTheGoat : Text::gameOverTitle));
  summary.titleIsLoss = youAreTheGoat;
  // Zero is excluded too: the title already tells the human at seat 0.
  if (goat > 0) {
    summary.goatLine = i18n::format(language, Message::gameOverGoatIs, {std::string_view(names[goat])});
  }
  for (int seat = 0; seat < 3; ++seat) {
    // With no goat, -1 equals no seat and no row is marked.
    summary.rows[seat] = {names[seat], result.marks[seat], goat == seat};
  }
  return summary;
}

}  // namespace tamrik::table
