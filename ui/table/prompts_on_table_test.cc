// The session's prompts on a real table scene in an off-screen window: what is shown when, what the
// answers are, how the put-back choice on the table drives its panel, and how a stop ends waits.
#include "ui/table/prompts_on_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "base/manual_loop.h"
#include "ui/table/prompts_testing.h"

namespace tamrik::table {
namespace {

using i18n::Language;

using testing::collect;
using testing::plainButton;
using testing::pump;

// The texts of the shown panel's labels and buttons, in order; empty when nothing is shown.
std::vector<std::string> shown(const TablePrompts& prompts) {
  std::vector<std::string> texts;
  if (prompts.layer().panel() == nullptr) return texts;
  std::vector<GtkWidget*> widgets;
  collect(prompts.layer().panel(), widgets);
  for (GtkWidget* widget : widgets) {
    if (GTK_IS_BUTTON(widget)) texts.emplace_back(gtk_button_get_label(GTK_BUTTON(widget)));
    // A button's text is held by a label inside it, which is skipped here so that the text is not
    // listed twice.
    if (GTK_IS_LABEL(widget) && !GTK_IS_BUTTON(gtk_widget_get_parent(widget))) {
      texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    }
  }
  return texts;
}

// Clicks the first button with this label. The handler runs within the call, so answers can be
// checked right after it, without pumping the main loop.
void tap(const TablePrompts& prompts, const std::string& label) {
  std::vector<GtkWidget*> widgets;
  collect(prompts.layer().panel(), widgets);
  for (GtkWidget* widget : widgets) {
    if (GTK_IS_BUTTON(widget) && label == gtk_button_get_label(GTK_BUTTON(widget))) {
      gtk_button_clicked(GTK_BUTTON(widget));
      // Leaves at once, because the click may have replaced the panel and the collected widgets
      // with it.
      return;
    }
  }
  ADD_FAILURE() << "no button " << label;
}

// What an awaited prompt came back with.
template <typename T>
struct Outcome {
  // Set last on each path, so once it is true the other fields are final.
  bool done = false;
  bool stopped = false;
  std::string failure;  // another error
  std::optional<T> value;
};
// Awaits the task and records how it ended, keeping a stop apart from other errors. It writes
// through the pointer when the wait ends, so the outcome must live at least that long.
template <typename T>
Task<void> watch(Task<T> task, Outcome<T>* outcome) {
  try {
    outcome->value = co_await std::move(task);
  } catch (const StopSignal&) {
    outcome->stopped = true;
  } catch (const std::exception& error) {
    outcome->failure = error.what();
  }
  outcome->done = true;
}
// A void task yields no value, so normal completion is recorded as true in an Outcome<bool>.
Task<void> watchVoid(Task<void> task, Outcome<bool>* outcome) {
  try {
    co_await std::move(task);
    outcome->value = true;
  } catch (const StopSignal&) {
    outcome->stopped = true;
  } catch (const std::exception& error) {
    outcome->failure = error.what();
  }
  outcome->done = true;
}

const Card kClubs6{Suit::clubs, Rank::six};
const Card kHeartsAce{Suit::hearts, Rank::ace};
const Card kHeartsTen{Suit::hearts, Rank::ten};
const Card kSpadesSix{Suit::spades, Rank::six};

// Runs TablePrompts against a real table scene and GTK overlay, with settings kept in memory and a
// loop driven by hand. Each test gets a fresh set, and match_ stands for the match whose end stops
// its questions.
class TablePromptsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_setenv("NO_AT_BRIDGE", "1", TRUE);  // no accessibility bus in tests
    // The checking form returns false when there is no display, which becomes a test failure,
    // where gtk_init() would end the process.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }

  void SetUp() override {
    window_ = gtk_offscreen_window_new();
    overlay_ = gtk_overlay_new();
    // The overlay's main child, standing where the drawn table would be; panels are laid over it.
    gtk_container_add(GTK_CONTAINER(overlay_), gtk_drawing_area_new());
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_widget_set_size_request(overlay_, 1280, 720);
    gtk_widget_show_all(window_);
    // The same size as the overlay, so the rows that anchor the panels agree with the area they
    // are placed in.
    table_.resize(1280, 720);
    prompts_ = std::make_unique<TablePrompts>(GTK_OVERLAY(overlay_), table_, settings_, Language::english, plainButton);
    pump();
  }
  void TearDown() override {
    // The prompts need their host overlay until they are gone, so they are destroyed before the
    // window.
    prompts_.reset();
    gtk_widget_destroy(window_);
    pump();
  }

  // Deals the human ten cards (the hand after taking the widow) and the rest to the opponents.
  void dealTen() {
    CardList human;
    CardList seat1;
    CardList seat2;
    // Cards 1 to 10 go to the human, 11 to 17 to seat 1 and 18 to 24 to seat 2, which makes 10 + 7
    // + 7 = 24.
    for (int number = 1; number <= 24; ++number) {
      if (number <= 10) {
        human.push_back(cardOf(number));
      } else if (number <= 17) {
        seat1.push_back(cardOf(number));
      } else {
        seat2.push_back(cardOf(number));
      }
    }
    table_.deal({human, seat1, seat2}, {});
  }

  // Presses and releases on the middle of a card of the human's hand.
  void pressCard(Card card) {
    const CardSprite* sprite = table_.sprite(card);
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_NE(sprite, nullptr);
    const scene::Vec2 at = sprite->position() + scene::Vec2{10, 60 * table_.tableScale()};
    table_.pressDown(at);
    table_.release(at);
    table_.scene().advance(1.0);  // let the chosen card fly to the centre row
  }

  StopToken match() const { return match_.get_token(); }

  // The order of these members matters: settings_ refers to store_, table_ to loop_, and prompts_
  // to both table_ and settings_, so each is built after what it uses and destroyed before it.
  ManualLoop loop_;
  MemoryPreferenceStore store_;
  AppSettings settings_{store_};
  StopSource match_;  // the stop of the match the questions belong to
  TableScene table_{loop_};
  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  std::unique_ptr<TablePrompts> prompts_;
};

TEST_F(TablePromptsTest, WidowQuestionShowsThePointsAndCompletesWithTheAnswer) {
  Outcome<bool> outcome;
  Task<void> waiting = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, match()), &outcome);
  // The asking coroutine runs up to its first wait within the call, so the panel is already there.
  EXPECT_EQ(shown(*prompts_),
            (std::vector<std::string>{
                "These three are worth 21 points, and they count to you whether you take them or not.", "Take",
                "Refuse"}));
  ASSERT_NE(prompts_->openPrompt(), nullptr);
  EXPECT_EQ(prompts_->openPrompt()->kind(), PromptKind::widow);

  // A second question while one is open is refused.
  Task<void> refused = prompts_->askClearTrick(match());
  // The refusal is thrown inside the coroutine, so it arrives through the finished task and not at
  // the call itself.
  ASSERT_TRUE(refused.isReady());
  EXPECT_THROW(refused.result(), StateError);

  tap(*prompts_, "Refuse");
  EXPECT_TRUE(outcome.done);
  // An outcome without a value does not equal false, so this also proves that an answer arrived.
  EXPECT_EQ(outcome.value, false);
  EXPECT_EQ(prompts_->openPrompt(), nullptr);
  EXPECT_TRUE(shown(*prompts_).empty());
}

// A card pressed while a question is open is the question's business: the table says nothing, and
// says that it is not the player's turn again once the question is answered.
TEST_F(TablePromptsTest, APressOnACardUnderAnOpenQuestionSaysNothing) {
  HumanTurn turn;  // followed, but no card asked for
  table_.followTurn(&turn);
  dealTen();
  const std::string notYourTurn(i18n::text(Language::english, i18n::Text::playRefusedNotYourTurn));
  Outcome<bool> widow;
  const struct {
    std::function<Task<void>()> ask;
    const char* answer;
  } questions[] = {
      {[&] { return prompts_->askClearTrick(match()); }, "OK"},
      {[&] { return watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, match()), &widow); }, "Refuse"},
  };
  for (const auto& question : questions) {
    table_.setStatus(std::nullopt);
    Task<void> waiting = question.ask();
    pressCard(cardOf(1));
    EXPECT_EQ(table_.status(), "") << question.answer;
    tap(*prompts_, question.answer);
    pressCard(cardOf(1));
    EXPECT_EQ(table_.status(), notYourTurn) << question.answer;
  }
  table_.followTurn(nullptr);
}

TEST_F(TablePromptsTest, PutBackCountsDownAsCardsAreChosenOnTheTableAndAnswersTheChosenCards) {
  dealTen();
  CardList hand;
  for (int number = 1; number <= 10; ++number) hand.push_back(cardOf(number));
  Outcome<CardList> outcome;
  Task<void> waiting = watch(prompts_->askDiscard(hand, 3, match()), &outcome);
  EXPECT_TRUE(table_.isChoosingPutBack());
  EXPECT_EQ(shown(*prompts_), std::vector<std::string>{"Put 3 more cards back"});
  // While cards are missing the panel has no OK button, so Enter has nothing to press.
  EXPECT_FALSE(prompts_->activateDefault());

  // A refresh with nothing changed keeps the panel as it is.
  GtkWidget* before = prompts_->layer().panel();
  prompts_->refresh();
  // The same widget pointer shows that the panel was kept and not rebuilt with equal texts.
  EXPECT_EQ(prompts_->layer().panel(), before);

  pressCard(cardOf(7));
  EXPECT_EQ(shown(*prompts_), std::vector<std::string>{"Put 2 more cards back"});
  pressCard(cardOf(2));
  EXPECT_EQ(shown(*prompts_), std::vector<std::string>{"Put one more card back"});
  pressCard(cardOf(9));
  EXPECT_EQ(shown(*prompts_), (std::vector<std::string>{"Their points still count to you.", "OK"}));
  EXPECT_FALSE(outcome.done);

  EXPECT_TRUE(prompts_->activateDefault());  // Enter
  ASSERT_TRUE(outcome.done);
  // The answer keeps the order of choosing, 7, 2, 9, and is not sorted by card number.
  EXPECT_EQ(outcome.value, (CardList{cardOf(7), cardOf(2), cardOf(9)}));
  EXPECT_FALSE(table_.isChoosingPutBack());
  EXPECT_TRUE(table_.playable().empty());
  EXPECT_TRUE(shown(*prompts_).empty());
}

TEST_F(TablePromptsTest, LessonHidesTheQuestionUntilGotItWhichTurnsTheTutorialOff) {
  // The store starts empty, so this relies on the tutorial being on by default.
  ASSERT_TRUE(settings_.tutorialMode());
  Outcome<bool> lesson;
  Task<void> lessonWait = watchVoid(prompts_->showLesson(match()), &lesson);
  Outcome<bool> widow;
  // Asked while the lesson is up: the question opens and waits, but its panel is held back.
  Task<void> widowWait = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, match()), &widow);
  EXPECT_TRUE(prompts_->isLessonShown());
  EXPECT_NE(prompts_->layer().cover(), nullptr);
  EXPECT_EQ(shown(*prompts_).front(), "Twelve trumps, one suit");

  EXPECT_TRUE(prompts_->activateDefault());  // Enter answers "Got it"
  EXPECT_TRUE(lesson.done);
  EXPECT_FALSE(settings_.tutorialMode());
  // Reads the store itself, to show that the change was written through and not just held by the
  // settings object.
  EXPECT_EQ(store_.getBool(prefkeys::kTutorialMode), false);
  EXPECT_EQ(prompts_->layer().cover(), nullptr);
  // Dismissing the lesson refreshes the layer, which brings out the waiting question without
  // another call.
  EXPECT_EQ(shown(*prompts_).back(), "Refuse");
  EXPECT_FALSE(widow.done);
  match_.request_stop();  // while the outcome it writes still lives
  EXPECT_TRUE(widow.stopped);
}

TEST_F(TablePromptsTest, GameOverReplacesTheQuestionAndAnswersTheChoice) {
  Outcome<bool> widow;
  Task<void> widowWait = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kClubs6}, match()), &widow);
  Outcome<MatchOverChoice> over;
  // Seat 2 is the goat with 12 marks. Since that is not the human's seat, the title stays neutral
  // and a line names Porthos.
  Task<void> overWait = watch(prompts_->showMatchOver({2, {3, 5, 12}}, {"You", "Athos", "Porthos"}, match()), &over);
  EXPECT_EQ(shown(*prompts_), (std::vector<std::string>{"Game over", "Porthos is the goat", "You", "3", "Athos", "5",
                                                        "Porthos", "12", "Play Again", "Menu"}));
  // Choosing completes the summary alone. With the summary gone, the widow question counts as the
  // current one again.
  tap(*prompts_, "Menu");
  EXPECT_EQ(over.value, MatchOverChoice::menu);
  EXPECT_FALSE(prompts_->isMatchOverShown());
  // The replaced question was never answered: it waits behind until its match stops.
  EXPECT_FALSE(widow.done);
  match_.request_stop();
  EXPECT_TRUE(widow.stopped);
}

// A language change shows the open panel again in the new language and names, still answerable.
TEST_F(TablePromptsTest, ALanguageChangeShowsTheQuestionAndTheGameOverAgainInTheNewLanguage) {
  Outcome<bool> widow;
  Task<void> widowWait = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, match()), &widow);
  prompts_->setLanguage(Language::russian, {"Вы", "Атос", "Портос"});
  EXPECT_EQ(shown(*prompts_),
            (std::vector<std::string>{"В этих трёх картах 21 очко, и они запишутся вам, возьмёте вы их или нет.", "Беру",
                                      "Отказ"}));
  tap(*prompts_, "Беру");
  EXPECT_EQ(widow.value, true);

  Outcome<MatchOverChoice> over;
  Task<void> overWait = watch(prompts_->showMatchOver({2, {3, 5, 12}}, {"Вы", "Атос", "Портос"}, match()), &over);
  prompts_->setLanguage(Language::english, {"You", "Athos", "Porthos"});
  EXPECT_EQ(shown(*prompts_), (std::vector<std::string>{"Game over", "Porthos is the goat", "You", "3", "Athos", "5",
                                                        "Porthos", "12", "Play Again", "Menu"}));
  tap(*prompts_, "Play Again");
  EXPECT_EQ(over.value, MatchOverChoice::playAgain);
}

TEST_F(TablePromptsTest, TheMatchsStopTakesDownWhatWasShownForItAndEndsItsWaits) {
  dealTen();
  CardList hand;
  for (int number = 1; number <= 10; ++number) hand.push_back(cardOf(number));
  Outcome<CardList> putBack;
  Task<void> putBackWait = watch(prompts_->askDiscard(hand, 3, match()), &putBack);
  // One card is already chosen when the stop comes, so the check for an empty choice below has
  // something to clear.
  pressCard(cardOf(4));
  Outcome<bool> lesson;
  Task<void> lessonWait = watchVoid(prompts_->showLesson(match()), &lesson);
  // The summary of another match (a finished one, shown until that one is put down) stays.
  StopSource finished;
  Outcome<MatchOverChoice> over;
  Task<void> overWait =
      watch(prompts_->showMatchOver({1, {0, 12, 2}}, {"You", "Athos", "Porthos"}, finished.get_token()), &over);

  // One request ends both waits made with this token: the put-back question and the lesson that
  // was covering it.
  match_.request_stop();
  EXPECT_TRUE(putBack.stopped);
  EXPECT_TRUE(lesson.stopped);
  EXPECT_FALSE(table_.isChoosingPutBack());
  EXPECT_TRUE(table_.chosenPutBack().empty());
  EXPECT_EQ(prompts_->openPrompt(), nullptr);
  EXPECT_FALSE(prompts_->isLessonShown());
  EXPECT_EQ(prompts_->layer().cover(), nullptr);
  EXPECT_TRUE(settings_.tutorialMode()) << "a stopped lesson was not dismissed";
  EXPECT_FALSE(over.done);
  // With the lesson gone, the summary that it had been hiding is drawn, since its own stop is
  // still unrequested.
  EXPECT_EQ(shown(*prompts_).front(), "Game over");

  finished.request_stop();
  EXPECT_TRUE(over.stopped);
  EXPECT_EQ(prompts_->layer().panel(), nullptr);
}

TEST_F(TablePromptsTest, AStopAfterTheAnswerChangesNothingAndTheNextMatchAsksAfresh) {
  Outcome<bool> first;
  Task<void> firstWait = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, match()), &first);
  tap(*prompts_, "Take");
  // The question was answered before this, and answering dropped its stop callback, so the late
  // stop finds nothing to take down.
  match_.request_stop();
  EXPECT_EQ(first.value, true);
  EXPECT_FALSE(first.stopped);

  // A question of the stopped match that was never answered does not keep the next one out.
  StopSource stopped;
  Outcome<bool> clearing;
  Task<void> clearWait = watchVoid(prompts_->askClearTrick(stopped.get_token()), &clearing);
  stopped.request_stop();
  ASSERT_TRUE(clearing.stopped);
  StopSource next;
  Outcome<bool> second;
  // Opening this question replaces the stopped one still held by the prompts, which destroys the
  // old promise. Its waiter must already have ended through the stop by then.
  Task<void> secondWait = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, next.get_token()), &second);
  EXPECT_EQ(shown(*prompts_).back(), "Refuse");
  tap(*prompts_, "Refuse");
  EXPECT_EQ(second.value, false);
  // An error text here would mean that the old waiter heard of its lost promise and not just of
  // the stop.
  EXPECT_TRUE(clearing.failure.empty()) << clearing.failure;

  // Asked for a match that is over already: nothing shows.
  Outcome<bool> late;
  // The token's stop was requested earlier, so the wait ends during this call and no panel is left
  // behind.
  Task<void> lateWait = watch(prompts_->askWidow({kHeartsAce, kHeartsTen, kSpadesSix}, match()), &late);
  EXPECT_TRUE(late.stopped);
  EXPECT_EQ(prompts_->layer().panel(), nullptr);
}

TEST_F(TablePromptsTest, PromptsThatGoWithAWaitNobodyStoppedFailItInsteadOfLeavingItHanging) {
  Outcome<bool> round;
  Task<void> roundWait = watchVoid(
      prompts_->showRoundResult({0, true, 80, 40, {0, 0, 0}, {0, 2, 2}}, {"You", "Athos", "Porthos"}, match()),
      &round);
  // Destroys the prompts while the round question is open and its stop unrequested; losing the
  // promise is then what ends the wait.
  prompts_.reset();
  EXPECT_TRUE(round.done);
  // The wait ends as an ordinary error, so a caller can tell it from a match that was stopped.
  EXPECT_FALSE(round.stopped);
  EXPECT_EQ(round.failure, "promise abandoned before it was answered");
}

}  // namespace
}  // namespace tamrik::table
