/*
 * Runs one computer match and reports it as it is played, as JSON lines or as text. runMatch reads
 * the options, builds the observer for the chosen form and hands it to playComputerMatch, which
 * drives it through the match; the closing line is written from the returned result and the
 * observer's round count. Both observers number rounds by counting deals, so a round's deal has to
 * reach them before its other events.
 */
#include <limits>
#include <ostream>
#include <string>

#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"
#include "tools/cli/computer_match.h"

namespace tamrik::cli {
namespace {

// Writes the match as JSON lines: the deal, every decision with its seat, and each round's record.
class JsonLinesObserver final : public QuietObserver {
 public:
  explicit JsonLinesObserver(std::ostream& out) : out_(out) {}

  // Moves on to the new round first, so that this line and the decisions after it carry the same
  // number; the first deal turns -1 into 0.
  Task<void> deal(Deal dealt) override {
    ++round_;
    Json hands = Json::array();
    for (const CardList& hand : dealt.hands) hands.push_back(cardsToJson(hand));
    write(Json{{"type", "deal"}, {"round", round_}, {"hands", hands}, {"widow", cardsToJson(dealt.widow)}});
    co_return;
  }
  Task<void> widowDecision(int seat, bool taken, int) override {
    writeDecision(seat, WidowDecision{taken});
    co_return;
  }
  Task<void> discard(int seat, std::optional<CardList> cards, int) override {
    writeDecision(seat, DiscardDecision{*cards});
    co_return;
  }
  Task<void> cardPlayed(int seat, Card card, Trick) override {
    writeDecision(seat, PlayDecision{card});
    co_return;
  }
  Task<void> roundScored(RoundRecord record) override {
    write(Json{{"type", "roundScored"}, {"round", round_}, {"record", record.toJson()}});
    co_return;
  }

  // The index of the last round plus one: 0 before any deal, 8 once round 7 was dealt.
  int rounds() const { return round_ + 1; }

 private:
  // The three kinds of decision share this, so their lines have the same four keys.
  void writeDecision(int seat, const Decision& decision) {
    write(Json{{"type", "decision"}, {"round", round_}, {"seat", seat}, {"decision", decisionToJson(decision)}});
  }
  void write(const Json& line) { out_ << line.dump() << '\n'; }

  std::ostream& out_;
  int round_ = -1;
};

// Writes one line per round: who played alone, the widow, the points and the marks after it.
class SummaryObserver final : public QuietObserver {
 public:
  SummaryObserver(std::ostream& out, const SeatDifficulties& seats) : out_(out), seats_(seats) {}

  Task<void> deal(Deal) override {
    ++round_;
    co_return;
  }
  // Rounds are printed from 0, while the closing line gives their count: a last line of "round 7"
  // is followed by "after 8 rounds".
  Task<void> roundScored(RoundRecord record) override {
    out_ << "round " << round_ << ": " << seatName(record.soloistSeat) << " plays alone, "
         << (record.widowTaken ? "takes" : "refuses") << " the widow, " << record.soloistPoints << " to "
         << record.pairPoints << "; marks " << record.marksAfter[0] << ' ' << record.marksAfter[1] << ' '
         << record.marksAfter[2] << '\n';
    co_return;
  }

  std::string seatName(int seat) const {
    return "seat " + std::to_string(seat) + " (" + std::string(difficultyName(seats_[seat])) + ")";
  }
  int rounds() const { return round_ + 1; }

 private:
  std::ostream& out_;
  SeatDifficulties seats_;
  int round_ = -1;
};

}  // namespace

int runMatch(const std::vector<std::string>& args, std::ostream& out, const NeuralSeatFactory& neuralSeatFactory) {
  const Options options(args, {"seed", "seats", "rules"}, {"json"});
  // Any 64-bit value will do, negative ones included.
  const std::int64_t seed = options.required("seed", std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max());
  if (!options.value("seats")) throw UsageError("--seats is required");
  const SeatDifficulties seats = parseSeats(*options.value("seats"));
  const TableRules rules = options.value("rules") ? parseRules(*options.value("rules")) : kDefaultRules;

  if (options.flag("json")) {
    JsonLinesObserver observer(out);
    const MatchResult result = playComputerMatch(seats, seed, rules, observer, neuralSeatFactory);
    // goat starts as null so that the key is there even when the match ends without one.
    Json finished{{"type", "matchFinished"}, {"goat", nullptr}, {"marks", result.marks}, {"rounds", observer.rounds()}};
    if (result.goat) finished["goat"] = *result.goat;
    out << finished.dump() << '\n';
    return 0;
  }

  SummaryObserver observer(out, seats);
  // Written before the match starts, since the observer prints its lines while it runs.
  out << "match " << seed << ": " << observer.seatName(0) << ", " << observer.seatName(1) << ", "
      << observer.seatName(2) << '\n';
  const MatchResult result = playComputerMatch(seats, seed, rules, observer, neuralSeatFactory);
  if (result.goat) {
    out << observer.seatName(*result.goat) << " is the goat after " << observer.rounds() << " rounds\n";
  } else {
    out << "no goat after " << observer.rounds() << " rounds\n";
  }
  return 0;
}

}  // namespace tamrik::cli
