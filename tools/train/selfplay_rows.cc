/*
 * Turns net inputs and targets into the bytes of the row files, and decides which positions become
 * world rows and when their target can be searched out. sparse() packs the inputs, and the add
 * methods append the packed row, then its target, and count it.
 */
#include "tools/train/selfplay_rows.h"

#include <cstring>
#include <stdexcept>

namespace tamrik::train {
namespace {

// Copies the value's bytes as they lie in memory, so the little-endian files need a little-endian
// machine.
template <typename T>
void append(std::string& out, const T& value) {
  const auto* bytes = reinterpret_cast<const char*>(&value);
  out.append(bytes, sizeof value);
}

void appendRow(std::string& out, const SparseRow& row) {
  append(out, row.index);
  append(out, row.value);
}

}  // namespace

SparseRow sparse(std::span<const float> features) {
  // With 255 inputs the highest index is 254, which keeps 255 free to mark unused pairs.
  if (features.size() > kUnusedIndex) throw std::runtime_error("more inputs than a row can name");
  SparseRow row;
  row.index.fill(kUnusedIndex);
  row.value.fill(0.0f);
  std::size_t used = 0;
  for (std::size_t k = 0; k < features.size(); ++k) {
    if (features[k] == 0.0f) continue;
    if (used == kPairs) throw std::runtime_error("more than 96 inputs set");
    row.index[used] = static_cast<std::uint8_t>(k);
    row.value[used] = features[k];
    ++used;
  }
  return row;
}

RowCounts& RowCounts::operator+=(const RowCounts& other) {
  world += other.world;
  worldExact += other.worldExact;
  hand += other.hand;
  play += other.play;
  return *this;
}

void RowBatch::addWorld(const SparseRow& row, float target, bool exact) {
  appendRow(world, row);
  append(world, target);
  ++counts.world;
  counts.worldExact += exact ? 1 : 0;
}

void RowBatch::addHand(const SparseRow& row, int outcomeBucket) {
  appendRow(hand, row);
  append(hand, static_cast<std::int32_t>(outcomeBucket));
  ++counts.hand;
}

void RowBatch::addPlay(const SparseRow& row, Card chosen, const CardList& legal) {
  appendRow(play, row);
  // Counting from 0 makes the number match the card's bit in the legal mask.
  append(play, static_cast<std::int32_t>(chosen.number() - 1));
  append(play, CardSet::of(legal).bits());
  ++counts.play;
}

std::optional<std::array<float, 3>> exactWorldTargets(players::MasterSearch& search, const players::SimState& state) {
  if (static_cast<std::size_t>((state.held(0) | state.held(1) | state.held(2)).size()) > kExactLabelCards) return std::nullopt;
  // A soloist with 30 points who takes the last 25 is judged on 55.
  const int soloistPoints = state.points[state.soloist] + search.endgameGain(state);
  std::array<float, 3> targets{};
  for (int view = 0; view < 3; ++view) {
    targets[view] = static_cast<float>(players::markCost(view, state.soloist, soloistPoints) / 4.0);
  }
  return targets;
}

InlineVector<int, 3> worldViews(const PlayRequest& request) {
  const std::array<CardList, 3>& hands = *request.hands;
  if (request.trick.plays.empty()) {
    // Between tricks the hands are equally long, so one size speaks for all three. Four cards each
    // give three views; after the next lead that seat holds three and gives none.
    if (request.completed.empty() || hands[request.seat].size() <= 3) return {};
    return {0, 1, 2};
  }
  const int justPlayed = request.trick.plays.back().seat;
  if (hands[justPlayed].size() <= 3) return {};
  return {justPlayed};
}

}  // namespace tamrik::train
