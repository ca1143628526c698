// The rule-based computer seats and the construction of a local match's computer seats by difficulty.
// They answer at once: every Task they return has already completed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/deal_rng.h"
#include "core/match_events.h"
#include "players/ai_difficulty.h"

namespace tamrik {

// The light rule-based player: easy at level 0, normal at any level above 0.
class LightBotSeat final : public SeatController {
 public:
  explicit LightBotSeat(int heuristicLevel) : heuristicLevel_(heuristicLevel) {}
  int heuristicLevel() const { return heuristicLevel_; }

  Task<bool> takeWidow(WidowRequest request) override;
  Task<CardList> discard(DiscardRequest request) override;
  Task<Card> play(const PlayRequest& request) override;

 private:
  int heuristicLevel_;
};

// The full rule-based player. Its widow answer is one fixed answer for every request, computed from
// nothing and drawing nothing; its generator, seeded with the match seed, is used only by the play
// rules' random last resort, never the match's deal generator.
class HardBotSeat final : public SeatController {
 public:
  enum class WidowAnswer : std::uint8_t { take, refuse };
  // The answer the seat gives; chosen by tournaments of hard seats giving each answer.
  static constexpr WidowAnswer kWidowAnswer = WidowAnswer::take;

  explicit HardBotSeat(std::int64_t matchSeed, WidowAnswer widowAnswer = kWidowAnswer)
      : rng_(matchSeed), widowAnswer_(widowAnswer) {}
  const DealRng& rng() const { return rng_; }
  bool sixOfClubsSeen() const { return sixOfClubsSeen_; }

  Task<bool> takeWidow(WidowRequest request) override;
  Task<CardList> discard(DiscardRequest request) override;
  Task<Card> play(const PlayRequest& request) override;

 private:
  DealRng rng_;
  WidowAnswer widowAnswer_;
  bool sixOfClubsSeen_ = false;
};

// Builds a neural seat for a match with the given seed. Present only while the neural player can run.
using NeuralSeatFactory = std::function<std::unique_ptr<SeatController>(std::int64_t matchSeed)>;

// One computer seat of a local match (called for seat 1, then seat 2): the factory's seat when the
// difficulty is neural and a factory is given; otherwise a HardBotSeat seeded with the match seed for
// a full-heuristic difficulty (so master without a factory plays as hard), else a LightBotSeat at the
// difficulty's level.
std::unique_ptr<SeatController> makeComputerSeat(AiDifficulty difficulty, std::int64_t matchSeed,
                                                 const NeuralSeatFactory& neuralSeatFactory = {});

}  // namespace tamrik
