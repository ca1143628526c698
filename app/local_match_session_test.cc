/*
 * Drives local matches on a manually advanced loop with a fake view and fake prompts, then checks
 * what was shown, saved and offered for undo. Table builds a host over an in-memory store; a test
 * typically sets how many questions are answered automatically, creates the session, runs the loop
 * and inspects the question left open. Resume tests pass a saved record through encoding and
 * decoding into a second Table, so nothing else carries over. Two seat classes replace the
 * computer players through the neural factory, and the closing tests exercise HumanTurn and the
 * seat names without a match.
 */
#include "app/local_match_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/session_fakes_testing.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "i18n/catalog.h"

namespace tamrik {
namespace {

using namespace std::chrono_literals;

using fakes::FakePrompts;
using fakes::FakeView;
using fakes::firstOf;

// A game screen's worth of fakes around a LocalMatchHost.
struct Table {
  // Without `openedWith` the host seeds the match from `clock`, a plain number that moves only
  // when a test changes it, so such a match is the same in each run. The host is created in the
  // body, after all the fakes it refers to.
  explicit Table(std::optional<SavedMatch> openedWith = std::nullopt, std::int64_t clock = 1'700'000'000'000)
      : settings(store), view(loop), prompts(loop), nowMillis(clock) {
    // Widow and put-back questions go to the prompts, but a card is asked through the view's
    // HumanTurn. Passing that on to the prompts lets one fake count and answer all three kinds of
    // question.
    view.playAsked = [this](HumanTurn& turn) { prompts.playAsked(turn); };
    prompts.play = [this](Card card) {
      // The session is looked up at the moment of the play, since undo and restart replace it and
      // a stored pointer would dangle. After dropSession there is none, and the card is ignored.
      if (host->session()) host->session()->humanTurn().play(card);
    };
    host = std::make_unique<LocalMatchHost>(
        LocalMatchHost::Services{settings, view, prompts, [this] { return nowMillis; },
                                 [](std::int64_t seed) { return seatNamesForSeed(seed, i18n::Language::english); },
                                 [this] { ++redraws; }, [this] { ++lessons; }},
        std::move(openedWith));
  }
  // Ending the session stops the match and detaches it from the view, so the host must go while
  // the fakes still exist. The explicit reset keeps this true even if the members are reordered.
  ~Table() { host.reset(); }

  // REQUIRES: a live session, so call it after ensureSession(). The reference dies with undo,
  // restart or dropSession, which is why tests fetch the session again afterwards.
  LocalMatchSession& session() { return *host->session(); }
  std::optional<SavedMatch> saved() { return readSavedMatch(store); }
  // A failed assertion here leaves this helper alone; the calling test goes on with its own
  // checks.
  void run() { ASSERT_TRUE(loop.runUntilIdle()); }

  // Members are built in this order: `settings` needs `store`, while `view` and `prompts` need
  // `loop`, so the loop and the store come first.
  ManualLoop loop;
  MemoryPreferenceStore store;
  AppSettings settings;
  FakeView view;
  FakePrompts prompts;
  std::int64_t nowMillis;
  int redraws = 0;
  int lessons = 0;
  std::unique_ptr<LocalMatchHost> host;
};

// A record of round 0 with no marks and no decisions. Opening a Table with it fixes seed and
// difficulty without touching the clock or the settings, and its empty log means that nothing is
// replayed or fast-forwarded.
SavedMatch newMatch(AiDifficulty difficulty, std::int64_t seed) {
  return SavedMatch{difficulty, MatchState{seed, 0, SeatMarks{}, kDefaultRules}, {}};
}

// A seed whose first deal gives the widow to seat `seat`.
std::int64_t seedWithWidowOwner(int seat) {
  // The search has no upper bound and ends at the first fitting seed. It shuffles and deals from a
  // fresh DealRng(seed), as a match does for its first round, so the owner found here is the one
  // the match will see.
  for (std::int64_t seed = 1;; ++seed) {
    DealRng rng(seed);
    if (widowOwner(deal(shuffle(rng))) == seat) return seed;
  }
}

TEST(LocalMatchSession, PlaysAWholeMatchToTheGoatAndDeletesTheSavedMatch) {
  Table table(newMatch(AiDifficulty::normal, 4242));
  // Far more answers than a match asks for, so no question stays open and the loop goes idle only
  // when the match is over.
  table.prompts.autoUntil = 1'000'000;
  table.host->ensureSession();
  table.run();

  const LocalMatchSession& session = table.session();
  ASSERT_TRUE(session.result().has_value());
  ASSERT_TRUE(session.result()->goat.has_value());
  const int goat = *session.result()->goat;
  EXPECT_GE(session.result()->marks[goat], kDefaultRules.goatMarks);
  EXPECT_EQ(session.marks(), session.result()->marks);
  EXPECT_FALSE(table.saved().has_value()) << "a finished match leaves no saved match";
  EXPECT_FALSE(session.undoAvailable()) << "no undo once the match is over";
  EXPECT_EQ(table.view.steps.back().what, "roundFinished");
  EXPECT_EQ(table.prompts.roundResults, static_cast<int>(table.view.records.size()));
  int humanCards = 0;
  // rfind with position 0 tests for a prefix: "card 0 " picks the human's cards, and each match
  // adds 1 to the sum because the comparison yields a bool.
  for (const FakeView::Step& step : table.view.steps) humanCards += step.what.rfind("card 0 ", 0) == 0;
  EXPECT_EQ(table.view.humanSounds, humanCards) << "every accepted card of the human sounds once";
}

TEST(LocalMatchSession, SnapshotsKeepTheRoundStartAndItsDecisionsAndTheUndoPointTrailsByOne) {
  Table table(newMatch(AiDifficulty::hard, 99));
  table.prompts.autoUntil = 12;
  table.host->ensureSession();
  table.run();

  const LocalMatchSession& session = table.session();
  // The question beyond the limit is counted but left open: with autoUntil at 12, twelve are
  // answered and the thirteenth waits.
  ASSERT_EQ(table.prompts.decisions, 13);
  ASSERT_TRUE(session.currentSnapshot() && session.undoPoint());
  const MatchSnapshot& now = *session.currentSnapshot();
  const std::optional<SavedMatch> saved = table.saved();
  ASSERT_TRUE(saved.has_value());
  // The open question's snapshot was also what was saved last, and no decision has been taken
  // since, so record and snapshot must agree exactly.
  EXPECT_EQ(saved->state, now.state);
  EXPECT_EQ(saved->decisions, now.decisions);
  EXPECT_EQ(saved->difficulty, AiDifficulty::hard);
  // The undo point is the human's previous open decision: a shorter log of the same round, or the
  // previous round.
  const MatchSnapshot& before = *session.undoPoint();
  if (before.state == now.state) {
    // The shorter log has to be a prefix of the longer one. Asserting the length first also keeps
    // std::equal in range, since its three-iterator form reads as many elements from the second
    // log as the first one holds.
    ASSERT_LT(before.decisions.size(), now.decisions.size());
    EXPECT_TRUE(std::equal(before.decisions.begin(), before.decisions.end(), now.decisions.begin()));
  } else {
    EXPECT_EQ(before.state.round + 1, now.state.round);
  }
  EXPECT_TRUE(session.undoAvailable());
}

// `decisionsBeforeSaving` counts the human's automatic answers before leaving, not the entries of
// the saved log, which also holds the computers' decisions. `minimumRound` is zero-based and
// guards against a case that stops earlier in the match than intended.
struct ResumeCase {
  AiDifficulty difficulty;
  std::int64_t seed;
  int decisionsBeforeSaving;
  int minimumRound;
};

class ResumeTest : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeTest, ResumingReplaysSilentlyToTheSameQuestionWithTheSameCards) {
  const ResumeCase& c = GetParam();
  Table first(newMatch(c.difficulty, c.seed));
  first.prompts.autoUntil = c.decisionsBeforeSaving;
  first.host->ensureSession();
  first.run();
  // A finished match deletes its record, which would leave nothing to resume.
  ASSERT_FALSE(first.session().result().has_value()) << "pick a case that ends before the match";
  const std::optional<SavedMatch> saved = first.saved();
  ASSERT_TRUE(saved.has_value());
  ASSERT_GE(saved->state.round, c.minimumRound);
  // Copied before the session is dropped, because the stop closes the open question and empties
  // this field.
  const std::string question = first.prompts.open;
  first.host->dropSession();

  // The program is started again and resumes from the stored record alone.
  Table again(decodeSavedMatch(encodeSavedMatch(*saved)));
  again.host->ensureSession();
  again.run();

  EXPECT_EQ(again.host->names(), first.host->names()) << "the seed keeps the opponents";
  EXPECT_EQ(again.host->difficulty(), c.difficulty);
  ASSERT_FALSE(again.view.deals.empty());
  // The first table was dealt every round up to this one, the second starts at the saved round.
  // The last deal of each is therefore the one to compare.
  EXPECT_EQ(again.view.deals.back(), first.view.deals.back());
  EXPECT_EQ(again.prompts.open, question);
  // `playable` and `widow` belong to their own kind of question, so each is compared only when
  // that question is the open one.
  if (question == "play") {
    EXPECT_EQ(again.prompts.playable, first.prompts.playable);
  }
  if (question == "widow") {
    EXPECT_EQ(again.prompts.widow, first.prompts.widow);
  }
  EXPECT_EQ(again.saved(), saved) << "the first question rewrites the same record";
  // With decisions to replay everything up to the question is fast-forwarded, without the lesson;
  // then animation is back on.
  const bool replayed = !saved->decisions.empty();
  for (const FakeView::Step& step : again.view.steps) EXPECT_EQ(step.fastForward, replayed) << step.what;
  EXPECT_FALSE(again.view.fastForward);
  EXPECT_FALSE(again.session().replaying());
  EXPECT_EQ(again.view.humanSounds, 0);
  EXPECT_EQ(again.lessons, replayed ? 0 : 1) << "no lesson for a replayed deal";
  // The new session has taken one snapshot and its question is open, so the undo point is the
  // earlier snapshot, which is still empty.
  EXPECT_FALSE(again.session().undoAvailable()) << "a resumed session starts without an undo point";
}

// The first two cases leave the same match two answers apart: 30 answers leave question 31 open,
// 32 leave question 33. The others stop at question 3 of an easy match and question 12 of a normal
// one.
INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
                         ::testing::Values(ResumeCase{AiDifficulty::hard, 31, 30, 3}, ResumeCase{AiDifficulty::hard, 31, 32, 3},
                                           ResumeCase{AiDifficulty::easy, 77, 2, 0},
                                           ResumeCase{AiDifficulty::normal, 5, 11, 1}));

TEST(LocalMatchSession, AResumedRecordWithABrokenPutBackAsksThePlayerForThePutBackAgain) {
  // Saved at the human's first card after taking the widow and putting three cards back.
  Table first(newMatch(AiDifficulty::normal, seedWithWidowOwner(0)));
  // With the widow at seat 0 the human's first two questions are the widow and the put-back; both
  // are answered, and the first card stays open.
  first.prompts.autoUntil = 2;
  first.host->ensureSession();
  first.run();
  ASSERT_EQ(first.prompts.open, "play");
  SavedMatch saved = *first.saved();
  first.host->dropSession();
  ASSERT_GE(saved.decisions.size(), 2u);
  // Two cards remain where the rules want three. The widow decision before it still replays, but
  // this entry cannot, and whatever the log holds after it is dropped too: the final check finds
  // the widow decision alone.
  std::get<DiscardDecision>(saved.decisions[1]).cards.pop_back();

  Table again(decodeSavedMatch(encodeSavedMatch(saved)));
  again.host->ensureSession();
  again.run();
  EXPECT_EQ(again.prompts.open, "discard");
  EXPECT_EQ(again.view.deals.back(), first.view.deals.back());
  EXPECT_FALSE(again.session().replaying());
  EXPECT_EQ(again.saved()->decisions, std::vector<Decision>{saved.decisions[0]}) << "saved again at the put-back";
}

TEST(LocalMatchSession, UndoJustAfterTheWidowDecisionAsksTheWidowQuestionAgainWithTheSameDeal) {
  const std::int64_t seed = seedWithWidowOwner(0);
  Table table(newMatch(AiDifficulty::normal, seed));
  table.host->ensureSession();
  table.run();
  ASSERT_EQ(table.prompts.open, "widow");
  // One snapshot exists and its question is open. Undo needs the snapshot before that, which
  // appears when the put-back is asked.
  EXPECT_FALSE(table.session().undoAvailable()) << "not before the second decision";
  const CardList widow = table.prompts.widow;

  table.prompts.answerWidow(true);
  table.run();
  ASSERT_EQ(table.prompts.open, "discard");
  ASSERT_TRUE(table.session().undoAvailable());

  // The undo point is the widow question's snapshot with its empty log, so the rebuilt match deals
  // the round and asks at once.
  ASSERT_TRUE(table.host->undo());
  table.run();
  EXPECT_EQ(table.prompts.open, "widow");
  EXPECT_EQ(table.prompts.widow, widow);
  // Both sessions report to the same view: the front deal comes from the match before the undo,
  // the last one from the rebuilt match.
  EXPECT_EQ(table.view.deals.back(), table.view.deals.front());
  EXPECT_EQ(table.saved()->decisions.size(), 0u) << "nothing of the round is replayed";
  EXPECT_FALSE(table.session().undoAvailable()) << "each undo takes back one decision";
}

TEST(LocalMatchSession, UndoInTheMiddleOfTheTricksAsksForTheSameCardAgain) {
  Table table(newMatch(AiDifficulty::hard, 1234));
  table.prompts.autoUntil = 5;
  table.host->ensureSession();
  table.run();
  ASSERT_EQ(table.prompts.open, "play");
  // A copy, since undo destroys the session that owns the snapshot. It is compared with the
  // rebuilt session's snapshot at the end.
  const MatchSnapshot asked = *table.session().currentSnapshot();
  const CardSet playable = table.prompts.playable;

  table.prompts.autoUntil = table.prompts.decisions;  // the next question stays open
  ASSERT_TRUE(table.session().humanTurn().play(firstOf(playable)));
  table.run();
  // Shows that the match has reached a later question. Without this the final comparison could
  // pass although nothing had been taken back.
  ASSERT_NE(*table.session().currentSnapshot(), asked);

  ASSERT_TRUE(table.host->undo());
  table.run();
  EXPECT_EQ(table.prompts.open, "play");
  EXPECT_EQ(table.prompts.playable, playable);
  EXPECT_EQ(*table.session().currentSnapshot(), asked);
}

// The human's card is in the saved match while the trick it went to waits to be cleared: a resume
// replays it (and the computers' cards after it) and goes on to the next question.
TEST(LocalMatchSession, AnAnsweredCardIsSavedBeforeThePauseThatFollowsItAndIsNotAskedAgain) {
  Table first(newMatch(AiDifficulty::normal, seedWithWidowOwner(1)));
  // The wait for a tap is not one of the automatically answered questions, so the match halts
  // after its first trick even with a limit of 1000.
  first.view.tapToClear = true;
  first.prompts.autoUntil = 1'000;
  first.host->ensureSession();
  first.run();
  ASSERT_EQ(first.prompts.open, "clear");
  const std::optional<SavedMatch> saved = first.saved();
  ASSERT_TRUE(saved.has_value());
  std::vector<std::string> played;
  for (const FakeView::Step& step : first.view.steps) {
    if (step.what.rfind("card ", 0) == 0) played.push_back(step.what);
  }
  ASSERT_EQ(played.size(), 3u);
  // One widow decision and three cards make four entries; a put-back makes five.
  ASSERT_GE(saved->decisions.size(), 4u);
  // Widow decision (and put-back), then the trick's three cards, the human's among them.
  for (std::size_t i = 0; i < 3; ++i) {
    // Picks the last three entries in order: in a log of five, i = 0, 1, 2 reads entries 2, 3 and
    // 4. The text after a step's last space is the card's number, which ties the shown card to the
    // saved one.
    const Decision& decision = saved->decisions[saved->decisions.size() - 3 + i];
    ASSERT_TRUE(std::holds_alternative<PlayDecision>(decision));
    EXPECT_EQ(played[i].substr(played[i].rfind(' ') + 1), std::to_string(std::get<PlayDecision>(decision).card.number()));
  }
  first.host->dropSession();

  Table again(decodeSavedMatch(encodeSavedMatch(*saved)));
  again.host->ensureSession();
  again.run();
  // This table does not wait for taps and answers nothing by itself, so it runs through the saved
  // trick to the human's next card and stops there.
  ASSERT_EQ(again.prompts.decisions, 1);
  ASSERT_EQ(again.prompts.open, "play");
  const MatchSnapshot& asked = *again.session().currentSnapshot();
  // The strict comparison needs a computer's card between the saved trick and the human's next
  // turn, so it depends on the chosen seed. It also keeps the std::equal below within the longer
  // log.
  ASSERT_GT(asked.decisions.size(), saved->decisions.size()) << "the question after the saved card";
  EXPECT_TRUE(std::equal(saved->decisions.begin(), saved->decisions.end(), asked.decisions.begin()));
}

TEST(LocalMatchSession, ARoundSummaryKeepsTheScoredRoundAndItsEndSavesTheNextRoundsStart) {
  Table first(newMatch(AiDifficulty::normal, 5));
  first.prompts.holdRoundResult = true;
  first.prompts.autoUntil = 1'000;
  first.host->ensureSession();
  first.run();
  ASSERT_EQ(first.prompts.open, "round");
  ASSERT_EQ(first.view.records.size(), 1u);
  const RoundRecord scored = first.view.records[0];
  // Read while the summary is open. The last write came with the round's last card, so the record
  // still names round 0 and the marks the round began with.
  const SavedMatch during = *first.saved();
  EXPECT_EQ(during.state.round, 0);
  int plays = 0;
  for (const Decision& decision : during.decisions) plays += std::holds_alternative<PlayDecision>(decision);
  // Seven tricks of three cards make 21; widow and put-back entries add 0 to the sum.
  EXPECT_EQ(plays, 21) << "every card of the round's seven tricks";

  // Leaving during the summary: the resumed match scores the same round again, shown at once.
  Table again(decodeSavedMatch(encodeSavedMatch(during)));
  again.prompts.holdRoundResult = true;
  again.host->ensureSession();
  again.run();
  ASSERT_EQ(again.prompts.open, "round");
  EXPECT_EQ(again.prompts.decisions, 0) << "nothing of the round is asked again";
  ASSERT_EQ(again.view.records.size(), 1u);
  EXPECT_EQ(again.view.records[0], scored);
  // The marks come from the replayed round's record, set just before the summary is shown, and not
  // from the saved state, which still holds the starting marks.
  EXPECT_EQ(again.session().marks(), scored.marksAfter);
  EXPECT_FALSE(again.session().replaying());
  EXPECT_FALSE(again.view.fastForward) << "the summary stands over the table as it is";

  // Once the summary is dismissed, the next round's start, before anything of it is shown.
  first.view.stepTime = 1s;
  // Steps now take a second, so advancing by 1 ms lets the match begin the next deal and no more.
  // The record read below was therefore written when the round ended, not by a question of the new
  // round.
  first.prompts.answerRound();
  first.loop.advance(1ms);
  ASSERT_EQ(first.view.steps.back().what, "deal");
  const SavedMatch next = *first.saved();
  EXPECT_EQ(next.state, (MatchState{5, 1, scored.marksAfter, kDefaultRules}));
  EXPECT_TRUE(next.decisions.empty());
}

TEST(LocalMatchSession, UndoDuringThePauseAfterAnAnswerTakesBackThatAnswerOnly) {
  Table table(newMatch(AiDifficulty::hard, 1234));
  table.view.stepTime = 300ms;
  table.prompts.autoUntil = 5;
  table.host->ensureSession();
  // Simulated time, ample for the steps up to the sixth question. The later advance of 1 ms stops
  // inside a step, where running until idle would pass through the pause under test.
  table.loop.advance(60s);
  ASSERT_EQ(table.prompts.open, "play");
  ASSERT_EQ(table.prompts.decisions, 6);
  const MatchSnapshot asked = *table.session().currentSnapshot();
  const CardSet playable = table.prompts.playable;
  const int redraws = table.redraws;

  ASSERT_TRUE(table.session().humanTurn().play(firstOf(playable)));
  // The card went straight into the turn, so the fake still shows its old question. Clearing it
  // makes the later "play" proof of a new question after the undo.
  table.prompts.open.clear();
  table.loop.advance(1ms);
  // The card's flight takes 300 ms: the match is in the pause after the answer.
  ASSERT_EQ(table.view.steps.back().what.rfind("card 0 ", 0), 0u);
  EXPECT_FALSE(table.session().decisionOpen());
  // With no question open, the undo point is the snapshot of the decision just answered. Had the
  // next question been open already, it would be the one before, as in the test of undo between
  // tricks; either way the same card is taken back.
  EXPECT_TRUE(table.session().undoAvailable());
  EXPECT_GT(table.redraws, redraws) << "the screen is told, for its undo button";
  ASSERT_TRUE(table.host->undo());
  table.loop.advance(60s);
  EXPECT_EQ(table.prompts.open, "play");
  EXPECT_EQ(table.prompts.playable, playable);
  EXPECT_EQ(*table.session().currentSnapshot(), asked) << "the card just played is asked again, nothing before it";
}

TEST(LocalMatchSession, UndoIsOfferedOnceTheFirstAnswerIsGiven) {
  Table table(newMatch(AiDifficulty::normal, seedWithWidowOwner(0)));
  table.view.stepTime = 300ms;
  table.host->ensureSession();
  table.loop.advance(60s);
  ASSERT_EQ(table.prompts.open, "widow");
  EXPECT_FALSE(table.session().undoAvailable());
  table.prompts.answerWidow(false);
  table.loop.advance(1ms);
  ASSERT_EQ(table.view.steps.back().what, "widowDecision 0 refuse");
  // One snapshot is enough here because the answer has closed its question. The same snapshot gave
  // no undo while the question was open.
  EXPECT_TRUE(table.session().undoAvailable()) << "during the announcement of the answer";
  ASSERT_TRUE(table.host->undo());
  table.loop.advance(60s);
  EXPECT_EQ(table.prompts.open, "widow");
  EXPECT_FALSE(table.session().undoAvailable());
}

TEST(LocalMatchSession, UndoIsNotOfferedWithTheSettingOff) {
  Table table(newMatch(AiDifficulty::normal, 8));
  table.settings.setUndoEnabled(false);
  table.prompts.autoUntil = 4;
  table.host->ensureSession();
  table.run();
  // An undo point exists, so the refusals below come from the setting alone.
  ASSERT_TRUE(table.session().undoPoint().has_value());
  EXPECT_FALSE(table.session().undoAvailable());
  EXPECT_FALSE(table.host->undo());
}

TEST(LocalMatchSession, LeavingWithAQuestionOpenClosesItAndKeepsTheSnapshotOfThatQuestion) {
  const std::int64_t seed = seedWithWidowOwner(0);
  Table table(newMatch(AiDifficulty::normal, seed));
  table.host->ensureSession();
  table.run();
  ASSERT_EQ(table.prompts.open, "widow");
  const std::optional<SavedMatch> saved = table.saved();
  const std::size_t steps = table.view.steps.size();

  table.host->dropSession();
  EXPECT_EQ(table.prompts.open, "");
  EXPECT_EQ(table.prompts.stops, 1) << "the open question was closed by the match's stop";
  // Runs whatever is still queued after the drop: a late save or table step would change the
  // record or the step count compared below.
  table.run();
  EXPECT_EQ(table.saved(), saved);
  EXPECT_EQ(table.view.steps.size(), steps);
}

TEST(LocalMatchSession, StoppingDuringAnAnimationReachesTheTableNoMore) {
  Table table(newMatch(AiDifficulty::normal, 77));
  table.view.stepTime = 300ms;
  table.prompts.autoUntil = 1'000;
  table.host->ensureSession();
  table.loop.advance(5s);
  ASSERT_GT(table.view.steps.size(), 3u);
  const std::size_t steps = table.view.steps.size();
  // The list of writes is compared rather than the stored record, so a late save of identical
  // content would be noticed too.
  const std::vector<std::string> writes = table.store.writes();

  table.host->dropSession();
  // Advancing by 5 s with steps of 300 ms leaves the match inside a step; the stop has to end that
  // wait instead of letting it run out.
  EXPECT_EQ(table.view.stoppedSteps, 1) << "the step in progress stops waiting at once";
  table.run();
  EXPECT_EQ(table.view.steps.size(), steps);
  EXPECT_EQ(table.store.writes(), writes);
}

// Answers `card` once `opened` completes; nothing of a seat is touched meanwhile: it may be gone.
Task<Card> answerWhenOpened(Card card, Future<void> opened) {
  co_await opened;
  co_return card;
}

// A computer seat that decides only when the test lets it: the answer of a hard seat, held back.
class SlowSeat final : public SeatController {
 public:
  SlowSeat(std::int64_t seed, std::vector<std::shared_ptr<Promise<void>>>& gates) : hard_(seed), gates_(gates) {}
  Task<bool> takeWidow(WidowRequest request) override { return hard_.takeWidow(request); }
  Task<CardList> discard(DiscardRequest request) override { return hard_.discard(request); }
  Task<Card> play(const PlayRequest& request) override {
    // Shared between the seat's test and this call, so the promise can be completed after the seat
    // is gone. The function is no coroutine itself: it reads `request` before returning, and the
    // wait keeps just the card and the future.
    auto gate = std::make_shared<Promise<void>>();
    gates_.push_back(gate);
    return answerWhenOpened(request.legal[0], gate->future());
  }

 private:
  HardBotSeat hard_;
  std::vector<std::shared_ptr<Promise<void>>>& gates_;
};

TEST(LocalMatchSession, AStopWhileAComputerSeatDecidesKeepsItsLateAnswerAwayFromTheMatch) {
  std::vector<std::shared_ptr<Promise<void>>> gates;
  Table table(newMatch(AiDifficulty::master, 2024));
  table.prompts.autoUntil = 1'000;
  // Set before ensureSession(), which copies the factory into the session it builds; a later
  // change would reach new sessions only.
  table.host->setNeuralSeats([&gates](std::int64_t seed) { return std::make_unique<SlowSeat>(seed, gates); });
  table.host->ensureSession();
  table.run();
  // The human's questions are answered automatically, so the match runs until a computer seat must
  // play and then waits at the first gate.
  ASSERT_EQ(gates.size(), 1u) << "the slow seat is deciding";
  const std::size_t steps = table.view.steps.size();
  const std::vector<std::string> writes = table.store.writes();

  table.host->dropSession();  // the seats go with the session
  // Opening the gate after the drop produces the seat's answer when its match has been stopped and
  // destroyed. The unchanged steps and writes show that it went nowhere.
  gates[0]->complete();
  table.run();
  EXPECT_EQ(table.view.steps.size(), steps);
  EXPECT_EQ(table.store.writes(), writes);
}

// A hard seat that notes the marks each of its requests carries.
class MarksSeat final : public SeatController {
 public:
  MarksSeat(std::int64_t seed, std::vector<SeatMarks>& seen) : hard_(seed), seen_(seen) {}
  Task<bool> takeWidow(WidowRequest request) override {
    seen_.push_back(request.marks);
    return hard_.takeWidow(request);
  }
  Task<CardList> discard(DiscardRequest request) override {
    seen_.push_back(request.marks);
    return hard_.discard(request);
  }
  Task<Card> play(const PlayRequest& request) override {
    seen_.push_back(request.marks);
    return hard_.play(request);
  }

 private:
  HardBotSeat hard_;
  std::vector<SeatMarks>& seen_;
};

TEST(LocalMatchSession, ComputerSeatsOfAResumedMatchAreAskedWithItsMarks) {
  // Resumed in its fourth round, with the widow decision already taken: the computer seats are first
  // asked for card plays, and must know the marks the match was put down with.
  std::vector<SeatMarks> seen;
  const std::int64_t seed = 77;
  SavedMatch saved{AiDifficulty::master, MatchState{seed, 3, SeatMarks{2, 6, 4}, kDefaultRules}, {}};
  DealRng rng(seed);
  // A match takes one shuffle per round from a single generator. Skipping rounds 0 to 2 makes the
  // next shuffle the one dealt in round 3, the resumed round.
  for (int round = 0; round < 3; ++round) shuffle(rng);
  const int owner = widowOwner(deal(shuffle(rng)));
  // A computer owner gets a recorded refusal, which also rules out a put-back. If the human owns
  // the widow, the prompts answer for it. In both cases the computers' first requests are card
  // plays.
  if (owner != 0) saved.decisions.push_back(WidowDecision{false});
  Table table(saved);
  table.prompts.autoUntil = 1'000'000;
  table.host->setNeuralSeats([&seen](std::int64_t matchSeed) { return std::make_unique<MarksSeat>(matchSeed, seen); });
  table.host->ensureSession();
  table.run();
  // Two scored rounds mean that the round after the resumed one was played, so its requests are
  // among those noted.
  ASSERT_GE(table.view.records.size(), 2u);
  ASSERT_FALSE(seen.empty());
  const auto firstRoundEnd =
      std::find_if(seen.begin(), seen.end(), [](const SeatMarks& marks) { return marks != SeatMarks{2, 6, 4}; });
  // Two computer seats play seven cards each, 14 requests in all. The distance counts the requests
  // before the marks first change; if they never changed it would be the whole list, and the check
  // below would fail instead.
  EXPECT_GE(firstRoundEnd - seen.begin(), 14) << "the two seats' fourteen plays of the resumed round carry its marks";
  EXPECT_NE(std::find(seen.begin(), seen.end(), table.view.records[0].marksAfter), seen.end())
      << "the next round's requests carry the marks after the resumed one";
}

TEST(LocalMatchSession, TapToClearHoldsTheMatchUntilTheTrickIsCleared) {
  Table table(newMatch(AiDifficulty::normal, 6));
  table.view.tapToClear = true;
  table.prompts.autoUntil = 1'000;
  table.host->ensureSession();
  table.run();
  ASSERT_EQ(table.prompts.open, "clear");
  const std::size_t steps = table.view.steps.size();
  // The trick has been announced before the match waits, so "trickWon" is the last step until the
  // tap.
  EXPECT_EQ(table.view.steps.back().what.rfind("trickWon", 0), 0u);
  table.prompts.answerClear();
  table.run();
  EXPECT_GT(table.view.steps.size(), steps);
}

TEST(LocalMatchSession, AFailureOfTheTableIsLoggedAndKept) {
  std::vector<std::string> lines;
  // `lines` and the sink are declared before the table, so both still exist while the match is
  // torn down.
  log::ScopedSink sink([&lines](log::Level, std::string_view line) { lines.emplace_back(line); });
  Table table(newMatch(AiDifficulty::normal, 11));
  table.view.failAt = "trickWon";
  table.prompts.autoUntil = 1'000;
  table.host->ensureSession();
  table.run();
  EXPECT_TRUE(table.session().failure());
  EXPECT_FALSE(table.session().result().has_value());
  ASSERT_EQ(lines.size(), 1u);
  // Compared as a prefix, so text that follows the message does not matter.
  EXPECT_EQ(lines[0].rfind("the match stopped: table broke at trickWon", 0), 0u) << lines[0];
}

TEST(LocalMatchSession, TheLessonHookFollowsAShownDealOnly) {
  Table table(newMatch(AiDifficulty::normal, 3));
  table.host->ensureSession();
  table.run();
  EXPECT_EQ(table.lessons, 1);
}

TEST(LocalMatchHost, RestartDeletesTheSavedMatchAndDealsANewMatchFromTheClockWithTheSettings) {
  Table table(newMatch(AiDifficulty::easy, 55));
  // The settings now disagree with the opened record. The resumed match must keep the record's
  // easy level, and the restart must take the hard one.
  table.settings.setAiDifficulty(AiDifficulty::hard);
  table.prompts.autoUntil = 3;
  table.host->ensureSession();
  table.run();
  EXPECT_EQ(table.host->difficulty(), AiDifficulty::easy);
  ASSERT_EQ(table.saved()->state.seed, 55);

  // A new clock value makes the restarted seed differ from both 55 and the table's starting time.
  table.nowMillis = 1'800'000'000'123;
  // The counter runs across sessions. Resetting it together with the limit leaves the new match's
  // first question open, and that question writes the record checked below.
  table.prompts.decisions = 0;
  table.prompts.autoUntil = 0;
  table.host->restart();
  table.run();
  EXPECT_EQ(table.host->seed(), 1'800'000'000'123);
  EXPECT_EQ(table.host->difficulty(), AiDifficulty::hard);
  EXPECT_EQ(table.host->names(), seatNamesForSeed(1'800'000'000'123, i18n::Language::english));
  ASSERT_TRUE(table.saved().has_value()) << "the new match's first question is saved";
  EXPECT_EQ(table.saved()->state.seed, 1'800'000'000'123);
  EXPECT_EQ(table.saved()->state.round, 0);
}

TEST(LocalMatchHost, OnlyTheDifficultyAndThreeAgreementsCallForARestart) {
  struct Case {
    const char* change;
    std::function<void(AppSettings&)> apply;
    bool restarts;
  };
  const std::vector<Case> cases{
      {"felt", [](AppSettings& s) { s.setTableFelt(TableFelt::blue); }, false},
      {"speed", [](AppSettings& s) { s.setAnimationSpeed(AnimationSpeed::fast); }, false},
      {"sound", [](AppSettings& s) { s.setSoundOn(false); }, false},
      {"difficulty", [](AppSettings& s) { s.setAiDifficulty(AiDifficulty::hard); }, true},
      {"mustBeat",
       [](AppSettings& s) {
         TableRules r = s.rules();
         r.mustBeat = !r.mustBeat;
         s.setRules(r);
       },
       true},
      {"mustTrumpWhenVoid",
       [](AppSettings& s) {
         TableRules r = s.rules();
         r.mustTrumpWhenVoid = !r.mustTrumpWhenVoid;
         s.setRules(r);
       },
       true},
      {"goatMarks",
       [](AppSettings& s) {
         TableRules r = s.rules();
         r.goatMarks += 4;
         s.setRules(r);
       },
       true},
  };
  for (const Case& c : cases) {
    // A fresh table per case keeps one change from leaking into the next. Opened without a record,
    // the match takes its difficulty and rules from the settings, so the two agree until `apply`
    // runs.
    Table table;
    table.host->ensureSession();
    table.run();
    EXPECT_FALSE(table.host->settingsDifferFromMatch()) << c.change;
    c.apply(table.settings);
    EXPECT_EQ(table.host->settingsDifferFromMatch(), c.restarts) << c.change;
  }
}

TEST(LocalMatchHost, NoSessionIsBuiltWhileHeldBack) {
  Table table;
  table.host->holdBack(true);
  // A held-back call returns before it picks a seed or uses up the record the screen was opened
  // with, so the call after the release starts from the same inputs.
  EXPECT_EQ(table.host->ensureSession(), nullptr);
  EXPECT_TRUE(table.view.steps.empty());
  table.host->holdBack(false);
  EXPECT_NE(table.host->ensureSession(), nullptr);
  // The loop has not run: creating the session already carries the match to its first step on the
  // table.
  EXPECT_FALSE(table.view.steps.empty());
}

// What a play came back with: the card, or "stopped".
Task<void> watchPlay(Task<Card> play, std::string* outcome) {
  try {
    const Card card = co_await std::move(play);
    *outcome = cardName(card);
  } catch (const StopSignal&) {
    *outcome = "stopped";
  }
}

TEST(HumanTurn, AcceptsOnlyAPlayableCardWhileThePlayIsPending) {
  HumanTurn turn;
  EXPECT_FALSE(turn.play(cardOf(5))) << "nothing pending: ignored";
  StopSource match;
  std::string outcome;
  Task<void> waiting = watchPlay(turn.ask({cardOf(5), cardOf(9)}, match.get_token()), &outcome);
  EXPECT_TRUE(turn.isPending());
  EXPECT_EQ(turn.playable(), CardSet::of({cardOf(5), cardOf(9)}));
  // The refused second question leaves the first untouched: card 9, which was not among the second
  // one's cards, is still accepted below.
  EXPECT_THROW(Task<Card> second = turn.ask({cardOf(1)}, match.get_token()), StateError) << "one play at a time";
  // A card outside the legal set is refused without ending the wait, so the outcome stays empty
  // and the next card can still answer.
  EXPECT_FALSE(turn.play(cardOf(12)));
  EXPECT_EQ(outcome, "");
  EXPECT_TRUE(turn.play(cardOf(9)));
  EXPECT_EQ(outcome, cardName(cardOf(9)));
  EXPECT_FALSE(turn.isPending());
  EXPECT_TRUE(turn.playable().empty());
  EXPECT_FALSE(turn.play(cardOf(5))) << "answered once";
}

TEST(HumanTurn, TheMatchsStopEndsThePlayUnansweredAndTheNextMatchAsksAgain) {
  HumanTurn turn;
  StopSource first;
  std::string outcome;
  Task<void> waiting = watchPlay(turn.ask({cardOf(1), cardOf(2)}, first.get_token()), &outcome);
  // The stop reaches the pending play before this call returns, which is why the outcome can be
  // read on the next line without a loop.
  first.request_stop();
  EXPECT_EQ(outcome, "stopped");
  EXPECT_FALSE(turn.isPending());
  EXPECT_TRUE(turn.playable().empty());
  EXPECT_FALSE(turn.play(cardOf(1))) << "a card played after the stop never reaches the match";

  // A requested stop cannot be withdrawn, so a new match needs its own source. The turn itself is
  // reused.
  StopSource second;
  std::string next;
  Task<void> again = watchPlay(turn.ask({cardOf(3)}, second.get_token()), &next);
  EXPECT_TRUE(turn.play(cardOf(3)));
  EXPECT_EQ(next, cardName(cardOf(3)));
  EXPECT_EQ(outcome, "stopped");
}

TEST(SeatNames, TheSameSeedGivesTheSameOpponentsAndSeatZeroIsYou) {
  // A small seed, a clock-sized one and a negative one: any 64-bit value may arrive in a saved
  // record, and the draw must give two different opponents for these as well.
  for (std::int64_t seed : {1LL, 1'700'000'000'000LL, -5LL}) {
    const SeatNames names = seatNamesForSeed(seed, i18n::Language::russian);
    EXPECT_EQ(names, seatNamesForSeed(seed, i18n::Language::russian));
    EXPECT_EQ(names[0], i18n::text(i18n::Language::russian, i18n::Text::player1));
    EXPECT_EQ(names[1], i18n::opponentsForSeed(seed)[0].russian);
    EXPECT_NE(names[1], names[2]);
  }
}

}  // namespace
}  // namespace tamrik
