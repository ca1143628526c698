// The online session on a ManualLoop with the recording view and scripted panels: what it hands the
// table, how it puts the server's questions to the player, and how its stop ends them.
#include "app/online_match_session.h"

#include <gtest/gtest.h>

#include <string>

#include "app/session_fakes_testing.h"
#include "base/errors.h"
#include "base/manual_loop.h"

namespace tamrik {
namespace {

using fakes::FakePrompts;
using fakes::FakeView;

// Numbers are one-based while kDeck is zero-based, so card(1) is kDeck[0] and card(24) is
// kDeck[23]; 0 would index before the start.
Card card(int number) { return kDeck[number - 1]; }

// Each test builds its own session around the fakes. The hooks capture this, so an Online must
// stay where it was built.
struct Online {
  Online() : view(loop), prompts(loop), session(rules, {"You", "Ann", "Computer 3"}, [this] { ++redraws; }) {
    // Joins the two fakes: a play question reaches the view, and this passes it on to the prompts,
    // where tests read it as open == "play".
    view.playAsked = [this](HumanTurn& turn) { prompts.playAsked(turn); };
  }
  // Kept out of the constructor so that tests can wait, stop or rename before the session has its
  // table.
  void attach() { session.attach(view, prompts); }

  ManualLoop loop;
  FakeView view;
  FakePrompts prompts;
  TableRules rules = kDefaultRules.withAgreements(true, std::nullopt);
  int redraws = 0;
  // Declared last: it is built from rules, which must be initialised first, and it is destroyed
  // before the loop, view and prompts it works with.
  OnlineMatchSession session;
};

TEST(OnlineMatchSession, OnItsTableItHandsOverNamesRulesTurnAndStopButNoLessonAndReportsLoaded) {
  Online o;
  Task<void> early = o.session.loaded();
  EXPECT_FALSE(early.isReady()) << "not before the table is there";
  o.attach();
  ASSERT_TRUE(early.isReady());
  EXPECT_NO_THROW(early.result());
  // A wait taken after the table is there is ready at once, where the early one had to be
  // completed by attach().
  Task<void> late = o.session.loaded();
  EXPECT_TRUE(late.isReady());
  EXPECT_EQ(o.session.view(), &o.view);
  EXPECT_EQ(o.view.session.names, (SeatNames{"You", "Ann", "Computer 3"}));
  EXPECT_EQ(o.view.session.rules, o.rules);
  // Compares addresses: the view must hold the session's own turn object, so that a card played
  // through either is the same play.
  EXPECT_EQ(o.view.session.turn, &o.session.humanTurn());
  EXPECT_FALSE(o.view.session.dealShown) << "an online match shows no lesson";
  // A session takes one table only; a second attach throws.
  EXPECT_THROW(o.attach(), StateError);

  // The clear-trick wait goes to the panels and ends with the session's stop.
  Task<void> clearing = o.view.session.clearTrick();
  EXPECT_EQ(o.prompts.open, "clear");
  // The stop settles the open wait within the call, so readiness is checked without running the
  // loop.
  o.session.stop();
  ASSERT_TRUE(clearing.isReady());
  EXPECT_THROW(clearing.result(), StopSignal);
  EXPECT_TRUE(o.view.session.stop.stop_requested());
}

TEST(OnlineMatchSession, AStopBeforeTheTableFailsTheWaitForIt) {
  Online o;
  Task<void> waiting = o.session.loaded();
  o.session.stop();
  ASSERT_TRUE(waiting.isReady());
  EXPECT_THROW(waiting.result(), StopSignal);
  // The stop is remembered: a wait begun after it fails at once too, instead of hanging for a
  // table.
  Task<void> again = o.session.loaded();
  ASSERT_TRUE(again.isReady());
  EXPECT_THROW(again.result(), StopSignal);
}

TEST(OnlineMatchSession, TheWidowQuestionGoesToThePanelWithTheWidowCards) {
  Online o;
  o.attach();
  // The question is on the panel as soon as the call returns, before anything awaits the task.
  Task<bool> asked = o.session.takeWidow(WidowRequest{0, {}, {card(3), card(9), card(24)}, {}});
  EXPECT_EQ(o.prompts.open, "widow");
  EXPECT_EQ(o.prompts.widow, (CardList{card(3), card(9), card(24)}));
  o.prompts.answerWidow(false);
  ASSERT_TRUE(asked.isReady());
  EXPECT_FALSE(asked.result());
}

TEST(OnlineMatchSession, ThePutBackAsksForTheWidowsNumberOfCardsAndRefusesAnotherCount) {
  struct Case {
    CardList answer;
    bool accepted;
  };
  const CardList hand{card(1), card(2), card(3), card(4), card(5), card(6), card(7), card(8), card(9), card(10)};
  // A fresh session for each case, so the refused answer cannot affect another question.
  for (const Case& c : {Case{{card(1), card(2), card(3)}, true}, Case{{card(1), card(2)}, false}}) {
    Online o;
    o.attach();
    Task<CardList> asked = o.session.discard(DiscardRequest{0, hand, {}, {}, o.rules, {}});
    EXPECT_EQ(o.prompts.open, "discard");
    o.prompts.answerDiscard(c.answer);
    // A wrong count ends the question as well: two cards finish the task with ArgumentError, and
    // the player is not asked again.
    ASSERT_TRUE(asked.isReady());
    if (c.accepted) {
      EXPECT_EQ(asked.result(), c.answer);
    } else {
      EXPECT_THROW(asked.result(), ArgumentError) << c.answer.size() << " cards";
    }
  }
}

TEST(OnlineMatchSession, ThePlayWaitsForALegalCardAndSoundsItWhenAccepted) {
  Online o;
  o.attach();
  PlayRequest request;
  request.legal = {card(4), card(7)};
  Task<Card> asked = o.session.play(request);
  EXPECT_EQ(o.prompts.open, "play");
  EXPECT_EQ(o.prompts.playable, CardSet::of({card(4), card(7)}));
  // card(5) is not among the legal 4 and 7, so play() returns false, makes no sound and leaves the
  // turn open for card(7) below.
  EXPECT_FALSE(o.session.humanTurn().play(card(5)));
  EXPECT_EQ(o.view.humanSounds, 0);
  ASSERT_TRUE(o.session.humanTurn().play(card(7)));
  ASSERT_TRUE(asked.isReady());
  EXPECT_EQ(asked.result(), card(7));
  EXPECT_EQ(o.view.humanSounds, 1);
}

enum class Question { widow, putBack, play };

// Asks the player one question of `kind` through `session` and drops the answer.
Task<void> ask(OnlineMatchSession& session, Question kind) {
  if (kind == Question::widow) {
    Task<bool> asking = session.takeWidow(WidowRequest{0, {}, {card(1), card(2), card(3)}, {}});
    // Awaiting rethrows the question's exception here, so a StopSignal ends up in the returned
    // Task<void> whatever the answer type was.
    co_await std::move(asking);
  } else if (kind == Question::putBack) {
    DiscardRequest request;
    request.hand = {card(1), card(2), card(3), card(4), card(5), card(6), card(7), card(8), card(9), card(10)};
    request.rules = kDefaultRules;
    Task<CardList> asking = session.discard(request);
    co_await std::move(asking);
  } else {
    PlayRequest request;
    request.legal = {card(4)};
    Task<Card> asking = session.play(request);
    co_await std::move(asking);
  }
}

// Each question ends with StopSignal when the session stops while it is open, and is refused outright
// once the session has stopped or before it is on its table; nothing is left open or playable.
TEST(OnlineMatchSession, EveryQuestionFailsWithTheStop) {
  enum class When { whileOpen, afterStop, beforeTable };
  for (Question kind : {Question::widow, Question::putBack, Question::play}) {
    for (When when : {When::whileOpen, When::afterStop, When::beforeTable}) {
      // Names the failing combination by enum values: "2/1" is play asked after the stop.
      const std::string label = std::to_string(static_cast<int>(kind)) + "/" + std::to_string(static_cast<int>(when));
      Online o;
      // In the beforeTable case the session is neither attached nor stopped, yet the question must
      // still fail with StopSignal.
      if (when != When::beforeTable) o.attach();
      if (when == When::afterStop) o.session.stop();
      Task<void> asked = ask(o.session, kind);
      if (when == When::whileOpen) {
        EXPECT_FALSE(asked.isReady()) << label;
        o.session.stop();
      }
      ASSERT_TRUE(asked.isReady()) << label;
      EXPECT_THROW(asked.result(), StopSignal) << label;
      // A play is answered through humanTurn() and not by a panel, so its closing shows in
      // isPending() below.
      if (kind != Question::play) {
        EXPECT_EQ(o.prompts.open, "") << label << ": the panel closed";
      }
      EXPECT_FALSE(o.session.humanTurn().isPending()) << label;
      EXPECT_EQ(o.view.humanSounds, 0) << label;
    }
  }
}

TEST(OnlineMatchSession, ARoundResultSetsTheNewMarksRedrawsAndShowsTheSummary) {
  Online o;
  o.attach();
  // Holds the summary open until answerRound(), which shows that the marks and the redraw come
  // before the player closes it.
  o.prompts.holdRoundResult = true;
  // The last triple holds the marks after the round, the ones marks() must report.
  const RoundRecord record{1, true, 71, 49, {0, 0, 0}, {0, 2, 4}};
  Task<void> shown = o.view.session.roundResult(record);
  EXPECT_EQ(o.session.marks(), (SeatMarks{0, 2, 4}));
  EXPECT_EQ(o.redraws, 1);
  EXPECT_EQ(o.prompts.open, "round");
  EXPECT_FALSE(shown.isReady());
  o.prompts.answerRound();
  EXPECT_TRUE(shown.isReady());
}

TEST(OnlineMatchSession, TheDriverSetsNamesMarksAndResultAndAsksForTheRedraw) {
  Online o;
  EXPECT_TRUE(o.session.renameSeat(2, "Bea")) << "before the table: kept for it";
  o.attach();
  EXPECT_EQ(o.view.session.names[2], "Bea");
  // Seat 1 is already "Ann", so nothing changes and the result is false; the driver can tell from
  // it whether a redraw is needed.
  EXPECT_FALSE(o.session.renameSeat(1, "Ann"));
  EXPECT_TRUE(o.session.renameSeat(1, "Computer 2"));
  EXPECT_EQ(o.view.session.names, (SeatNames{"You", "Computer 2", "Bea"}));
  EXPECT_EQ(o.redraws, 0) << "the driver asks for the redraw";

  o.session.setMarks({2, 0, 4});
  EXPECT_EQ(o.session.marks(), (SeatMarks{2, 0, 4}));
  // The result's marks replace the 2, 0, 4 set above.
  o.session.setResult(MatchResult{1, {4, 12, 8}});
  ASSERT_TRUE(o.session.result());
  EXPECT_EQ(o.session.result()->goat, 1);
  EXPECT_EQ(o.session.marks(), (SeatMarks{4, 12, 8})) << "the final marks";
  o.session.refresh();
  // Two renames, setMarks() and setResult() left the count at 0; the single refresh() makes it 1.
  EXPECT_EQ(o.redraws, 1);
}

}  // namespace
}  // namespace tamrik
