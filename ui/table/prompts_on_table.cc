#include "ui/table/prompts_on_table.h"

#include "base/errors.h"

namespace tamrik::table {

TablePrompts::TablePrompts(GtkOverlay* host, TableScene& table, AppSettings& settings, i18n::Language language,
                           MakeButton makeButton)
    : table_(table),
      settings_(settings),
      layer_(host, language, std::move(makeButton), [this]() -> std::optional<TableRows> {
        // Before the card pictures are in, the table is not laid out for play: panels stand mid-height.
        if (!table_.hasCardArt()) return std::nullopt;
        const TableGrid& grid = table_.grid();
        return TableRows{grid.centerRowBottom(), grid.handTop};
      }) {
  table_.onCancel = [this] { cancel(); };
}

TablePrompts::~TablePrompts() {
  cancel();
  table_.onCancel = nullptr;
  table_.onPutBackChanged = nullptr;
}

void TablePrompts::open(std::shared_ptr<TablePrompt> prompt) {
  if (prompt_) throw StateError("a prompt is already open");
  prompt_ = std::move(prompt);
  ++promptSerial_;
  refresh();
}

template <typename Prompt, typename... Value>
void TablePrompts::answerOpen(Value... value) {
  // Off the table first, so the waiter (resumed by the answer) finds the table clear.
  const std::shared_ptr<TablePrompt> open = std::move(prompt_);
  prompt_.reset();
  refresh();
  if (auto* prompt = dynamic_cast<Prompt*>(open.get())) prompt->answer(value...);
}

Task<bool> TablePrompts::askWidow(CardList widow) {
  auto prompt = std::make_shared<WidowPrompt>(widow);
  Future<bool> answer = prompt->result();
  open(prompt);
  co_return co_await answer;
}

Task<CardList> TablePrompts::askDiscard(CardList selectable, int count) {
  if (prompt_) throw StateError("a prompt is already open");
  auto prompt = std::make_shared<DiscardPrompt>(count);
  Future<CardList> answer = prompt->result();
  table_.beginPutBack(count);
  table_.setPlayable(CardSet::of(selectable));
  table_.onPutBackChanged = [this] { refresh(); };
  open(prompt);
  co_return co_await answer;
}

Task<void> TablePrompts::askClearTrick() {
  auto prompt = std::make_shared<ClearTrickPrompt>();
  Future<void> answer = prompt->result();
  open(prompt);
  co_await answer;
}

Task<void> TablePrompts::showRoundResult(RoundRecord record, SeatNames names) {
  auto prompt = std::make_shared<RoundResultPrompt>(record);
  Future<void> answer = prompt->result();
  roundNames_ = std::move(names);
  open(prompt);
  co_await answer;
}

Task<MatchOverChoice> TablePrompts::showMatchOver(MatchResult result, SeatNames names) {
  if (matchOver_) throw StateError("the game-over summary is already shown");
  result_ = result;
  resultNames_ = std::move(names);
  matchOver_.emplace();
  Future<MatchOverChoice> answer = matchOver_->future();
  refresh();
  co_return co_await answer;
}

Task<void> TablePrompts::showLesson() {
  if (lesson_) throw StateError("the lesson is already shown");
  lesson_.emplace();
  Future<void> answer = lesson_->future();
  refresh();
  co_await answer;
}

void TablePrompts::markPlayable(CardList cards) { table_.setPlayable(CardSet::of(cards)); }

void TablePrompts::confirmPutBack() {
  auto* prompt = dynamic_cast<DiscardPrompt*>(prompt_.get());
  if (prompt == nullptr || static_cast<int>(table_.chosenPutBack().size()) != prompt->count()) return;
  const CardList chosen = table_.chosenPutBack();
  table_.onPutBackChanged = nullptr;
  table_.endPutBack();
  table_.setPlayable({});
  answerOpen<DiscardPrompt>(chosen);
}

void TablePrompts::answerMatchOver(MatchOverChoice choice) {
  if (!matchOver_) return;
  Promise<MatchOverChoice> answer = std::move(*matchOver_);
  matchOver_.reset();
  result_.reset();
  refresh();
  answer.complete(choice);
}

void TablePrompts::dismissLesson() {
  if (!lesson_) return;
  settings_.setTutorialMode(false);
  Promise<void> answer = std::move(*lesson_);
  lesson_.reset();
  refresh();
  answer.complete();
}

void TablePrompts::cancel() {
  std::shared_ptr<TablePrompt> prompt = std::move(prompt_);
  prompt_.reset();
  std::optional<Promise<MatchOverChoice>> matchOver = std::move(matchOver_);
  matchOver_.reset();
  result_.reset();
  std::optional<Promise<void>> lesson = std::move(lesson_);
  lesson_.reset();
  if (prompt && prompt->kind() == PromptKind::discard) {
    table_.onPutBackChanged = nullptr;
    if (table_.isChoosingPutBack()) table_.endPutBack();
  }
  layer_.clear();
  shown_.reset();
  // Last: a failed waiter may go on at once (and tear the table down).
  if (prompt) prompt->cancel();
  if (matchOver && !matchOver->isAnswered()) matchOver->fail(StopSignal());
  if (lesson && !lesson->isAnswered()) lesson->fail(StopSignal());
}

void TablePrompts::refresh() {
  // The game screen refreshes after every change of the match; a panel that would look the same is
  // kept, so a refresh costs nothing and never interrupts a press on one of its buttons.
  const OverlayContent content = overlayContent(lesson_.has_value(), matchOver_.has_value(), prompt_ != nullptr);
  const ShownPanel panel{content, lesson_.has_value(), content == OverlayContent::prompt ? promptSerial_ : 0,
                         static_cast<int>(table_.chosenPutBack().size())};
  if (shown_ == panel) return;
  shown_ = panel;
  switch (content) {
    case OverlayContent::nothing:
      if (lesson_) {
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
  switch (prompt_->kind()) {
    case PromptKind::widow: {
      layer_.showWidow(static_cast<const WidowPrompt&>(*prompt_).widow(),
                       [this](bool take) { answerOpen<WidowPrompt>(take); });
      return;
    }
    case PromptKind::discard: {
      const int count = static_cast<const DiscardPrompt&>(*prompt_).count();
      layer_.showDiscard(count, static_cast<int>(table_.chosenPutBack().size()), [this] { confirmPutBack(); });
      return;
    }
    case PromptKind::clearTrick:
      layer_.showClearTrick([this] { answerOpen<ClearTrickPrompt>(); });
      return;
    case PromptKind::roundResult:
      layer_.showRoundResult(static_cast<const RoundResultPrompt&>(*prompt_).record(), roundNames_,
                             [this] { answerOpen<RoundResultPrompt>(); });
      return;
  }
}

}  // namespace tamrik::table
