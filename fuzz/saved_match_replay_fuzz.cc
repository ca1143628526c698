// Plays every saved-match record the reader accepts on to the end of its match, its decisions replayed
// and computer seats of the record's difficulty (master plays as hard) answering from where the replay
// ends. The text is tried as the stored record and as the text of its "match" member, so that the
// inner checks are reached without the fuzzer having to learn the double encoding. A finding is a
// crash, a sanitizer report, an escaping exception (a computer seat's answer the round refuses among
// them), a request whose hands do not fit the round, a round whose points do not add up to 120, or a
// match that does not end.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/saved_match.h"
#include "base/json.h"
#include "base/log.h"
#include "core/match_runner.h"
#include "fuzz/checks.h"
#include "players/bot_seat.h"

namespace {

using namespace tamrik;

using tamrik::fuzzing::check;

bool holdsAll(const CardList& hand, const CardList& cards) {
  return std::all_of(cards.begin(), cards.end(), [&](Card card) { return hand.contains(card); });
}

// A computer seat whose requests are checked against the round before it answers them.
class CheckedSeat final : public SeatController {
 public:
  explicit CheckedSeat(std::unique_ptr<SeatController> seat) : seat_(std::move(seat)) {}

  Task<bool> takeWidow(WidowRequest request) override {
    check(request.hand.size() == 7 && request.widow.size() == 3);
    return seat_->takeWidow(std::move(request));
  }
  Task<CardList> discard(DiscardRequest request) override {
    check(request.hand.size() == 10 && request.handBefore.size() == 7 && request.widow.size() == 3);
    check(holdsAll(request.hand, request.handBefore) && holdsAll(request.hand, request.widow));
    return seat_->discard(std::move(request));
  }
  Task<Card> play(const PlayRequest& request) override {
    // Every seat holds seven cards less one per finished trick, and one less again once it has
    // played into the trick in progress; the seat asked has at least one card it may play.
    check(request.hands.has_value() && request.completed.size() < 7);
    const std::array<CardList, 3>& hands = *request.hands;
    for (int seat = 0; seat < 3; ++seat) {
      const bool played = std::any_of(request.trick.plays.begin(), request.trick.plays.end(),
                                      [&](const Play& play) { return play.seat == seat; });
      check(hands[seat].size() == 7 - request.completed.size() - (played ? 1 : 0));
    }
    check(request.hand == hands[request.seat]);
    check(!request.legal.empty() && holdsAll(request.hand, request.legal));
    return seat_->play(request);
  }

 private:
  std::unique_ptr<SeatController> seat_;
};

class CheckedObserver final : public QuietObserver {
 public:
  Task<void> roundScored(RoundRecord record) override {
    check(record.soloistPoints >= 0 && record.pairPoints >= 0);
    check(record.soloistPoints + record.pairPoints == 120);
    return Task<>::ready();
  }
};

void playOn(const std::optional<SavedMatch>& saved) {
  if (!saved) return;
  std::array<std::unique_ptr<CheckedSeat>, 3> seats;
  for (auto& seat : seats) {
    seat = std::make_unique<CheckedSeat>(makeComputerSeat(saved->difficulty, saved->state.seed));
  }
  CheckedObserver observer;
  const MatchState& start = saved->state;
  MatchRunner runner({seats[0].get(), seats[1].get(), seats[2].get()}, observer, nullptr,
                     std::deque<Decision>(saved->decisions.begin(), saved->decisions.end()), start,
                     DealRng(start.seed), start.rules, start.seed);
  Task<MatchResult> match = runner.run();
  // Computer seats and this observer answer at once: the match is over when run() returns.
  check(match.isReady());
  const MatchResult result = match.result();
  check(!runner.history().empty() && runner.history().size() <= static_cast<std::size_t>(kRoundLimit - start.round));
  check(!result.goat || result.marks[*result.goat] >= start.rules.goatMarks);
  if (const std::optional<ReplayStop>& stop = runner.replayStop()) {
    check(stop->index < stop->length && stop->length == static_cast<int>(saved->decisions.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  playOn(decodeSavedMatch(text));

  // Invalid UTF-8 is replaced, as a writer of this system would store it.
  const Json wrapped = {{"difficulty", "hard"}, {"match", text}};
  playOn(decodeSavedMatch(wrapped.dump(-1, ' ', false, Json::error_handler_t::replace)));
  return 0;
}
