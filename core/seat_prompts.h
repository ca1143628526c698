// The pieces of the human seat's contract: a prompt is a one-shot question with a pending answer, and
// a pending play accepts only one of the cards marked playable. The session that shows them on the
// table owns them; stopping a match fails whatever is pending with StopSignal.
#pragma once

#include <optional>

#include "base/errors.h"
#include "base/promise.h"
#include "core/card_types.h"

namespace tamrik {

// A question with one answer. Answering twice fails with StateError "prompt answered twice".
template <typename T>
class Prompt {
 public:
  Future<T> answer() const { return answer_.future(); }
  bool isAnswered() const { return answer_.isAnswered(); }

  void respond(T value) {
    if (answer_.isAnswered()) throw StateError("prompt answered twice");
    answer_.complete(std::move(value));
  }
  // Fails the pending answer with StopSignal; does nothing once answered.
  void stop() {
    if (!answer_.isAnswered()) answer_.fail(StopSignal());
  }

 private:
  Promise<T> answer_;
};

// The put-back question: exactly `count` cards. A wrong number fails with ArgumentError named "cards",
// "expected " + count; confirming is only offered when that many cards are selected.
class DiscardPrompt {
 public:
  explicit DiscardPrompt(int count) : count_(count) {}

  int count() const { return count_; }
  bool canConfirm(std::size_t selectedCount) const { return selectedCount == static_cast<std::size_t>(count_); }
  Future<CardList> answer() const { return prompt_.answer(); }
  bool isAnswered() const { return prompt_.isAnswered(); }

  void respond(const CardList& cards) {
    if (prompt_.isAnswered()) throw StateError("prompt answered twice");
    if (!canConfirm(cards.size())) throw ArgumentError("cards", "expected " + std::to_string(count_));
    prompt_.respond(cards);
  }
  void stop() { prompt_.stop(); }

 private:
  int count_;
  Prompt<CardList> prompt_;
};

// The human seat's card play: at most one play pending at a time, answered only with a playable card.
class PendingPlay {
 public:
  // Marks `playable` and waits for one of them. REQUIRES: no play is pending.
  Future<Card> begin(const CardList& playable) {
    if (isPending()) throw StateError("a play is already pending");
    playable_ = playable;
    answer_.emplace();
    return answer_->future();
  }

  bool isPending() const { return answer_ && !answer_->isAnswered(); }
  bool isPlayable(Card card) const { return isPending() && playable_.contains(card); }
  // The cards marked playable while a play is pending; empty otherwise.
  CardList playable() const { return isPending() ? playable_ : CardList{}; }

  // Plays `card` if a play is pending and the card is playable: clears the marks and answers. Any
  // other card, or no pending play, is ignored and returns false.
  bool tryPlay(Card card) {
    if (!isPlayable(card)) return false;
    playable_.clear();
    answer_->complete(card);
    return true;
  }

  // Fails the pending play with StopSignal; does nothing when none is pending.
  void stop() {
    playable_.clear();
    if (isPending()) answer_->fail(StopSignal());
  }

 private:
  CardList playable_;
  std::optional<Promise<Card>> answer_;
};

}  // namespace tamrik
