#include "players/master_search.h"

#include <cmath>
#include <limits>

namespace tamrik::players {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kMemoStartCapacity = 1024;

std::size_t hashKey(std::uint64_t key) {
  key = (key ^ (key >> 31)) * 0xBF58476D1CE4E5B9ull;
  key = (key ^ (key >> 29)) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(key ^ (key >> 32));
}

}  // namespace

std::optional<World> sampleWorld(const CardTracker& tracker, int seat, DealRng& rng) {
  // 1. The seat's own hand in card-number order; the opponents need what they still hold.
  World world;
  for (Card card : tracker.possible[seat]) world[seat].push_back(card);
  std::array<int, 3> need{};
  std::array<CardSet, 3> possible = tracker.possible;
  for (int j = 0; j < 3; ++j) need[j] = j == seat ? 0 : tracker.remaining[j];
  CardSet pool = CardSet::all() - tracker.seen;

  // 2. Place the most constrained card first (the weakest of those that the fewest seats still
  // needing cards may hold), until every opponent has its cards.
  while (need[0] > 0 || need[1] > 0 || need[2] > 0) {
    std::array<CardSet, 3> open{};
    for (int j = 0; j < 3; ++j) open[j] = need[j] > 0 ? possible[j] & pool : CardSet();
    const CardSet three = open[0] & open[1] & open[2];
    const CardSet one = CardSet(open[0].bits() ^ open[1].bits() ^ open[2].bits()) - three;
    const CardSet two = ((open[0] & open[1]) | (open[0] & open[2]) | (open[1] & open[2])) - three;
    const std::optional<Card> chosen = !one.empty() ? one.lowest() : !two.empty() ? two.lowest() : three.lowest();
    if (!chosen) return std::nullopt;
    const Card card = *chosen;

    // Candidates in ascending seat order, each weighted by the cards it still needs.
    std::array<int, 3> candidates{};
    int candidateCount = 0;
    std::uint32_t totalNeed = 0;
    for (int j = 0; j < 3; ++j) {
      if (need[j] > 0 && possible[j].contains(card)) {
        candidates[candidateCount++] = j;
        totalNeed += static_cast<std::uint32_t>(need[j]);
      }
    }
    std::int64_t v = rng.nextBelow(totalNeed);
    int receiver = candidates[candidateCount - 1];
    for (int k = 0; k < candidateCount; ++k) {
      v -= need[candidates[k]];
      if (v < 0) {
        receiver = candidates[k];
        break;
      }
    }
    world[receiver].push_back(card);
    --need[receiver];
    for (CardSet& mask : possible) mask.remove(card);
    pool.remove(card);
  }
  // 3. Cards nobody needs (the widow or the soloist's discards) stay out.
  return world;
}

MasterSearch::MasterSearch(ModelSet& models, Clock clock)
    : models_(models), clock_(std::move(clock)), memo_(kMemoStartCapacity) {}

double MasterSearch::handNetCost(int seat, const CardList& putBack, bool refused, const CardList& kept,
                                 const SeatMarks& marks) {
  static constexpr std::array<double, 6> kBucketCost{0, 4, 2, 0, 0, -2};
  handFeatures(seat, putBack, refused, kept, marks, handInput_);
  const std::span<const float> out = models_.hand().evaluate(handInput_);
  // Softmax over outputs 1-6 in double precision; output 0 is not used.
  double largest = out[1];
  for (int k = 2; k <= 6; ++k) largest = std::max(largest, static_cast<double>(out[k]));
  std::array<double, 6> exps{};
  double sum = 0;
  for (int k = 0; k < 6; ++k) {
    exps[k] = std::exp(static_cast<double>(out[k + 1]) - largest);
    sum += exps[k];
  }
  std::array<float, 6>& distribution = models_.handDistribution();
  const bool usable = sum > 0 && std::isfinite(sum);
  for (int k = 0; k < 6; ++k) distribution[k] = static_cast<float>(usable ? exps[k] / sum : 1.0 / 6.0);
  double cost = 0;
  for (int k = 0; k < 6; ++k) cost += static_cast<double>(distribution[k]) * kBucketCost[k];
  return cost;
}

DiscardChoice MasterSearch::bestDiscard(int seat, const CardList& seven, const CardList& widow,
                                        const SeatMarks& marks) {
  CardList all = seven;
  for (Card card : widow) all.push_back(card);
  const int n = static_cast<int>(all.size());
  DiscardChoice best{{all[0], all[1], all[2]}, kInfinity};
  for (int j = 0; j < n; ++j) {
    for (int l = j + 1; l < n; ++l) {
      for (int e = l + 1; e < n; ++e) {
        CardList kept;
        for (int k = 0; k < n; ++k) {
          if (k != j && k != l && k != e) kept.push_back(all[k]);
        }
        const CardList putBack{all[j], all[l], all[e]};
        const double cost = handNetCost(seat, putBack, false, kept, marks);
        if (cost < best.cost) best = {putBack, cost};
      }
    }
  }
  return best;
}

bool MasterSearch::takeWidow(int seat, const CardList& seven, const CardList& widow, const SeatMarks& marks) {
  const double takeCost = bestDiscard(seat, seven, widow, marks).cost;
  const double refuseCost = handNetCost(seat, {}, true, seven, marks);
  return takeCost <= refuseCost;
}

PlayChoice MasterSearch::choosePlay(const PlayRequest& request, const CardList& discards, const SearchConfig& config,
                                    DealRng& rng, StopToken stop) {
  // 1. A forced card needs no thought.
  if (request.legal.size() == 1) return {request.legal[0], 0, 0};

  // 2. What the seat knows, the deadline, a running sum per legal card.
  const CardTracker tracker = trackCards(request, discards);
  const auto deadline = clock_() + std::chrono::milliseconds(config.budgetMs);
  std::array<double, kDeckSize> sums{};

  // 3. Value every legal card in each sampled world, within the budget.
  PlayChoice choice{request.legal[0], 0, 0};
  while (choice.iterations < config.maxWorlds && !stop.stop_requested() &&
         (choice.iterations < config.minAttempts || clock_() < deadline)) {
    ++choice.iterations;
    std::optional<World> world;
    for (int attempt = 0; attempt < config.triesPerWorld && !world; ++attempt) {
      world = sampleWorld(tracker, request.seat, rng);
    }
    if (!world) continue;
    for (std::size_t k = 0; k < request.legal.size(); ++k) sums[k] += cardValue(request, *world, request.legal[k]);
    ++choice.worldsEvaluated;
  }

  // 4. The smallest average wins; ties go to the earlier legal card.
  if (choice.worldsEvaluated > 0) {
    double best = kInfinity;
    for (std::size_t k = 0; k < request.legal.size(); ++k) {
      const double average = sums[k] / choice.worldsEvaluated;
      if (k == 0 || average < best) {
        best = average;
        choice.card = request.legal[k];
      }
    }
    return choice;
  }

  // 5. No world could be sampled: the play net decides.
  choice.card = playNetChoice(request, tracker);
  return choice;
}

Card MasterSearch::playNetChoice(const PlayRequest& request, const CardTracker& tracker) {
  playFeatures(request, tracker, playInput_);
  const std::span<const float> out = models_.play().evaluate(playInput_);
  Card best = request.legal[0];
  float bestScore = out[best.number() - 1];
  for (Card card : request.legal) {
    if (out[card.number() - 1] > bestScore) {
      best = card;
      bestScore = out[card.number() - 1];
    }
  }
  return best;
}

double MasterSearch::cardValue(const PlayRequest& request, const World& world, Card card) {
  SimState state{world, request.trick, request.points, request.soloist};
  const int s = request.seat;
  state.play(s, card);
  if (state.held(s).size() > 3) return continueTrick(state, s);
  return endgameValue(s, state);
}

double MasterSearch::continueTrick(SimState& state, int seat) {
  // Play on with the rollout policy until a trick is completed (at least one card).
  do {
    if (state.allHandsEmpty()) break;
    const int mover = state.nextSeat();
    const CardList legal = state.legal(mover);
    if (legal.empty()) break;
    state.play(mover, rolloutChoice(state, mover, legal));
  } while (!state.trick.plays.empty());

  if (state.allHandsEmpty()) return markCost(seat, state.soloist, state.points[state.soloist]);
  if (state.held(seat).size() > 3) return worldValue(seat, state);
  return endgameValue(seat, state);
}

Card MasterSearch::rolloutChoice(SimState& state, int seat, const CardList& legal) {
  if (legal.size() == 1) return legal[0];
  Card best = legal[0];
  double bestScore = kInfinity;
  for (Card card : legal) {
    const SimState::Undo before = state.play(seat, card);
    const double score = state.allHandsEmpty() ? markCost(seat, state.soloist, state.points[state.soloist])
                                               : worldValue(seat, state);
    state.undo(seat, card, before);
    if (score < bestScore) {
      best = card;
      bestScore = score;
    }
  }
  return best;
}

double MasterSearch::worldValue(int seat, const SimState& state) {
  worldFeatures(seat, state, worldInput_);
  return static_cast<double>(models_.world().evaluate(worldInput_)[0]) * 4.0;
}

double MasterSearch::endgameValue(int seat, const SimState& state) {
  return markCost(seat, state.soloist, state.points[state.soloist] + endgameGain(state));
}

// The endgame search's position, played and taken back in place. Each seat's cards are a mask beside
// its hand's order at the root, the order in which the search tries them (the first of equal cards
// wins); the rest (the trick as its leader, led suit, winning play and points, and the soloist's
// points) is a small value that a play changes and its undo puts back.
struct MasterSearch::EndgameBoard {
  struct Progress {
    int leader = 0;
    int plays = 0;  // 0-2: a third card completes the trick
    Suit led = Suit::diamonds;
    Card winning;
    int winner = 0;
    int trickPoints = 0;
    int soloistPoints = 0;
    int pointsLeft = 0;  // in the hands and the trick: what the soloist may still gain
  };

  explicit EndgameBoard(const SimState& state) : soloist(state.soloist) {
    for (int seat = 0; seat < 3; ++seat) {
      order[seat] = state.hand(seat);
      held[seat] = state.held(seat);
      progress.pointsLeft += points(order[seat]);
    }
    progress.leader = state.trick.leader;
    progress.soloistPoints = state.points[state.soloist];
    progress.pointsLeft += state.trick.points();
    for (const Play& play : state.trick.plays) addToTrick(play.seat, play.card);
  }

  int mover() const { return (progress.leader + progress.plays) % 3; }
  CardSet legal(int seat) const {
    if (progress.plays == 0) return held[seat];
    return legalCardSet(held[seat], progress.led, progress.winning, kDefaultRules);
  }

  // Plays `card` out of `seat`'s hand; undo takes the progress from before the play.
  void play(int seat, Card card) {
    held[seat].remove(card);
    addToTrick(seat, card);
  }
  void undo(int seat, Card card, const Progress& before) {
    held[seat].add(card);
    progress = before;
  }

  // Whether no seat holds more than one card, so that every play left is forced.
  bool lastCards() const {
    auto atMostOne = [](CardSet cards) { return (cards.bits() & (cards.bits() - 1)) == 0; };
    return atMostOne(held[0]) && atMostOne(held[1]) && atMostOne(held[2]);
  }
  // What the soloist gains from the forced plays to the end (or to a seat without a card); the board
  // is as it was afterwards. REQUIRES: lastCards().
  int forcedGain() {
    const std::array<CardSet, 3> heldBefore = held;
    const Progress before = progress;
    for (int seat = mover(); !held[seat].empty(); seat = mover()) play(seat, *held[seat].lowest());
    const int gain = progress.soloistPoints - before.soloistPoints;
    held = heldBefore;
    progress = before;
    return gain;
  }

  // A trick start is known by the cards still held (each seat's are those of its root hand), the
  // leader and the soloist's points: nothing else decides what the rest of the round gains.
  std::uint64_t memoKey() const {
    return std::uint64_t{(held[0] | held[1] | held[2]).bits()} |
           std::uint64_t{static_cast<std::uint32_t>(progress.leader)} << 24 |
           std::uint64_t{static_cast<std::uint32_t>(progress.soloistPoints)} << 32;
  }

  std::array<CardList, 3> order;
  std::array<CardSet, 3> held;
  int soloist;
  Progress progress;

 private:
  void addToTrick(int seat, Card card) {
    Progress& p = progress;
    if (p.plays == 0) {
      p.led = card.effectiveSuit();
      p.winning = card;
      p.winner = seat;
      p.trickPoints = 0;
    } else if (beats(card, p.winning, p.led)) {
      p.winning = card;
      p.winner = seat;
    }
    p.trickPoints += card.points();
    if (++p.plays < 3) return;
    if (p.winner == soloist) p.soloistPoints += p.trickPoints;
    p.pointsLeft -= p.trickPoints;
    p.leader = p.winner;
    p.plays = 0;
  }
};

int MasterSearch::endgameGain(const SimState& state) {
  // A fresh memo for every call: a new generation makes every stored entry stale. Generation 0
  // marks a slot that was never used, so it is skipped.
  if (++memoGeneration_ == 0) {
    for (MemoEntry& entry : memo_) entry.generation = 0;
    memoGeneration_ = 1;
  }
  memoUsed_ = 0;
  EndgameBoard board(state);
  return searchGain(board);
}

int MasterSearch::searchGain(EndgameBoard& board) {
  // 1. Nothing left to choose (every hand empty or down to its last card), or nothing the mover
  // may play.
  if (board.lastCards()) return board.forcedGain();
  const int mover = board.mover();
  const CardSet legal = board.legal(mover);
  if (legal.empty()) return 0;

  // 2. A trick start met before in this call. Within a trick the seats play in turn, so no other
  // position is ever reached twice.
  const bool trickStart = board.progress.plays == 0;
  const std::uint64_t key = trickStart ? board.memoKey() : 0;
  if (trickStart) {
    if (const int* known = memoFind(key)) return *known;
  }

  // 3. The mover takes the card that costs its side the fewest marks; the first of equals. Once a
  // card reaches the least cost the rest of the round can bring, no later card can beat it.
  const EndgameBoard::Progress before = board.progress;
  const int soloist = board.soloist;
  const double least = legal.size() > 1 ? lowestMarkCost(mover, soloist, before.soloistPoints,
                                                         before.soloistPoints + before.pointsLeft)
                                        : -kInfinity;
  double bestScore = kInfinity;
  int bestGain = 0;
  for (Card card : board.order[mover]) {
    if (!legal.contains(card)) continue;
    board.play(mover, card);
    const int gain = searchGain(board) + (board.progress.soloistPoints - before.soloistPoints);
    board.undo(mover, card, before);
    const double score = markCost(mover, soloist, before.soloistPoints + gain);
    if (score < bestScore) {
      bestScore = score;
      bestGain = gain;
      if (bestScore <= least) break;
    }
  }

  // 4. Remember it.
  if (trickStart) memoStore(key, bestGain);
  return bestGain;
}

const int* MasterSearch::memoFind(std::uint64_t key) const {
  const std::size_t mask = memo_.size() - 1;
  std::size_t slot = hashKey(key) & mask;
  while (memo_[slot].generation == memoGeneration_) {
    if (memo_[slot].key == key) return &memo_[slot].gain;
    slot = (slot + 1) & mask;
  }
  return nullptr;
}

void MasterSearch::memoStore(std::uint64_t key, int gain) {
  if ((memoUsed_ + 1) * 2 > memo_.size()) {
    // Grow: keep this call's entries, in a table twice the size. Rare: the table is reused.
    std::vector<MemoEntry> old = std::move(memo_);
    memo_.assign(old.size() * 2, MemoEntry{});
    memoUsed_ = 0;
    for (const MemoEntry& entry : old) {
      if (entry.generation == memoGeneration_) memoStore(entry.key, entry.gain);
    }
  }
  const std::size_t mask = memo_.size() - 1;
  std::size_t slot = hashKey(key) & mask;
  while (memo_[slot].generation == memoGeneration_) slot = (slot + 1) & mask;
  memo_[slot] = {key, gain, memoGeneration_};
  ++memoUsed_;
}

}  // namespace tamrik::players
