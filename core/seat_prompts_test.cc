/*
 * Pins down the one-shot behaviour of the seat's questions: which answers are taken, which are
 * refused and what state is left afterwards. Each prompt is driven directly, and a pending play is
 * watched through a small coroutine, so a test can tell a suspended answer from a finished one
 * without blocking.
 */
#include "core/seat_prompts.h"

#include <gtest/gtest.h>

#include "base/task.h"

namespace tamrik {
namespace {

// The checks straight after tryPlay and stop rely on this coroutine resuming inside those calls.
Task<Card> awaitCard(Future<Card> future) { co_return co_await future; }

TEST(PendingPlayTest, AcceptsOnlyPlayableCardsWhilePending) {
  PendingPlay play;
  EXPECT_FALSE(play.tryPlay(cardOf(5)));  // nothing pending: ignored
  Task<Card> answer = awaitCard(play.begin({cardOf(5), cardOf(9)}));
  EXPECT_FALSE(play.tryPlay(cardOf(12)));
  EXPECT_FALSE(answer.isReady());
  EXPECT_TRUE(play.tryPlay(cardOf(9)));
  ASSERT_TRUE(answer.isReady());
  EXPECT_EQ(answer.result(), cardOf(9));
  EXPECT_TRUE(play.playable().empty());
  // Card 5 was marked too, but card 9 has already settled the play.
  EXPECT_FALSE(play.tryPlay(cardOf(5)));
}

TEST(PendingPlayTest, StopFailsThePendingPlayWithStopSignal) {
  PendingPlay play;
  Task<Card> answer = awaitCard(play.begin({cardOf(1)}));
  play.stop();
  ASSERT_TRUE(answer.isReady());
  EXPECT_THROW(answer.result(), StopSignal);
  EXPECT_FALSE(play.isPending());
}

TEST(PromptTest, SecondAnswerFailsWithPromptAnsweredTwice) {
  Prompt<bool> widow;
  widow.respond(true);
  try {
    widow.respond(false);
    FAIL();
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "prompt answered twice");
  }
}

TEST(DiscardPromptTest, WrongNumberOfCardsIsAnInvalidArgument) {
  DiscardPrompt prompt(3);
  EXPECT_FALSE(prompt.canConfirm(2));
  try {
    prompt.respond({cardOf(1), cardOf(2)});
    FAIL();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.argument(), "cards");
    EXPECT_STREQ(error.what(), "expected 3");
  }
  // The count is checked before the inner prompt is touched, so two cards leave the question open
  // for the right three.
  EXPECT_FALSE(prompt.isAnswered());
  prompt.respond({cardOf(1), cardOf(2), cardOf(3)});
  EXPECT_THROW(prompt.respond({cardOf(1), cardOf(2), cardOf(3)}), StateError);
}

}  // namespace
}  // namespace tamrik
