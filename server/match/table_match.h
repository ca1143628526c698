// TableMatch: the match at an online table. It runs the app's MatchRunner with one seat per table
// seat: a client's seat is asked through "request" frames and answers through answer(); a computer
// seat, or a client's seat its player left, is played by the computer at the table's strength. Every
// step goes to each seat as the events its player may see (visibility.h). A dropped player keeps the
// seat and is played for after a grace time; a connected player who does not answer is played for
// after a longer limit, so that no table waits forever.
//
// The match follows from its TableRecord: rebuildTableMatch replays it into a new TableMatch that
// stands where the original stood, with the same open request and the same per-seat views. With a
// DecisionJournal, each decision is made durable there before anything of it is applied or sent, so
// that the record another server rebuilds from never lacks a decision a client has seen.
//
// Everything runs on the loop's thread. The outlet and the loop must outlive the TableMatch.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_loop.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/match_runner.h"
#include "online/protocol/messages.h"
#include "players/bot_seat.h"
#include "server/match/decision_journal.h"
#include "server/match/seat_requests.h"
#include "server/match/table_record.h"

namespace tamrik::server {

struct MatchTimes {
  Duration graceAfterDrop{20000};  // a dropped player's decision is made by the computer after this
  Duration answerLimit{90000};     // a connected player who does not answer is played for after this
  // No progress at all for this long: the table is stuck. REQUIRES: longer than the other two.
  Duration stuckLimit{300000};
};

struct MatchSetup {
  TableRules rules;
  AiDifficulty computers = AiDifficulty::normal;  // the strength of computer-played seats
  std::int64_t seed = 0;
  std::string salt;                  // 32 lower-case hex digits of 16 random bytes
  std::array<std::string, 3> names;  // for the record and the log
  std::array<bool, 3> human{};       // seats played by a client at the start
  std::string label;                 // names the table in log lines (its code)
};

// How a match reaches the clients at its table (implemented by the lobby's Table).
class SeatOutlet {
 public:
  virtual ~SeatOutlet() = default;
  virtual void send(int seat, std::string frame) = 0;  // dropped when no client is at that seat now
};

enum class MatchEnd : std::uint8_t { finished, stuck };

class TableMatch {
 public:
  // `ended` is called once, when the match is over: after "matchFinished" and "seedReveal" were sent,
  // or when it failed or made no progress for stuckLimit (logged in one line). Nothing of the match
  // runs after it: every timer is cancelled, and the TableMatch may be destroyed inside the call.
  // Fails with ArgumentError unless the salt is 32 hex digits. `journal` (none: every decision is
  // applied at once) must outlive the TableMatch; when it answers an append with false the match stops
  // there silently: nothing more is sent, `ended` is not called, outcome() stays empty.
  TableMatch(EventLoop& loop, MatchSetup setup, SeatOutlet& outlet, NeuralSeatFactory masters, MatchTimes times,
             std::function<void(MatchEnd)> ended, DecisionJournal* journal = nullptr);
  TableMatch(const TableMatch&) = delete;
  TableMatch& operator=(const TableMatch&) = delete;
  // Stops the match where it is, silently, without calling `ended`.
  ~TableMatch();

  // Sends "gameStarted" (rules, seed commitment) to every seat, then runs the match. Call once.
  void start();

  // An answer frame from the client at `seat`: none when applied, else the error code to send
  // (errors::kNotYourTurn when no request is open for that seat, errors::kIllegalMove when the message
  // is not the open request's kind with its id, or breaks its contract); the request then stays open.
  // An applied answer moves the match on inside the call, up to its next wait: without a journal the
  // frames that follow are sent before it returns; with one, once the journal has made it durable.
  std::optional<std::string_view> answer(int seat, const online::ClientMessage& message);
  // The computer plays this seat from now on (an open request of it too, at once).
  void seatLeft(int seat);
  // Connection lost, seat kept: a decision of it open now or later is made by the computer after
  // graceAfterDrop (or answerLimit after it was asked, when that comes first).
  void seatDropped(int seat);
  // (Re)connected: "resyncStart" with the marks and the scored rounds, the round's frames as this seat
  // was sent them since its "deal", the open request again with its id, "resyncEnd". The open request
  // is still played for answerLimit after it was asked.
  void seatReturned(int seat);

  const TableRecord& record() const { return record_; }
  // "gameStarted"'s commitment to the seed.
  const std::string& commitment() const { return commitment_; }
  // The frames `seat` was sent since the current round's "deal" (requests aside), in order.
  std::vector<std::string> roundFrames(int seat) const;
  // The open request's frame for `seat`, empty when none is open for it.
  std::string openRequestFrame(int seat) const;
  // How the match ended; absent while it runs.
  const std::optional<MatchEnd>& outcome() const { return end_; }

 private:
  class Seat;
  class Reporter;
  struct OpenRequest;
  friend std::unique_ptr<TableMatch> rebuildTableMatch(EventLoop&, const TableRecord&, SeatOutlet&,
                                                       NeuralSeatFactory, MatchTimes, std::function<void(MatchEnd)>,
                                                       std::string, DecisionJournal*);

  TableMatch(EventLoop& loop, TableRecord record, std::string label, SeatOutlet& outlet, NeuralSeatFactory masters,
             MatchTimes times, std::function<void(MatchEnd)> ended, DecisionJournal* journal);

  void run();
  Task<void> runMatch();
  // The decision of the seat asked: from the log while a rebuild replays it, else from the computer or
  // the seat's client, and then made durable in the journal.
  Task<Decision> decide(SeatRequest request);
  // The journal refused a decision: this server no longer holds the table. Stops without a word.
  void lose();
  Task<Decision> askComputer(int seat, SeatRequest request);
  Task<LoggedDecision> askClient(SeatRequest request);
  // The computer answers the open request; the client's answers to it are refused from now on.
  void playForOpenRequest();
  Task<void> forwardComputerAnswer(Task<Decision> decision, StopToken stop);
  // The open request's timer: answerLimit after it was asked, or graceAfterDrop from now while its seat
  // is away, whichever comes first.
  void armAnswerTimer();
  // Restarts the stuck watchdog.
  void madeProgress();
  // Fails every wait of the match with StopSignal: the runner unwinds at once.
  void stopMatch();
  void end(MatchEnd how);
  bool playedByComputer(int seat, int decision) const;
  void log(std::string_view line) const;
  // Sends to the seats of the mask (bit s: seat s) and keeps the frame in the round's view.
  void sendEvent(std::uint8_t seats, online::MatchEvent event);
  void sendFrame(std::uint8_t seats, std::string frame);

  EventLoop& loop_;
  SeatOutlet& outlet_;
  const MatchTimes times_;
  const std::string label_;
  std::function<void(MatchEnd)> ended_;
  DecisionJournal* const journal_;
  const NeuralSeatFactory masters_;
  std::string commitment_;
  TableRecord record_;
  int decisions_ = 0;                   // taken in the whole match
  std::vector<LoggedDecision> replay_;  // a rebuild's log
  std::size_t replayed_ = 0;
  bool silent_ = false;  // while a rebuild replays its record: the views grow, nothing is sent
  bool lost_ = false;    // the journal refused a decision: nothing more is sent
  bool feedComputersOnReplay_ = true;
  std::array<bool, 3> away_{};
  // The frames of the round since its deal, each with the mask of the seats it went to.
  std::vector<std::pair<std::uint8_t, std::string>> roundFrames_;

  StopSource stop_;
  std::array<std::unique_ptr<SeatController>, 3> computers_;  // each made when first asked
  std::array<std::unique_ptr<Seat>, 3> seats_;
  std::unique_ptr<Reporter> reporter_;
  std::unique_ptr<OpenRequest> open_;
  std::unique_ptr<MatchRunner> runner_;
  Task<void> running_;
  Timer answerTimer_;
  Timer stuckTimer_;
  std::optional<MatchEnd> end_;
};

// Rebuilds the match of `record` as a new, started TableMatch, replaying every decision without
// sending anything, up to where the record ends: the next request is open again under the id it had,
// and each seat's view of the round is as it was sent. A record may end before a computer's decision
// (its server was gone before that one was durable): the match then goes on live from there, through
// `journal`, and sends what follows. Its human seats count as away until seatReturned (their clients
// were connected elsewhere). Computer seats at master strength are not asked again for the replayed
// decisions, so their memory of the match starts afresh; the others play on exactly as the original
// table's would. A record that does not replay to its end fails with StateError. A record that
// replays to the match's end calls `ended` before this returns.
std::unique_ptr<TableMatch> rebuildTableMatch(EventLoop& loop, const TableRecord& record, SeatOutlet& outlet,
                                              NeuralSeatFactory masters, MatchTimes times,
                                              std::function<void(MatchEnd)> ended, std::string label = {},
                                              DecisionJournal* journal = nullptr);

}  // namespace tamrik::server
