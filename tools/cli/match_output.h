// How tamrik-cli prints a computer match as it is played: one JSON object per line, or one summary
// line per round. The match and resume commands print through these observers.
#pragma once

#include <ostream>
#include <string>

#include "core/match_events.h"
#include "tools/cli/computer_match.h"

namespace tamrik::cli {

// Writes the match as JSON lines: the deal, every decision with its seat, each round's record, and
// the end of the match.
class JsonLinesObserver final : public QuietObserver {
 public:
  // `firstRound`: the number of the first round the match plays (a resumed match starts later).
  explicit JsonLinesObserver(std::ostream& out, int firstRound = 0) : out_(out), round_(firstRound - 1) {}

  Task<void> deal(Deal dealt) override;
  Task<void> widowDecision(int seat, bool taken, int points) override;
  Task<void> discard(int seat, std::optional<CardList> cards, int points) override;
  Task<void> cardPlayed(int seat, Card card, Trick trick) override;
  Task<void> roundScored(RoundRecord record) override;

  // The last line: {"type":"matchFinished","goat":seat or null,"marks":[3],"rounds":n}, n counting
  // every round of the match.
  void finish(const MatchResult& result);
  void write(const Json& line) { out_ << line.dump() << '\n'; }

 private:
  void writeDecision(int seat, const Decision& decision);

  std::ostream& out_;
  int round_;
};

// Writes one line per round: who played alone, the widow, the points and the marks after it; then
// who the goat is.
class SummaryObserver final : public QuietObserver {
 public:
  SummaryObserver(std::ostream& out, const SeatKinds& seats, int firstRound = 0)
      : out_(out), seats_(seats), round_(firstRound - 1) {}

  Task<void> deal(Deal dealt) override;
  Task<void> roundScored(RoundRecord record) override;

  // "seat 2 (hard)", "seat 0 (master:/tmp/gen2)"
  std::string seatName(int seat) const;
  // The last line: "<seat> is the goat after <n> rounds", or "no goat after <n> rounds".
  void finish(const MatchResult& result);

 private:
  std::ostream& out_;
  SeatKinds seats_;
  int round_;
};

}  // namespace tamrik::cli
