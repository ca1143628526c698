// TablePrompts: the match session's questions (MatchPrompts) shown on the table. It keeps the open
// question, the game-over summary and the lesson, and rebuilds the panel layer (prompts_view.h) from
// them after every change: the lesson hides everything else, the game-over summary replaces any
// question, otherwise the open question is shown at its anchor.
//
// While the put-back question is open the table's put-back choice is on (the whole hand is playable
// and presses choose cards); the panel counts down as cards are chosen and OK answers with the chosen
// cards. "Got it" turns the tutorial setting off (stored at once) before the lesson's wait completes.
//
// It takes over the table's onPutBackChanged and onCancel hooks: cancelling the table cancels what is
// open here. REQUIRES: the host overlay, the table and the settings outlive it. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/app_settings.h"
#include "app/match_prompts.h"
#include "base/promise.h"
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
  // Cancels what is open (its waits fail with StopSignal) and gives the table's hooks back.
  ~TablePrompts() override;

  // A question while another is open, a second game-over summary or a second lesson is a programming
  // error: StateError.
  Task<bool> askWidow(CardList widow) override;
  Task<CardList> askDiscard(CardList selectable, int count) override;
  Task<void> askClearTrick() override;
  Task<void> showRoundResult(RoundRecord record, SeatNames names) override;
  Task<MatchOverChoice> showMatchOver(MatchResult result, SeatNames names) override;
  Task<void> showLesson() override;
  void markPlayable(CardList cards) override;
  void cancel() override;

  // Enter: answers the shown panel's default button; false when nothing was answered.
  bool activateDefault() { return layer_.activateDefault(); }
  // Rebuilds the shown panel (the game screen calls it after the table session changed).
  void refresh();

  const TablePrompt* openPrompt() const { return prompt_.get(); }
  bool isLessonShown() const { return lesson_.has_value(); }
  bool isMatchOverShown() const { return matchOver_.has_value(); }
  const PromptLayer& layer() const { return layer_; }

 private:
  void open(std::shared_ptr<TablePrompt> prompt);
  // Answers the open prompt of kind Prompt with `value` after taking it off the table.
  template <typename Prompt, typename... Value>
  void answerOpen(Value... value);
  void confirmPutBack();
  void answerMatchOver(MatchOverChoice choice);
  void dismissLesson();

  TableScene& table_;
  AppSettings& settings_;
  PromptLayer layer_;
  std::shared_ptr<TablePrompt> prompt_;
  SeatNames roundNames_;
  std::optional<Promise<MatchOverChoice>> matchOver_;
  std::optional<MatchResult> result_;
  SeatNames resultNames_;
  std::optional<Promise<void>> lesson_;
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
};

}  // namespace tamrik::table
