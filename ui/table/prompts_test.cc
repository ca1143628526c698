/*
 * Checks the rules behind the table's panels without creating a widget: how a prompt takes its
 * answer, where its panel stands, which panel wins and how the texts read. The prompt tests start
 * a coroutine that waits on the prompt's future, then answer and look at what it recorded. No
 * event loop runs, so an answer has to reach its waiter before answer() returns. The other tests
 * pass plain values to functions and compare the results, often from tables of cases, with Russian
 * checked beside English where word forms differ.
 */
#include "ui/table/prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/errors.h"
#include "base/task.h"

namespace tamrik::table {
namespace {

using i18n::Language;

// The point sums further down rest on these cards: ace 11, ten 10, king 4 and six 0. Ace, ten and
// six make 21; six, king and ten make 14.
constexpr Card kAceOfHearts{Suit::hearts, Rank::ace};
constexpr Card kTenOfHearts{Suit::hearts, Rank::ten};
constexpr Card kSixOfSpades{Suit::spades, Rank::six};
constexpr Card kKingOfDiamonds{Suit::diamonds, Rank::king};

// Awaits a prompt's result and records what came back.
template <typename T>
struct Outcome {
  // Empty until the wait completes, so a comparison with false tells a recorded refusal from an
  // answer that never arrived.
  std::optional<T> value;
};
// Writes through a raw pointer when the future completes, so the outcome must outlive the wait;
// the tests declare it before the task, which destroys it after. If the future fails, co_await
// throws and the value stays empty.
template <typename T>
Task<void> record(Future<T> result, Outcome<T>* outcome) {
  outcome->value = co_await result;
}

TEST(TablePromptTest, FirstAnswerStandsAndSecondIsRefused) {
  WidowPrompt prompt({kAceOfHearts, kTenOfHearts, kSixOfSpades});
  Outcome<bool> outcome;
  Task<void> waiting = record(prompt.result(), &outcome);
  prompt.answer(false);
  // Checked before the second answer is tried, so the same check at the end shows that the refused
  // answer did not overwrite the first.
  ASSERT_EQ(outcome.value, false);
  try {
    prompt.answer(true);
    FAIL() << "a second answer was accepted";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "prompt answered twice");
  }
  EXPECT_EQ(outcome.value, false);
  EXPECT_TRUE(prompt.isAnswered());
}

TEST(TablePromptTest, PutBackAnswerMustHoldExactlyTheAskedNumberOfCards) {
  DiscardPrompt prompt(3);
  Outcome<CardList> outcome;
  Task<void> waiting = record(prompt.result(), &outcome);
  // Too few, none and too many: 2, 0 and 4 cards where 3 are asked for.
  for (const CardList& wrong : {CardList{kAceOfHearts, kTenOfHearts}, CardList{},
                                CardList{kAceOfHearts, kTenOfHearts, kSixOfSpades, kKingOfDiamonds}}) {
    try {
      prompt.answer(wrong);
      FAIL() << "accepted " << wrong.size() << " cards";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.argument(), "cards");
      EXPECT_STREQ(error.what(), "expected 3");
    }
    // A rejected answer must not use the prompt up, or the valid one after the loop would be
    // refused as a second answer.
    EXPECT_FALSE(prompt.isAnswered());
  }
  CardList chosen{kTenOfHearts, kSixOfSpades, kKingOfDiamonds};
  prompt.answer(chosen);
  chosen.clear();  // the answer is a copy
  EXPECT_EQ(outcome.value, (CardList{kTenOfHearts, kSixOfSpades, kKingOfDiamonds}));
}

TEST(PromptAnchorTest, EachKindHasItsAnchor) {
  EXPECT_EQ(WidowPrompt({}).anchor(), PromptAnchor::belowTableCards);
  EXPECT_EQ(DiscardPrompt(3).anchor(), PromptAnchor::belowTableCards);
  EXPECT_EQ(ClearTrickPrompt().anchor(), PromptAnchor::aboveHand);
  EXPECT_EQ(RoundResultPrompt(RoundRecord{}).anchor(), PromptAnchor::centred);
}

TEST(PromptAnchorTest, PanelsStandBelowTheTableCardsOrAboveTheHand) {
  using Edge = PanelPlacement::Edge;
  // The rows are wrapped in an optional so that the same column can hold nullopt for a table
  // without a layout yet.
  const auto grid = [](double trickRowBottom, double handTop) {
    return std::optional<TableRows>(TableRows{trickRowBottom, handTop});
  };
  struct Case {
    PromptAnchor anchor;
    std::optional<TableRows> table;
    double panelHeight;
    // The edge says which part of the panel the y fixes: its top, its bottom or its centre.
    PanelPlacement expected;
  };
  // The midpoint case is (335 + 400) / 2 − 19 = 348.5. With the hand at 350 the midpoint gives
  // 323.5, so the trick row's bottom, 335, holds instead. The raised panels come from hand top − 8
  // − height: 350 − 8 − 40 = 302 and 413 − 8 − 150 = 255. Above the hand, the panel's bottom keeps
  // a gap of 12: 500 − 12 = 488. Where y is 300, it is half of the height 600 passed below.
  const Case cases[] = {
      // 335 + 28 = 363 fits above 500 − 50.
      {PromptAnchor::belowTableCards, grid(335, 500), 40, {Edge::top, 363}},
      // Exactly at hand top − 50 still fits.
      {PromptAnchor::belowTableCards, grid(335, 413), 40, {Edge::top, 363}},
      // Too close: halfway between, less 19.
      {PromptAnchor::belowTableCards, grid(335, 400), 40, {Edge::top, 348.5}},
      // Closer still: not above the trick row's bottom while the panel clears the hand...
      {PromptAnchor::belowTableCards, grid(335, 350), 0, {Edge::top, 335}},
      // ...but raised over the centre row's foot so that its bottom stays 8 above the hand.
      {PromptAnchor::belowTableCards, grid(335, 350), 40, {Edge::top, 302}},
      {PromptAnchor::belowTableCards, grid(335, 413), 150, {Edge::top, 255}},
      {PromptAnchor::aboveHand, grid(335, 500), 40, {Edge::bottom, 488}},
      {PromptAnchor::centred, grid(335, 500), 40, {Edge::centre, 300}},
      // Before the table has loaded.
      {PromptAnchor::belowTableCards, std::nullopt, 40, {Edge::top, 300}},
      {PromptAnchor::aboveHand, std::nullopt, 40, {Edge::bottom, 300}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placePanel(c.anchor, c.table, 600, c.panelHeight), c.expected)
        << "anchor " << static_cast<int>(c.anchor) << " expected y " << c.expected.y;
  }
}

// A lesson gives "nothing" even with a summary or question open, because this value covers just
// the panels beneath it; TablePrompts tracks the lesson itself in a separate flag.
TEST(PromptOverlayTest, GameOverReplacesPromptsAndTheLessonHidesEverything) {
  struct Case {
    bool lesson, matchOver, prompt;
    OverlayContent expected;
  };
  const Case cases[] = {
      {false, false, false, OverlayContent::nothing}, {false, false, true, OverlayContent::prompt},
      {false, true, true, OverlayContent::gameOver},  {false, true, false, OverlayContent::gameOver},
      {true, false, true, OverlayContent::nothing},   {true, true, false, OverlayContent::nothing},
  };
  for (const Case& c : cases) {
    // A failure prints the flags as digits: 011 means no lesson, a finished match and an open
    // prompt.
    EXPECT_EQ(overlayContent(c.lesson, c.matchOver, c.prompt), c.expected)
        << c.lesson << c.matchOver << c.prompt;
  }
}

TEST(PromptTextTest, WidowPromptCountsTheWidowsPoints) {
  const CardList widow{kAceOfHearts, kTenOfHearts, kSixOfSpades};
  EXPECT_EQ(widowPromptText(Language::english, widow),
            "These three are worth 21 points, and they count to you whether you take them or not.");
  EXPECT_EQ(widowPromptText(Language::russian, widow),
            "В этих трёх картах 21 очко, и они запишутся вам, возьмёте вы их или нет.");
  EXPECT_EQ(widowPromptText(Language::english, {kSixOfSpades, kKingOfDiamonds, kTenOfHearts}),
            "These three are worth 14 points, and they count to you whether you take them or not.");
}

TEST(PromptTextTest, PutBackPanelCountsDownToTheReadyText) {
  const DiscardPanelText expected[] = {
      {"Put 3 more cards back", false},
      {"Put 2 more cards back", false},
      {"Put one more card back", false},
      {"Their points still count to you.", true},
  };
  // The number chosen is also the index into the expected texts, so the array needs one entry more
  // than the cards asked for.
  for (int chosen = 0; chosen <= 3; ++chosen) {
    EXPECT_EQ(discardPanelText(Language::english, 3, chosen), expected[chosen]) << chosen;
  }
  // The noun follows the cards still missing, not those chosen: 3 − 1 = 2 takes "карты".
  EXPECT_EQ(discardPanelText(Language::russian, 3, 1).text, "Отложите ещё 2 карты");
  EXPECT_EQ(discardPanelText(Language::russian, 3, 3), (DiscardPanelText{"Их очки всё равно запишутся вам.", true}));
}

TEST(RoundSummaryTest, ChangesOfMarksAreWordedAndToned) {
  // Plain texts in the table: GCC 12 wrongly warns of an uninitialized string in a nested aggregate.
  struct Case {
    int delta;
    const char* english;
    MarksTone tone;
    const char* russian;
  };
  // The deltas cover the three Russian plural forms: 1, then 2 and 4, then 6. Zero is a lone dash,
  // and a loss uses the true minus sign, so a plain hyphen would fail the comparison.
  const Case cases[] = {
      {4, "+4 marks", MarksTone::gained, "+4 штрафных очка"},
      {1, "+1 mark", MarksTone::gained, "+1 штрафное очко"},
      {2, "+2 marks", MarksTone::gained, "+2 штрафных очка"},
      {0, "—", MarksTone::unchanged, "—"},
      {-6, "−6 marks", MarksTone::lost, "−6 штрафных очков"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marksChange(Language::english, c.delta), (MarksChange{c.english, c.tone})) << c.delta;
    EXPECT_EQ(marksChange(Language::russian, c.delta).text, c.russian) << c.delta;
  }
}

TEST(RoundSummaryTest, SoloistRowThenThePairInSeatOrderWithTheFirstPartnersChange) {
  const SeatNames names{"You", "Athos", "Porthos"};
  struct Case {
    // Reads as soloist seat, a flag, the soloist's and the pair's points, then the marks of the
    // three seats before and after the round.
    RoundRecord record;
    RoundSummaryRow soloist;
    RoundSummaryRow pair;
  };
  // A row's change is after minus before: 6 − 2 = 4 for seat 0 in the first case. In the last case
  // the partners differ, 0 − 4 = −4 for seat 0 and 0 − 6 = −6 for seat 1, which shows whose change
  // the pair's row takes.
  const Case cases[] = {
      // Seat 1 alone takes 95: the pair (You + Porthos) took 25, between 1 and 30 → +4 each.
      {{1, true, 95, 25, {2, 0, 5}, {6, 0, 9}},
       {"Athos", 95, {"—", MarksTone::unchanged}, true},
       {"You + Porthos", 25, {"+4 marks", MarksTone::gained}, false}},
      // You alone with 50 (31..59 → +2), the pair unchanged.
      {{0, false, 50, 70, {0, 3, 3}, {2, 3, 3}},
       {"You", 50, {"+2 marks", MarksTone::gained}, true},
       {"Athos + Porthos", 70, {"—", MarksTone::unchanged}, false}},
      // Seat 2 alone; the pair's change is seat 0's.
      {{2, true, 120, 0, {4, 6, 8}, {0, 0, 8}},
       {"Porthos", 120, {"—", MarksTone::unchanged}, true},
       {"You + Athos", 0, {"−4 marks", MarksTone::lost}, false}},
  };
  for (const Case& c : cases) {
    const auto rows = roundSummaryRows(Language::english, c.record, names);
    EXPECT_EQ(rows[0], c.soloist) << "soloist " << c.record.soloistSeat;
    EXPECT_EQ(rows[1], c.pair) << "soloist " << c.record.soloistSeat;
  }
}

TEST(GameOverSummaryTest, TitleGoatLineAndRowsFollowTheGoat) {
  const SeatNames names{"You", "Athos", "Porthos"};
  using Row = GameOverSummary::Row;

  const GameOverSummary seat2 = gameOverSummary(Language::english, {2, {7, 9, 13}}, names);
  EXPECT_EQ(seat2.title, "Game over");
  EXPECT_FALSE(seat2.titleIsLoss);
  EXPECT_EQ(seat2.goatLine, "Porthos is the goat");
  // Rows stay in seat order and are not sorted by marks; the flag alone marks the goat.
  EXPECT_EQ(seat2.rows, (std::array<Row, 3>{Row{"You", 7, false}, Row{"Athos", 9, false}, Row{"Porthos", 13, true}}));

  // Seat 0 is the player, so the title itself carries the news and the separate goat line is left
  // out.
  const GameOverSummary you = gameOverSummary(Language::english, {0, {12, 4, 0}}, names);
  EXPECT_EQ(you.title, "You are the goat");
  EXPECT_TRUE(you.titleIsLoss);
  EXPECT_EQ(you.goatLine, std::nullopt);
  EXPECT_TRUE(you.rows[0].goat);

  const GameOverSummary russian = gameOverSummary(Language::russian, {1, {3, 14, 2}}, {"Вы", "Атос", "Портос"});
  EXPECT_EQ(russian.title, "Игра окончена");
  EXPECT_EQ(russian.goatLine, "Атос остаётся козлом");

  // No goat (the round limit ended the match), or a seat outside the table: nobody is marked.
  for (const std::optional<int> goat : {std::optional<int>(), std::optional<int>(3), std::optional<int>(-1)}) {
    // Seat 2 has the highest marks here and still goes unmarked: the goat is taken from the
    // result, not worked out from the marks. Seats 3 and −1 lie just outside 0 to 2 and must not
    // be used to look up a name.
    const GameOverSummary none = gameOverSummary(Language::english, {goat, {5, 6, 7}}, names);
    EXPECT_EQ(none.title, "Game over");
    EXPECT_EQ(none.goatLine, std::nullopt);
    EXPECT_FALSE(none.rows[0].goat || none.rows[1].goat || none.rows[2].goat);
  }
}

}  // namespace
}  // namespace tamrik::table
