// The questions shown over the table and what their panels say.
//
// A TablePrompt is one question to the human with a one-shot answer: the table's prompts create it,
// show it on the table, await `result()` and clear it. The kinds:
//   WidowPrompt       the widow cards        answer: take (true) or refuse (false)   below the table cards
//   DiscardPrompt     N cards to put back    answer: the N chosen cards              below the table cards
//   ClearTrickPrompt  nothing                answer: none                            above the hand
//   RoundResultPrompt the round record       answer: none                            centred
// Answering twice fails with StateError "prompt answered twice" and keeps the first answer. A question
// that is no longer wanted (undo, leaving the table) is not answered at all: its waiter stops waiting
// through the match's stop (TablePrompts).
//
// The rest of this header is pure: the texts and buttons of each panel, the figures of the round-over
// and game-over summaries, what the overlay shows, and where a panel stands on the table. The drawn
// panels are in prompts_view.h. No GTK here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/match_prompts.h"
#include "base/promise.h"
#include "core/card_types.h"
#include "core/match_events.h"
#include "i18n/catalog.h"

namespace tamrik::table {

enum class PromptKind : std::uint8_t { widow, discard, clearTrick, roundResult };

// The answer of the game-over summary.
enum class MatchOverChoice : std::uint8_t { playAgain, menu };

// Where a prompt panel stands; panels are centred horizontally.
enum class PromptAnchor : std::uint8_t { belowTableCards, aboveHand, centred };

PromptAnchor anchorOf(PromptKind kind);

class TablePrompt {
 public:
  TablePrompt(const TablePrompt&) = delete;
  TablePrompt& operator=(const TablePrompt&) = delete;
  virtual ~TablePrompt() = default;

  PromptKind kind() const { return kind_; }
  PromptAnchor anchor() const { return anchorOf(kind_); }
  bool isAnswered() const { return answered_; }

 protected:
  explicit TablePrompt(PromptKind kind) : kind_(kind) {}
  // Marks the prompt answered; throws StateError "prompt answered twice" when it already is.
  void claimAnswer();

 private:
  PromptKind kind_;
  bool answered_ = false;
};

// A prompt whose waiter receives a T (or nothing, for void).
template <typename T>
class TypedPrompt : public TablePrompt {
 public:
  Future<T> result() const { return promise_.future(); }

 protected:
  using TablePrompt::TablePrompt;
  template <typename... Value>
  void complete(Value&&... value) {
    claimAnswer();
    promise_.complete(std::forward<Value>(value)...);
  }

 private:
  Promise<T> promise_;
};

class WidowPrompt final : public TypedPrompt<bool> {
 public:
  explicit WidowPrompt(CardList widow) : TypedPrompt(PromptKind::widow), widow_(widow) {}
  const CardList& widow() const { return widow_; }
  void answer(bool take) { complete(take); }

 private:
  CardList widow_;
};

// Asks for `count` cards of the human's hand; the cards are chosen on the table (TableScene's put-back
// choice), and OK answers with a copy of the chosen list.
class DiscardPrompt final : public TypedPrompt<CardList> {
 public:
  explicit DiscardPrompt(int count) : TypedPrompt(PromptKind::discard), count_(count) {}
  int count() const { return count_; }
  // Answers with `cards`. A list of another size is a programming error: ArgumentError "expected " + N
  // for the argument "cards", and the prompt stays open.
  void answer(const CardList& cards);

 private:
  int count_;
};

class ClearTrickPrompt final : public TypedPrompt<void> {
 public:
  ClearTrickPrompt() : TypedPrompt(PromptKind::clearTrick) {}
  void answer() { complete(); }
};

class RoundResultPrompt final : public TypedPrompt<void> {
 public:
  explicit RoundResultPrompt(RoundRecord record) : TypedPrompt(PromptKind::roundResult), record_(record) {}
  const RoundRecord& record() const { return record_; }
  void answer() { complete(); }

 private:
  RoundRecord record_;
};

// ---------------------------------------------------------------------------------------------------
// Where a panel stands

// The vertical placement of a panel: which of its edges sits at `y`.
struct PanelPlacement {
  enum class Edge : std::uint8_t { top, bottom, centre };
  Edge edge = Edge::top;
  double y = 0;
  friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};

// belowTableCards: top edge at trick row bottom + 28 when that is at most hand top − 50, otherwise at
// max(trick row bottom, (hand top + trick row bottom − 38) / 2), the trick row's bottom being the
// centre row's top + 135 × the table scale; in either case raised as far as it takes for the panel's
// bottom (`panelHeight` below its top) to stay kHandClearance above the hand, which the player must
// still see and choose from. aboveHand: bottom edge at hand top − 12. centred: centre at half the
// height. Without a geometry (the table has not loaded) the anchored edge is at half the scene's height.
// The two rows of the laid-out table the anchors use (TableGrid: centerRowBottom() and handTop).
struct TableRows {
  double trickRowBottom = 0;
  double handTop = 0;
};
inline constexpr double kHandClearance = 8;
PanelPlacement placePanel(PromptAnchor anchor, const std::optional<TableRows>& table, double sceneHeight,
                          double panelHeight);

// ---------------------------------------------------------------------------------------------------
// What the overlay shows

enum class OverlayContent : std::uint8_t { nothing, gameOver, prompt };

// The game-over summary when the match is over (it replaces every prompt); otherwise the current
// prompt, if any. Nothing at all while the first-deal lesson is shown.
OverlayContent overlayContent(bool lessonShown, bool matchOver, bool hasPrompt);

// ---------------------------------------------------------------------------------------------------
// Panel texts and figures

// The widow prompt's text: `widowPointsRegardless` with the widow's card points.
std::string widowPromptText(i18n::Language language, const CardList& widow);

// The put-back prompt with `chosen` of `count` cards chosen: `discardPrompt`(count − chosen) and no
// button while cards are missing; `discardReady` and the OK button once all are chosen.
struct DiscardPanelText {
  std::string text;
  bool showsOk = false;
  friend bool operator==(const DiscardPanelText&, const DiscardPanelText&) = default;
};
DiscardPanelText discardPanelText(i18n::Language language, int count, int chosen);

// How a change of marks is coloured: gained (#EF8A6A), lost (#A8C878), unchanged (#A9AE92).
enum class MarksTone : std::uint8_t { gained, lost, unchanged };

// A change of marks as the summary writes it: `marksDelta` for a gain, `marksLost` for a loss (a sweep
// wipes a side's marks), "—" for none.
struct MarksChange {
  std::string text;
  MarksTone tone = MarksTone::unchanged;
  friend bool operator==(const MarksChange&, const MarksChange&) = default;
};
MarksChange marksChange(i18n::Language language, int delta);

// One row of the round-over summary.
struct RoundSummaryRow {
  std::string name;
  int points = 0;
  MarksChange change;
  bool soloist = false;  // the row starts with the gold dot
  friend bool operator==(const RoundSummaryRow&, const RoundSummaryRow&) = default;
};

// The soloist's row (name, soloist points, the soloist's change), then the pair's row (the two other
// seats' names in seat order joined by " + ", the pair's points, the change of the first of them).
std::array<RoundSummaryRow, 2> roundSummaryRows(i18n::Language language, const RoundRecord& record,
                                                const SeatNames& names);

struct GameOverSummary {
  struct Row {
    std::string name;
    int marks = 0;
    bool goat = false;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::string title;      // "You are the goat" when seat 0 is the goat, else "Game over"
  bool titleIsLoss = false;  // the title in #E2664A instead of #E0A868
  std::optional<std::string> goatLine;  // "<name> is the goat" when another seat is the goat
  std::array<Row, 3> rows;              // seat order
  friend bool operator==(const GameOverSummary&, const GameOverSummary&) = default;
};
GameOverSummary gameOverSummary(i18n::Language language, const MatchResult& result, const SeatNames& names);

}  // namespace tamrik::table
