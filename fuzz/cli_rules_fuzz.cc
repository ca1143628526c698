// Feeds arbitrary text to tamrik-cli's --rules reader and plays the last rounds of a computer match
// under every table it accepts. A finding is a crash, a sanitizer report (a mark count that overflows
// among them), an exception other than UsageError, a refusal that is not one short line with a known
// message, an accepted table out of its ranges or that does not read back the same, or a round whose
// points do not add up to 120 or whose marks moved by anything the table does not give.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/log.h"
#include "core/match_runner.h"
#include "fuzz/table_rules_checks.h"
#include "players/bot_seat.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/computer_match.h"

namespace {

using tamrik::fuzzing::check;

// The longest refusal: "--rules takes a JSON object: " and an excerpt of 40 characters of up to four
// bytes each, then "...".
constexpr std::size_t kLongestRefusal = 29 + 4 * 40 + 3;
// A whole match can last 500 rounds; the last few are enough to score every kind of round.
constexpr int kRoundsPlayed = 8;
constexpr std::int64_t kSeed = 1306;

void checkRefusal(std::string_view message) {
  check(message.size() <= kLongestRefusal);
  for (const char byte : message) check(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f);
  constexpr std::string_view kReader = "--rules: ";
  if (message.starts_with(kReader)) {
    check(tamrik::fuzzing::isRulesMessage(message.substr(kReader.size())));
  } else {
    check(message.starts_with("--rules is not JSON: ") || message.starts_with("--rules takes a JSON object: "));
  }
}

// Checks each round's record against the table: 120 points in all, and every seat's marks either
// wiped by a sweep or moved by nothing, the low band's marks or the middle band's.
class RecordChecks final : public tamrik::QuietObserver {
 public:
  explicit RecordChecks(const tamrik::TableRules& rules) : rules_(rules) {}

  tamrik::Task<void> roundScored(tamrik::RoundRecord record) override {
    check(record.soloistPoints >= 0 && record.pairPoints >= 0);
    check(record.soloistPoints + record.pairPoints == 120);
    for (int seat = 0; seat < 3; ++seat) {
      const long long change = static_cast<long long>(record.marksAfter[seat]) - record.marksBefore[seat];
      check(record.marksAfter[seat] == 0 || change == 0 || change == rules_.lowPenaltyMarks ||
            change == rules_.midPenaltyMarks);
    }
    ++rounds_;
    co_return;
  }

  int rounds() const { return rounds_; }

 private:
  tamrik::TableRules rules_;
  int rounds_ = 0;
};

void playLastRounds(const tamrik::TableRules& rules) {
  std::array<std::unique_ptr<tamrik::SeatController>, 3> seats;
  for (auto& seat : seats) seat = tamrik::makeComputerSeat(tamrik::AiDifficulty::easy, kSeed);
  // Marks a saved match could hold: each below the goat's.
  const tamrik::SeatMarks start{rules.goatMarks - 1, 0, rules.goatMarks / 2};
  RecordChecks observer(rules);
  tamrik::MatchRunner runner({seats[0].get(), seats[1].get(), seats[2].get()}, observer, {}, {},
                             tamrik::MatchState{kSeed, tamrik::kRoundLimit - kRoundsPlayed, start, rules},
                             tamrik::DealRng(kSeed), rules, kSeed);
  tamrik::Task<tamrik::MatchResult> match = runner.run();
  check(match.isReady());  // computer seats and this observer answer at once
  const tamrik::MatchResult result = match.result();
  const int highest = *std::max_element(result.marks.begin(), result.marks.end());
  if (result.goat) {
    check(result.marks[*result.goat] >= rules.goatMarks && result.marks[*result.goat] == highest);
    check(observer.rounds() >= 1 && observer.rounds() <= kRoundsPlayed);
  } else {
    check(highest < rules.goatMarks);
    check(observer.rounds() == kRoundsPlayed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tamrik::TableRules rules;
  try {
    rules = tamrik::cli::parseRules(text);
  } catch (const tamrik::cli::UsageError& error) {
    checkRefusal(error.what());
    return 0;
  }
  tamrik::fuzzing::checkAcceptedRules(rules);
  check(tamrik::cli::parseRules(rules.toJson().dump()) == rules);
  playLastRounds(rules);
  return 0;
}
