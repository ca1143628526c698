// TablePrompts: the match session's questions (MatchPrompts) shown on the table, and the game screen's
// game-over summary and lesson. It keeps the open question, the summary and the lesson, and rebuilds
// the panel layer (prompts_view.h) from them after every change: the lesson hides everything else, the
// game-over summary replaces any question, otherwise the open question is shown at its anchor.
//
// While the put-back question is open the table's put-back choice is on (the asked cards are choosable
// and presses choose them); the panel counts down as cards are chosen and OK answers with the chosen
// cards. "Got it" turns the tutorial setting off (stored at once) before the lesson's wait completes.
//
// Each question, the game-over summary and the lesson is shown for the stop it is given (the match's):
// once that stop is requested its panel goes, the put-back choice ends, and its wait fails with
// StopSignal. It takes over the table's onPutBackChanged hook. REQUIRES: the host overlay, the table
// and the settings outlive it. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/app_settings.h"
#include "app/match_prompts.h"
#include "base/promise.h"
#include "base/stop.h"
#include "i18n/catalog.h"
#include "ui/table/prompts.h"
#include "ui/table/prompts_view.h"
#include "ui/table/table_scene.h"

namespace tamrik::table {

class TablePrompts final : public MatchPrompts {
 public:
  TablePrompts(GtkOverlay* host, TableScene& table, AppSettings& settings, i18n::Language language,
               MakeButton makeButton);
  TablePrompts(const TablePrompts&) = delete;
  TablePrompts& operator=(const TablePrompts&) = delete;
  // Takes down what is shown and gives the table's hook back. A wait whose stop was not requested
  // before then fails with StateError: its answer is gone with the prompts.
  ~TablePrompts() override;

  // A question while another is open, a second game-over summary or a second lesson is a programming
  // error: StateError.
  Task<bool> askWidow(CardList widow, StopToken stop) override;
  Task<CardList> askDiscard(CardList selectable, int count, StopToken stop) override;
  Task<void> askClearTrick(StopToken stop) override;
  Task<void> showRoundResult(RoundRecord record, SeatNames names, StopToken stop) override;

  // The game-over summary, shown until the player chooses or `stop` is requested; it replaces every
  // other panel and completes with the player's choice.
  Task<MatchOverChoice> showMatchOver(MatchResult result, SeatNames names, StopToken stop);
  // The first-deal lesson over the whole table, until "Got it" or `stop`. While it is shown the other
  // panels stay hidden (a question waits behind it).
  Task<void> showLesson(StopToken stop);

  // Enter: answers the shown panel's default button; false when nothing was answered.
  bool activateDefault() { return layer_.activateDefault(); }
  // Rebuilds the shown panel (the game screen calls it after every change of its match session).
  void refresh();
  // Shows the panel again in `language`, with `names` for the seats of the shown summaries.
  void setLanguage(i18n::Language language, const SeatNames& names);

  // The open question: asked, neither answered nor stopped; null when none.
  const TablePrompt* openPrompt() const;
  bool isLessonShown() const { return lesson_ && !lessonStop_.stop_requested(); }
  bool isMatchOverShown() const { return matchOver_ && !matchOverStop_.stop_requested(); }
  const PromptLayer& layer() const { return layer_; }

 private:
  using StopCallback = std::stop_callback<std::function<void()>>;

  // Opens `prompt` for `stop` and waits for its answer.
  template <typename T>
  Task<T> ask(std::shared_ptr<TypedPrompt<T>> prompt, StopToken stop);
  // The stop of the open question was requested: its panel and the put-back choice go.
  void questionStopped();
  void endPutBack();
  // Answers the open prompt of kind Prompt with `value` after taking it off the table.
  template <typename Prompt, typename... Value>
  void answerOpen(Value... value);
  void confirmPutBack();
  void answerMatchOver(MatchOverChoice choice);
  void dismissLesson();

  TableScene& table_;
  AppSettings& settings_;
  PromptLayer layer_;
  // What is shown, each with the stop it is shown for. A stopped one is only dropped when the next one
  // of its kind comes (or the prompts go): dropped at once, its waiter could hear the answer's loss
  // before the stop, since a stop's callbacks run in no set order.
  std::shared_ptr<TablePrompt> prompt_;
  StopToken promptStop_;
  SeatNames roundNames_;
  std::optional<Promise<MatchOverChoice>> matchOver_;
  StopToken matchOverStop_;
  std::optional<MatchResult> result_;
  SeatNames resultNames_;
  std::optional<Promise<void>> lesson_;
  StopToken lessonStop_;
  // What the layer shows now, to keep an unchanged panel on refresh.
  struct ShownPanel {
    OverlayContent content;
    bool lesson;
    std::uint64_t prompt;  // the open prompt's serial, 0 when none is shown
    int chosen;
    friend bool operator==(const ShownPanel&, const ShownPanel&) = default;
  };
  std::optional<ShownPanel> shown_;
  std::uint64_t promptSerial_ = 0;
  // Take the panels down when their stops are requested; declared last, so they go first.
  std::optional<StopCallback> onPromptStop_;
  std::optional<StopCallback> onMatchOverStop_;
  std::optional<StopCallback> onLessonStop_;
};

}  // namespace tamrik::table
