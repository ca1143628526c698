/*
 * Shows questions over the table and hands the answers to the coroutines awaiting them. An ask
 * stores its prompt, refreshes the panel and waits; a button then clears the stored state,
 * refreshes and completes the promise, which resumes the waiter. The game-over summary and the
 * lesson follow the same path with promises of their own, so either can be up while a prompt is
 * open beneath. A stop ends the wait without an answer. refresh() is the one place that picks the
 * panel, so state must be set before it is called.
 */
#include "ui/table/prompts_on_table.h"

#include "base/errors.h"

namespace tamrik::table {

namespace {

// Turns a future into a task, the form passed to untilStopped.
template <typename T>
Task<T> answerOf(Future<T> answer) {
  co_return co_await answer;
}

}  // namespace

TablePrompts::TablePrompts(GtkOverlay* host, TableScene& table, AppSettings& settings, i18n::Language language,
                           MakeButton makeButton)
    : table_(table),
      settings_(settings),
      layer_(host, language, std::move(makeButton), [this]() -> std::optional<TableRows> {
        // Before the card pictures are in, the table is not laid out for play: panels stand mid-height.
        if (!table_.hasCardArt()) return std::nullopt;
        // Read anew on each call, so a panel is placed by the table's current layout.
        const TableGrid& grid = table_.grid();
        return TableRows{grid.centerRowBottom(), grid.handTop};
      }) {}

TablePrompts::~TablePrompts() {
  // The stop callbacks go first, because they capture `this` and would otherwise reach an object
  // being torn down.
  onPromptStop_.reset();
  onMatchOverStop_.reset();
  onLessonStop_.reset();
  if (openPrompt() && openPrompt()->kind() == PromptKind::discard) endPutBack();
  table_.onPutBackChanged = nullptr;
}

const TablePrompt* TablePrompts::openPrompt() const {
  // A stopped prompt stays in prompt_ but counts as closed, so the next question can replace it.
  return prompt_ && !promptStop_.stop_requested() ? prompt_.get() : nullptr;
}

template <typename T>
Task<T> TablePrompts::ask(std::shared_ptr<TypedPrompt<T>> prompt, StopToken stop) {
  if (openPrompt()) throw StateError("a prompt is already open");
  // Taken before the prompt is moved into prompt_ on the next line.
  Future<T> answer = prompt->result();
  prompt_ = std::move(prompt);
  promptStop_ = stop;
  // Tells two successive prompts of the same kind apart, so refresh() draws the second instead of
  // keeping the first one's panel.
  ++promptSerial_;
  refresh();
  onPromptStop_.emplace(stop, [this] { questionStopped(); });
  return untilStopped(answerOf(answer), std::move(stop));
}

void TablePrompts::questionStopped() {
  // Looks at prompt_ itself, since openPrompt() already answers null once the stop is requested.
  if (prompt_ && prompt_->kind() == PromptKind::discard) endPutBack();
  refresh();
}

void TablePrompts::endPutBack() {
  // Detached first, so that ending the choice does not call back into refresh().
  table_.onPutBackChanged = nullptr;
  if (table_.isChoosingPutBack()) table_.endPutBack();
}

template <typename Prompt, typename... Value>
void TablePrompts::answerOpen(Value... value) {
  // Off the table first, so the waiter (resumed by the answer) finds the table clear.
  const std::shared_ptr<TablePrompt> open = std::move(prompt_);
  prompt_.reset();
  onPromptStop_.reset();
  refresh();
  // `open` keeps the prompt alive while its waiter resumes, even if that waiter asks the next
  // question. When no prompt was stored the cast gives null and nothing is answered.
  if (auto* prompt = dynamic_cast<Prompt*>(open.get())) prompt->answer(value...);
}

Task<bool> TablePrompts::askWidow(CardList widow, StopToken stop) {
  Task<bool> asking = ask<bool>(std::make_shared<WidowPrompt>(widow), std::move(stop));
  co_return co_await std::move(asking);
}

Task<CardList> TablePrompts::askDiscard(CardList selectable, int count, StopToken stop) {
  // ask() checks this as well, but only after beginPutBack would have altered the table's choice.
  if (openPrompt()) throw StateError("a prompt is already open");
  table_.beginPutBack(CardSet::of(selectable), count);
  // Each card picked or returned refreshes the panel, which updates the number still missing and
  // the OK button.
  table_.onPutBackChanged = [this] { refresh(); };
  Task<CardList> asking = ask<CardList>(std::make_shared<DiscardPrompt>(count), std::move(stop));
  co_return co_await std::move(asking);
}

Task<void> TablePrompts::askClearTrick(StopToken stop) {
  Task<void> asking = ask<void>(std::make_shared<ClearTrickPrompt>(), std::move(stop));
  co_await std::move(asking);
}

Task<void> TablePrompts::showRoundResult(RoundRecord record, SeatNames names, StopToken stop) {
  if (openPrompt()) throw StateError("a prompt is already open");
  // Set before ask(), whose refresh draws the panel with these names; the check above keeps an
  // open prompt's names from being replaced.
  roundNames_ = std::move(names);
  Task<void> asking = ask<void>(std::make_shared<RoundResultPrompt>(record), std::move(stop));
  co_await std::move(asking);
}

Task<MatchOverChoice> TablePrompts::showMatchOver(MatchResult result, SeatNames names, StopToken stop) {
  if (isMatchOverShown()) throw StateError("the game-over summary is already shown");
  result_ = result;
  resultNames_ = std::move(names);
  matchOver_.emplace();
  matchOverStop_ = stop;
  // The future is taken before the panel appears, as answerMatchOver moves the promise away.
  Future<MatchOverChoice> answer = matchOver_->future();
  refresh();
  onMatchOverStop_.emplace(stop, [this] { refresh(); });
  Task<MatchOverChoice> waiting = untilStopped(answerOf(answer), std::move(stop));
  co_return co_await std::move(waiting);
}

Task<void> TablePrompts::showLesson(StopToken stop) {
  if (isLessonShown()) throw StateError("the lesson is already shown");
  lesson_.emplace();
  lessonStop_ = stop;
  Future<void> answer = lesson_->future();
  refresh();
  onLessonStop_.emplace(stop, [this] { refresh(); });
  Task<void> waiting = untilStopped(answerOf(answer), std::move(stop));
  co_await std::move(waiting);
}

void TablePrompts::confirmPutBack() {
  const auto* prompt = dynamic_cast<const DiscardPrompt*>(openPrompt());
  // Null when the open prompt is of another kind or there is none. With 1 of 2 cards chosen the
  // press is ignored and the question stays open.
  if (prompt == nullptr || static_cast<int>(table_.chosenPutBack().size()) != prompt->count()) return;
  // Copied before endPutBack() ends the choice it is read from.
  const CardList chosen = table_.chosenPutBack();
  endPutBack();
  answerOpen<DiscardPrompt>(chosen);
}

void TablePrompts::answerMatchOver(MatchOverChoice choice) {
  if (!isMatchOverShown()) return;
  // Moved out so the summary can be cleared and the panel refreshed before the waiter resumes; it
  // may then show another summary without meeting the StateError.
  Promise<MatchOverChoice> answer = std::move(*matchOver_);
  matchOver_.reset();
  onMatchOverStop_.reset();
  result_.reset();
  refresh();
  answer.complete(choice);
}

void TablePrompts::dismissLesson() {
  if (!isLessonShown()) return;
  // Only a dismissal switches the setting off; a stop merely refreshes, leaving the lesson due
  // again.
  settings_.setTutorialMode(false);
  Promise<void> answer = std::move(*lesson_);
  lesson_.reset();
  onLessonStop_.reset();
  refresh();
  answer.complete();
}

void TablePrompts::setLanguage(i18n::Language language, const SeatNames& names) {
  layer_.setLanguage(language);
  roundNames_ = names;
  resultNames_ = names;
  // ShownPanel records neither language nor names, so without this reset refresh() would keep the
  // old texts.
  shown_.reset();
  refresh();
}

void TablePrompts::refresh() {
  // The game screen refreshes after every change of the match; a panel that would look the same is
  // kept, so a refresh costs nothing and never interrupts a press on one of its buttons.
  const TablePrompt* const prompt = openPrompt();
  const OverlayContent content = overlayContent(isLessonShown(), isMatchOverShown(), prompt != nullptr);
  // The lesson yields OverlayContent::nothing, so it has to be counted separately as an open
  // panel.
  table_.setPanelOpen(isLessonShown() || content != OverlayContent::nothing);
  // The chosen count is part of the comparison: going from 1 to 2 cards must redraw the put-back
  // panel. The serial is 0 unless a prompt is showing, so a prompt opened under the summary does
  // not redraw it.
  const ShownPanel panel{content, isLessonShown(), content == OverlayContent::prompt ? promptSerial_ : 0,
                         static_cast<int>(table_.chosenPutBack().size())};
  if (shown_ == panel) return;
  shown_ = panel;
  switch (content) {
    case OverlayContent::nothing:
      if (isLessonShown()) {
        layer_.showLesson([this] { dismissLesson(); });
      } else {
        layer_.clear();
      }
      return;
    case OverlayContent::gameOver:
      layer_.showGameOver(*result_, resultNames_, [this](MatchOverChoice choice) { answerMatchOver(choice); });
      return;
    case OverlayContent::prompt:
      break;
  }
  // `prompt` is not null here, as overlayContent answers `prompt` only when there is one. The
  // casts below rely on each prompt class passing its own kind to the base constructor.
  switch (prompt->kind()) {
    case PromptKind::widow: {
      layer_.showWidow(static_cast<const WidowPrompt&>(*prompt).widow(),
                       [this](bool take) { answerOpen<WidowPrompt>(take); });
      return;
    }
    case PromptKind::discard: {
      const int count = static_cast<const DiscardPrompt&>(*prompt).count();
      layer_.showDiscard(count, static_cast<int>(table_.chosenPutBack().size()), [this] { confirmPutBack(); });
      return;
    }
    case PromptKind::clearTrick:
      layer_.showClearTrick([this] { answerOpen<ClearTrickPrompt>(); });
      return;
    case PromptKind::roundResult:
      layer_.showRoundResult(static_cast<const RoundResultPrompt&>(*prompt).record(), roundNames_,
                             [this] { answerOpen<RoundResultPrompt>(); });
      return;
  }
}

}  // namespace tamrik::table
