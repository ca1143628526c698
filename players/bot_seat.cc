/*
 * Answers seat requests by calling heuristic functions, or with a fixed widow answer, and wraps
 * each result in a finished Task; makeComputerSeat picks which kind of seat does so.
 */
#include "players/bot_seat.h"

#include "players/heuristic_discard.h"
#include "players/heuristic_light.h"
#include "players/heuristic_play.h"

namespace tamrik {

Task<bool> LightBotSeat::takeWidow(WidowRequest request) {
  return Task<bool>::ready(heuristic::lightTakesWidow(request.hand, request.widow));
}

Task<CardList> LightBotSeat::discard(DiscardRequest request) {
  return Task<CardList>::ready(heuristic::lightDiscard(request.hand, request.rules.widowSize));
}

Task<Card> LightBotSeat::play(const PlayRequest& request) {
  return Task<Card>::ready(heuristic::lightPlay(request, heuristicLevel_));
}

Task<bool> HardBotSeat::takeWidow(WidowRequest) { return Task<bool>::ready(widowAnswer_ == WidowAnswer::take); }

Task<CardList> HardBotSeat::discard(DiscardRequest request) {
  return Task<CardList>::ready(heuristic::fullDiscard(request));
}

// fullPlay updates sixOfClubsSeen_ and may draw from rng_, so a seat's plays must reach it in game
// order.
Task<Card> HardBotSeat::play(const PlayRequest& request) {
  return Task<Card>::ready(heuristic::fullPlay(request, sixOfClubsSeen_, rng_));
}

std::unique_ptr<SeatController> makeComputerSeat(AiDifficulty difficulty, std::int64_t matchSeed,
                                                 const NeuralSeatFactory& neuralSeatFactory) {
  const DifficultyTraits traits = traitsOf(difficulty);
  // Tested first because master has fullHeuristic set as well; with an empty factory it falls
  // through to the next line.
  if (traits.neural && neuralSeatFactory) return neuralSeatFactory(matchSeed);
  if (traits.fullHeuristic) return std::make_unique<HardBotSeat>(matchSeed);
  return std::make_unique<LightBotSeat>(traits.heuristicLevel);
}

}  // namespace tamrik
