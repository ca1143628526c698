// One match of three computer seats, played without a window, as a local match plays it: the deal
// from the match's own generator, each seat built for its difficulty with the match seed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/match_events.h"
#include "players/ai_difficulty.h"
#include "players/bot_seat.h"

namespace tamrik::cli {

using SeatDifficulties = std::array<AiDifficulty, 3>;

// "easy,normal,hard": exactly three difficulty names. Fails with UsageError otherwise.
SeatDifficulties parseSeats(const std::string& text);

// The --rules text: a TableRules JSON object read strictly. A text that is not JSON, not an object, or
// that the reader refuses fails with UsageError carrying the reader's message; so does a table that
// does not deal seven cards to each hand and three to the widow, the only deal there is.
TableRules parseRules(const std::string& text);

// Plays the match to its end, reporting every step to `observer`. Seats with a neural difficulty are
// built by `neuralSeatFactory` when it is given, and play as hard otherwise.
MatchResult playComputerMatch(const SeatDifficulties& seats, std::int64_t seed, const TableRules& rules,
                              MatchObserver& observer, const NeuralSeatFactory& neuralSeatFactory);

// An observer that completes every notification at once and does nothing else; a base for the
// commands' observers, which override what they read.
class QuietObserver : public MatchObserver {
 public:
  Task<void> deal(Deal dealt) override;
  Task<void> widowOwner(int seat, std::optional<CardList> widow) override;
  Task<void> widowDecision(int seat, bool taken, int points) override;
  Task<void> discard(int seat, std::optional<CardList> cards, int points) override;
  Task<void> roles(int soloist) override;
  Task<void> trickStart(int leader, int trickIndex) override;
  Task<void> cardPlayed(int seat, Card card, Trick trick) override;
  Task<void> trickWon(int seat, int points) override;
  Task<void> roundFinished() override;
  Task<void> roundScored(RoundRecord record) override;
};

}  // namespace tamrik::cli
