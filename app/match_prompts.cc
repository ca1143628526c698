#include "app/match_prompts.h"

#include <utility>

namespace tamrik {

namespace {

Task<Card> playedCard(Future<Card> answer) { co_return co_await answer; }

}  // namespace

Task<Card> HumanTurn::ask(CardList playable, StopToken stop) {
  if (isPending()) throw StateError("a play is already pending");
  playable_ = CardSet::of(playable);
  stop_ = std::move(stop);
  // Replaces a play that was stopped: its wait has failed already, so dropping it is not heard.
  answer_.emplace();
  Task<Card> waiting = untilStopped(playedCard(answer_->future()), stop_);
  if (onChanged) onChanged();
  return waiting;
}

bool HumanTurn::play(Card card) {
  if (!mayPlay(card)) return false;
  playable_ = {};
  // Taken out first: the answer resumes the match at once, and the match may ask again.
  Promise<Card> answer = std::move(*answer_);
  answer_.reset();
  if (onChanged) onChanged();
  answer.complete(card);
  return true;
}

}  // namespace tamrik
