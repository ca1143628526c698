/*
 * Plays one match between three computer seats and turns their decisions into training rows.
 * SelfPlayer::play() draws the line-up, then wraps each seat's policy in a RecordingSeat that may
 * replace a round decision by a random one. The three seats collect rows in one shared RoundRows,
 * and RoundLabeller moves these to the match's batch when the round is scored. The random
 * generators are seeded from the match seed, so adding, dropping or reordering a draw changes the
 * rows that a seed gives.
 */
#include "tools/train/selfplay_match.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "players/bot_seat.h"
#include "players/master_player.h"
#include "players/nn/random_net.h"

namespace tamrik::train {
namespace {

using players::MasterSearch;
using players::SimState;

// A world row whose target may wait for the round's end.
struct PendingWorldRow {
  SparseRow row;
  int view;
  // Set when the position was searched out exactly; otherwise roundScored() uses what the round
  // really cost this view.
  std::optional<float> target;
};

// What a round leaves until its end is known.
struct RoundRows {
  std::vector<PendingWorldRow> world;
  std::vector<std::tuple<SparseRow, Card, CardList>> play;
  // At most one row a round: a later refusal or put-back overwrites an earlier one, so the last
  // decision about the widow is what remains.
  std::optional<SparseRow> hand;
};

// How a recorded seat decides when it does not explore.
class SeatPolicy {
 public:
  virtual ~SeatPolicy() = default;
  virtual bool takeWidow(const WidowRequest& request) = 0;
  virtual CardList discard(const DiscardRequest& request) = 0;
  // `putBack`: the cards this seat put back this round, whoever chose them.
  virtual Card play(const PlayRequest& request, const CardList& putBack) = 0;
};

// Takes the result of a task that has already finished. Nothing here could resume a waiting one,
// so an unfinished task is an error and not a reason to wait.
template <typename T>
T answered(Task<T> task) {
  if (!task.isReady()) throw std::runtime_error("a computer seat waited for something");
  return task.result();
}

// A rule-based seat, whose answers are ready at once.
class RulePolicy final : public SeatPolicy {
 public:
  explicit RulePolicy(std::unique_ptr<SeatController> seat) : seat_(std::move(seat)) {}
  bool takeWidow(const WidowRequest& request) override { return answered(seat_->takeWidow(request)); }
  CardList discard(const DiscardRequest& request) override { return answered(seat_->discard(request)); }
  Card play(const PlayRequest& request, const CardList&) override { return answered(seat_->play(request)); }

 private:
  std::unique_ptr<SeatController> seat_;
};

// The Master's decisions as players::MasterPlayer makes them, except that its plays as soloist
// know the put-back it really made, which exploration may have chosen for it.
class MasterPolicy final : public SeatPolicy {
 public:
  MasterPolicy(players::ModelSet& models, std::uint32_t seed)
      : search_(models, [] { return std::chrono::steady_clock::time_point{}; }), rng_(seed) {}

  bool takeWidow(const WidowRequest& request) override {
    return search_.takeWidow(request.seat, request.hand, request.widow, request.marks);
  }
  CardList discard(const DiscardRequest& request) override {
    return search_.bestDiscard(request.seat, request.handBefore, request.widow, request.marks).cards;
  }
  Card play(const PlayRequest& request, const CardList& putBack) override {
    // The seat test matters beyond hiding the cards from opponents: RecordingSeat empties its list
    // when asked about the widow, so a seat that was not asked may still hold an earlier round's
    // put-back.
    const CardList discards = request.soloist == request.seat ? putBack : CardList{};
    return search_.choosePlay(players::masterView(request), discards, players::SearchConfig{}, rng_).card;
  }

 private:
  MasterSearch search_;
  DealRng rng_;
};

// Stands between the match and a policy, recording what was decided, whoever decided it. The rows
// and the label search are shared with the other seats by reference and need no lock, because a
// match runs on one thread.
class RecordingSeat final : public SeatController {
 public:
  RecordingSeat(std::unique_ptr<SeatPolicy> policy, Exploration exploration, bool recordPlays, std::uint32_t seed,
                RoundRows& rows, MasterSearch& labels)
      : policy_(std::move(policy)),
        exploration_(exploration),
        recordPlays_(recordPlays),
        rng_(seed),
        rows_(rows),
        labels_(labels) {}

  Task<bool> takeWidow(WidowRequest request) override {
    putBack_.clear();
    // The first draw picks chance or policy, the second tosses the coin. With randomWidowOneIn = 1
    // the first draw is always 0, so the policy is not asked; with 8 it decides seven times in
    // eight.
    const bool take = rng_.nextBelow(exploration_.randomWidowOneIn) == 0 ? rng_.nextBelow(2) == 0
                                                                          : policy_->takeWidow(request);
    // A refusal is recorded here with the hand as it stands. Taking the widow leaves the row to
    // discard(), which knows the hand that results.
    if (!take) {
      std::array<float, players::kHandFeatureCount> features{};
      players::handFeatures(request.seat, {}, true, request.hand, request.marks, features);
      rows_.hand = sparse(features);
    }
    co_return take;
  }

  Task<CardList> discard(DiscardRequest request) override {
    if (rng_.nextBelow(exploration_.randomPutBackOneIn) == 0) {
      // Drawing from a copy and removing each card drawn gives three different cards. They are
      // appended to putBack_, which relies on takeWidow() having emptied it earlier in the round.
      CardList pool = request.hand;
      for (int k = 0; k < 3; ++k) {
        const Card card = pool[rng_.nextBelow(static_cast<std::uint32_t>(pool.size()))];
        pool.eraseValue(card);
        putBack_.push_back(card);
      }
    } else {
      putBack_ = policy_->discard(request);
    }
    CardList kept;
    for (Card card : request.hand) {
      if (!putBack_.contains(card)) kept.push_back(card);
    }
    std::array<float, players::kHandFeatureCount> features{};
    players::handFeatures(request.seat, putBack_, false, kept, request.marks, features);
    rows_.hand = sparse(features);
    co_return putBack_;
  }

  Task<Card> play(const PlayRequest& request) override {
    recordWorld(request);
    const Card card = policy_->play(request, putBack_);
    // The draw comes last, so forced plays and seats whose plays are not recorded use up no random
    // number. Swapping the tests would shift the seat's later draws.
    if (recordPlays_ && request.legal.size() > 1 && rng_.nextBelow(4) == 0) {
      const CardList discards = request.soloist == request.seat ? putBack_ : CardList{};
      const players::CardTracker tracker = players::trackCards(request, discards);
      std::array<float, players::kPlayFeatureCount> features{};
      players::playFeatures(request, tracker, features);
      rows_.play.emplace_back(sparse(features), card, request.legal);
    }
    return Task<Card>::ready(card);
  }

 private:
  void recordWorld(const PlayRequest& request) {
    const InlineVector<int, 3> views = worldViews(request);
    // Leaves before the label search, which would be wasted on a position without views.
    if (views.size() == 0) return;
    const SimState state{*request.hands, request.trick, request.points, request.soloist};
    // One search on the true hands serves every view. At 18 cards, as before the second trick's
    // lead, there is no exact target and the rows wait; one card later, at 17, there is.
    const std::optional<std::array<float, 3>> targets = exactWorldTargets(labels_, state);
    for (int view : views) {
      std::array<float, players::kWorldFeatureCount> features{};
      players::worldFeatures(view, state, features);
      rows_.world.push_back({sparse(features), view, targets ? std::optional((*targets)[view]) : std::nullopt});
    }
  }

  std::unique_ptr<SeatPolicy> policy_;
  const Exploration exploration_;
  const bool recordPlays_;
  DealRng rng_;
  RoundRows& rows_;
  MasterSearch& labels_;
  CardList putBack_;
};

// Labels each round's rows when its score is known and adds them to the match's batch.
class RoundLabeller final : public QuietObserver {
 public:
  RoundLabeller(RoundRows& rows, RowBatch& batch) : rows_(rows), batch_(batch) {}

  Task<void> roundScored(RoundRecord record) override {
    for (const PendingWorldRow& pending : rows_.world) {
      const float played =
          static_cast<float>(players::markCost(pending.view, record.soloistSeat, record.soloistPoints) / 4.0);
      batch_.addWorld(pending.row, pending.target.value_or(played), pending.target.has_value());
    }
    if (rows_.hand) batch_.addHand(*rows_.hand, players::outcomeBucket(record.soloistPoints));
    for (const auto& [row, chosen, legal] : rows_.play) batch_.addPlay(row, chosen, legal);
    // The seats hold a reference to this same object, so emptying it keeps this round's rows from
    // being added again after the next one.
    rows_ = RoundRows{};
    co_return;
  }

 private:
  RoundRows& rows_;
  RowBatch& batch_;
};

// The placeholder nets of a player without models: the rule-based seats and the exact labels never
// evaluate a net, but a search is built on a model set.
players::ModelSet placeholderModels() {
  using players::randomNet;
  using players::serializeNet;
  // The order play, world, hand is the one ModelSet expects, and the model files follow it too.
  // The fixed seeds make the same nets each time.
  return players::ModelSet(serializeNet(randomNet({players::kPlayInputs, players::kPlayOutputs}, 1, true)),
                           serializeNet(randomNet({players::kWorldInputs, players::kWorldOutputs}, 2, true)),
                           serializeNet(randomNet({players::kHandInputs, players::kHandOutputs}, 3, true)));
}

players::ModelSet modelSetOf(const std::optional<std::array<players::ModelBytes, 3>>& models) {
  if (!models) return placeholderModels();
  return players::ModelSet((*models)[0], (*models)[1], (*models)[2]);
}

// Which seats are rule-based, and with what difficulty; absent for a Master seat.
using LineUp = std::array<std::optional<AiDifficulty>, 3>;

LineUp drawLineUp(bool mastersPlay, DealRng& choice) {
  LineUp lineUp;
  const auto ruleDifficulty = [&choice](std::uint32_t normalOneIn) {
    return choice.nextBelow(normalOneIn) == 0 ? AiDifficulty::normal : AiDifficulty::hard;
  };
  if (!mastersPlay) {
    for (auto& seat : lineUp) seat = ruleDifficulty(4);
    return lineUp;
  }
  const std::uint32_t kind = choice.nextBelow(10);
  // Kinds 0 to 6 give no rule-based seat, 7 and 8 give one, and 9 gives two.
  const int ruleSeats = kind < 7 ? 0 : kind < 9 ? 1 : 2;
  const auto first = static_cast<int>(choice.nextBelow(3));
  if (ruleSeats >= 1) lineUp[first] = ruleDifficulty(2);
  // The offset is 1 or 2, so the second seat differs from the first: with first = 2, a draw of 0
  // gives seat 0 and a draw of 1 gives seat 1. The right side of an assignment is evaluated first,
  // so the difficulty is drawn before the seat.
  if (ruleSeats == 2) lineUp[(first + 1 + static_cast<int>(choice.nextBelow(2))) % 3] = ruleDifficulty(2);
  return lineUp;
}

}  // namespace

// labels_ is built on models_, so it has to stay declared after it.
SelfPlayer::SelfPlayer(const std::optional<std::array<players::ModelBytes, 3>>& models)
    : mastersPlay_(models.has_value()), models_(modelSetOf(models)), labels_(models_) {}

RowBatch SelfPlayer::play(std::int64_t seed) {
  // Spreads neighbouring seeds apart and keeps these draws from following those of DealRng(seed)
  // below. The product wraps at 32 bits: seed 0 gives 1, seed 1 gives 2654435762.
  DealRng choice(static_cast<std::uint32_t>(seed) * 2654435761u + 1u);
  const LineUp lineUp = drawLineUp(mastersPlay_, choice);
  const Exploration exploration = mastersPlay_ ? kMasterMatchExploration : kRuleMatchExploration;
  RoundRows rows;
  RowBatch batch;
  RoundLabeller labeller(rows, batch);
  std::array<std::unique_ptr<SeatController>, 3> seats;
  for (int seat = 0; seat < 3; ++seat) {
    std::unique_ptr<SeatPolicy> policy;
    if (lineUp[seat]) {
      policy = std::make_unique<RulePolicy>(makeComputerSeat(*lineUp[seat], seed));
    } else {
      policy = std::make_unique<MasterPolicy>(models_, choice.next());
    }
    // In a match with Masters a rule-based seat's plays are left out, but its world and hand rows
    // are still recorded.
    const bool recordPlays = !mastersPlay_ || !lineUp[seat];
    seats[seat] = std::make_unique<RecordingSeat>(std::move(policy), exploration, recordPlays, choice.next(), rows,
                                                  labels_);
  }
  MatchRunner runner({seats[0].get(), seats[1].get(), seats[2].get()}, labeller, {}, {}, std::nullopt, DealRng(seed),
                     kDefaultRules, seed);
  // Plays the whole match within this call, since the seats answer at once; by then the labeller
  // has filled the batch.
  answered(runner.run());
  return batch;
}

}  // namespace tamrik::train
