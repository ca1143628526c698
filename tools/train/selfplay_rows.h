// The training rows of the Master's three nets as tamrik-selfplay writes them, and the labels of the
// world net's rows.
//
// A row holds a net's inputs as kPairs (uint8 index, float value) pairs, the inputs that are set in
// input order and then kUnusedIndex with value 0 (all indexes first, then all values), followed by
// its target, little-endian:
//   world.rows: float, markCost(t) / 4 for seat t's view of a position
//   hand.rows:  int32, the round's outcomeBucket
//   play.rows:  int32, the card chosen (number - 1); uint32, the legal cards as a 24-bit mask
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/inline_vector.h"
#include "core/match_events.h"
#include "players/master_features.h"
#include "players/master_search.h"

namespace tamrik::train {

inline constexpr std::size_t kPairs = 96;
inline constexpr std::uint8_t kUnusedIndex = 255;
inline constexpr std::size_t kSparseBytes = kPairs * (1 + sizeof(float));
inline constexpr std::size_t kWorldRowBytes = kSparseBytes + 4;
inline constexpr std::size_t kHandRowBytes = kSparseBytes + 4;
inline constexpr std::size_t kPlayRowBytes = kSparseBytes + 8;

struct SparseRow {
  std::array<std::uint8_t, kPairs> index;
  std::array<float, kPairs> value;
};

// The inputs that are not zero. Fails with std::runtime_error when more than kPairs are set, or when
// there are more inputs than an index can name.
SparseRow sparse(std::span<const float> features);

struct RowCounts {
  std::size_t world = 0;
  std::size_t worldExact = 0;  // of which the target was searched out with all hands known
  std::size_t hand = 0;
  std::size_t play = 0;

  RowCounts& operator+=(const RowCounts& other);
};

// The bytes of some rows of each file, in the order they were added.
struct RowBatch {
  std::string world;
  std::string hand;
  std::string play;
  RowCounts counts;

  void addWorld(const SparseRow& row, float target, bool exact);
  void addHand(const SparseRow& row, int outcomeBucket);
  void addPlay(const SparseRow& row, Card chosen, const CardList& legal);
};

// The most cards the three hands may hold together for a world row's target to be searched out with
// all hands known: every position from the second trick's first card on. Before that (the first
// trick and the position after it) the search would cost more than the Master's own play of the
// round, so the round's actual end is the target.
inline constexpr std::size_t kExactLabelCards = 17;

// markCost(t, soloist, points + endgameGain) / 4 for the three views t of `state`, on the true hands;
// absent when the hands hold more than kExactLabelCards cards.
std::optional<std::array<float, 3>> exactWorldTargets(players::MasterSearch& search, const players::SimState& state);

// The seats from whose view the Master's play search asks its world net about the position before
// `request`'s play: every seat after a completed trick that leaves more than three cards in hand,
// and the seat that has just played into an unfinished trick while it keeps more than three. The
// round's opening position is never asked about. REQUIRES: request.hands.
InlineVector<int, 3> worldViews(const PlayRequest& request);

}  // namespace tamrik::train
