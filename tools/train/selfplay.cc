// tamrik-selfplay: plays computer matches and writes training rows for the Master's three nets.
//
//   tamrik-selfplay --matches N --seed S --out DIR
//
// Seats are rule-based players (hard or normal, drawn per seat and match) that take or refuse the
// widow at random and put back either the full player's choice or three random cards, so that the
// hand net sees every kind of decision. Each row holds a net's inputs as up to 96 (index, value)
// pairs (index 255 marks an unused pair) and its target:
//   world.rows: seat t's view of a position before a play; target markCost(t) / 4 of the round's end
//   hand.rows:  the soloist's kept and put-back cards (or its refusal); target outcomeBucket (int32)
//   play.rows:  the seat's view when it chose a card; target the card chosen (int32, number - 1) and
//               the legal cards as a 24-bit mask (uint32)
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "players/bot_seat.h"
#include "players/master_features.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/computer_match.h"

namespace tamrik::train {
namespace {

using players::CardTracker;
using players::SimState;

constexpr std::size_t kPairs = 96;

struct SparseRow {
  std::array<std::uint8_t, kPairs> index;
  std::array<float, kPairs> value;
};

SparseRow sparse(std::span<const float> features) {
  SparseRow row;
  row.index.fill(255);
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

template <typename T>
void put(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

void putRow(std::ofstream& out, const SparseRow& row) {
  put(out, row.index);
  put(out, row.value);
}

// What a round leaves until its end is known.
struct RoundRows {
  std::vector<std::pair<SparseRow, int>> world;  // the row and the seat whose view it is
  std::vector<std::tuple<SparseRow, int, std::uint32_t>> play;
  std::optional<SparseRow> hand;
};

class RecordingSeat final : public SeatController {
 public:
  RecordingSeat(std::unique_ptr<SeatController> inner, std::uint32_t seed, RoundRows& rows)
      : inner_(std::move(inner)), rng_(seed), rows_(rows) {}

  Task<bool> takeWidow(WidowRequest request) override {
    discards_.clear();
    const bool take = rng_.nextBelow(2) == 0;
    if (!take) {
      std::array<float, players::kHandFeatureCount> features{};
      players::handFeatures(request.seat, {}, true, request.hand, request.marks, features);
      rows_.hand = sparse(features);
    }
    co_return take;
  }

  Task<CardList> discard(DiscardRequest request) override {
    CardList putBack;
    if (rng_.nextBelow(2) == 0) {
      putBack = co_await inner_->discard(request);
    } else {
      CardList pool = request.hand;
      for (int k = 0; k < 3; ++k) {
        const Card card = pool[rng_.nextBelow(static_cast<std::uint32_t>(pool.size()))];
        pool.eraseValue(card);
        putBack.push_back(card);
      }
    }
    CardList kept;
    for (Card card : request.hand) {
      if (!putBack.contains(card)) kept.push_back(card);
    }
    std::array<float, players::kHandFeatureCount> features{};
    players::handFeatures(request.seat, putBack, false, kept, request.marks, features);
    rows_.hand = sparse(features);
    discards_ = putBack;
    co_return putBack;
  }

  Task<Card> play(const PlayRequest& request) override { return recordPlay(request); }

 private:
  // The rows of a play need the request after the inner seat's answer, so they keep their own copy.
  Task<Card> recordPlay(PlayRequest request) {
    Task<Card> answered = inner_->play(request);
    const Card card = co_await std::move(answered);
    if (rng_.nextBelow(4) == 0) {
      const int view = static_cast<int>(rng_.nextBelow(3));
      std::array<float, players::kWorldFeatureCount> features{};
      players::worldFeatures(view, SimState{*request.hands, request.trick, request.points, request.soloist}, features);
      rows_.world.emplace_back(sparse(features), view);
    }
    if (request.legal.size() > 1 && rng_.nextBelow(4) == 0) {
      const CardList discards = request.soloist == request.seat ? discards_ : CardList{};
      const CardTracker tracker = players::trackCards(request, discards);
      std::array<float, players::kPlayFeatureCount> features{};
      players::playFeatures(request, tracker, features);
      rows_.play.emplace_back(sparse(features), card.number() - 1, CardSet::of(request.legal).bits());
    }
    co_return card;
  }

  std::unique_ptr<SeatController> inner_;
  DealRng rng_;
  RoundRows& rows_;
  CardList discards_;
};

// Labels and writes each round's rows when its score is known.
class RowWriter final : public QuietObserver {
 public:
  RowWriter(const std::string& folder, RoundRows& rows)
      : world_(folder + "/world.rows", std::ios::binary),
        hand_(folder + "/hand.rows", std::ios::binary),
        play_(folder + "/play.rows", std::ios::binary),
        rows_(rows) {
    if (!world_ || !hand_ || !play_) throw std::runtime_error("cannot write to " + folder);
  }

  Task<void> roundScored(RoundRecord record) override {
    for (const auto& [row, view] : rows_.world) {
      putRow(world_, row);
      put(world_, static_cast<float>(players::markCost(view, record.soloistSeat, record.soloistPoints) / 4.0));
    }
    if (rows_.hand) {
      putRow(hand_, *rows_.hand);
      put(hand_, static_cast<std::int32_t>(players::outcomeBucket(record.soloistPoints)));
    }
    for (const auto& [row, chosen, legal] : rows_.play) {
      putRow(play_, row);
      put(play_, static_cast<std::int32_t>(chosen));
      put(play_, legal);
    }
    counts_[0] += rows_.world.size();
    counts_[1] += rows_.hand ? 1 : 0;
    counts_[2] += rows_.play.size();
    rows_ = RoundRows{};
    co_return;
  }

  const std::array<std::size_t, 3>& counts() const { return counts_; }

 private:
  std::ofstream world_;
  std::ofstream hand_;
  std::ofstream play_;
  RoundRows& rows_;
  std::array<std::size_t, 3> counts_{};
};

int run(const std::vector<std::string>& args) {
  const cli::Options options(args, {"matches", "seed", "out"}, {});
  const std::int64_t matches = options.required("matches", 1, 10'000'000);
  const std::int64_t firstSeed = options.value("seed") ? options.integer("seed", 0, 1'000'000'000) : 1;
  if (!options.value("out")) throw cli::UsageError("--out is required");
  RoundRows rows;
  RowWriter writer(*options.value("out"), rows);
  for (std::int64_t match = 0; match < matches; ++match) {
    const std::int64_t seed = firstSeed + match;
    DealRng choice(static_cast<std::uint32_t>(seed) * 2654435761u + 1u);
    std::array<std::unique_ptr<SeatController>, 3> seats;
    for (int seat = 0; seat < 3; ++seat) {
      const AiDifficulty difficulty = choice.nextBelow(4) == 0 ? AiDifficulty::normal : AiDifficulty::hard;
      seats[seat] = std::make_unique<RecordingSeat>(makeComputerSeat(difficulty, seed), choice.next(), rows);
    }
    MatchRunner runner({seats[0].get(), seats[1].get(), seats[2].get()}, writer, {}, {}, std::nullopt, DealRng(seed),
                       kDefaultRules, seed);
    Task<MatchResult> result = runner.run();
    if (!result.isReady()) throw std::runtime_error("a computer match waited for something");
    result.result();
  }
  std::cout << "world " << writer.counts()[0] << " rows, hand " << writer.counts()[1] << " rows, play "
            << writer.counts()[2] << " rows\n";
  return 0;
}

}  // namespace
}  // namespace tamrik::train

int main(int argc, char** argv) {
  try {
    return tamrik::train::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tamrik::cli::UsageError& error) {
    std::cerr << "tamrik-selfplay: " << error.what() << " (usage: tamrik-selfplay --matches N [--seed S] --out DIR)\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tamrik-selfplay: " << error.what() << '\n';
    return 1;
  }
}
