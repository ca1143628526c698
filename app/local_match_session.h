// The local match session: the owner of one match against the computer on a table. It runs a
// MatchRunner against two computer seats, answers the human seat through the table's prompts and the
// human's turn, keeps the saved match and the undo point up to date, and stops the match when the
// player leaves, restarts or undoes.
//
// The saved match is written when the human is asked, after every decision the match takes (before
// the table shows it) and when a round is over (the next round's start): whenever the player leaves,
// a resume replays every decision already taken and asks for none of them again.
//
// LocalMatchHost is the state the game screen keeps across sessions (seed, difficulty, rules, names, a
// pending resume): it creates a session whenever the screen has none, and drops it on undo or restart.
//
// Neither talks to the window: the table is reached through MatchTableView (the presenter) and
// MatchPrompts, so both are tested on a ManualLoop with fakes. Everything runs on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_settings.h"
#include "app/match_prompts.h"
#include "app/match_table_view.h"
#include "app/saved_match.h"
#include "base/promise.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/match_runner.h"
#include "players/bot_seat.h"

namespace tamrik {

namespace i18n {
enum class Language : std::uint8_t;
}

// Seat names of a match: the localized "You", then the two opponents drawn for the seed.
SeatNames seatNamesForSeed(std::int64_t seed, i18n::Language language);

// The current snapshot and the undo point: a round's starting state and its decisions so far.
struct MatchSnapshot {
  MatchState state;
  std::vector<Decision> decisions;
  friend bool operator==(const MatchSnapshot&, const MatchSnapshot&) = default;
};

class LocalMatchSession {
 public:
  struct Callbacks {
    std::function<void()> changed;                       // redraw the screen
    std::function<void(const SavedMatch&)> save;         // a snapshot was taken: write the saved match
    std::function<void()> matchFinished;                 // the match is over (delete the saved match)
    std::function<void()> afterDeal;                     // a deal was shown (the lesson)
  };

  struct LocalSetup {
    AiDifficulty difficulty = kDefaultDifficulty;
    std::int64_t seed = 0;
    TableRules rules = kDefaultRules;
    SeatNames names;
    std::deque<Decision> replay;     // decisions to replay at once, fast-forwarded
    std::optional<MatchState> start; // the round to start at; none for a new match
    NeuralSeatFactory neuralSeats;   // present only while the neural worker runs
  };

  // A match; it starts when attached. REQUIRES: `settings` outlives the session.
  LocalMatchSession(AppSettings& settings, LocalSetup setup, Callbacks callbacks);
  LocalMatchSession(const LocalMatchSession&) = delete;
  LocalMatchSession& operator=(const LocalMatchSession&) = delete;
  // Stops the match and detaches it from its table.
  ~LocalMatchSession();

  // Puts the session on its table (names, hooks, stop and turn) and starts the match.
  // REQUIRES: called once; `view` and `prompts` outlive the session.
  void attach(MatchTableView& view, MatchPrompts& prompts);

  // Requests the match's stop: every wait of the match (the human's play and questions, the table's
  // steps, the computer seats) fails with StopSignal at once, and the match never reaches the table,
  // takes a snapshot or saves again. Idempotent.
  void stop();
  bool stopped() const { return stop_.stop_requested(); }
  // The stop of this match, for what the screen shows on its behalf (the game-over summary, the
  // lesson): requested by stop().
  StopToken stopToken() const { return stop_.get_token(); }

  // The human's card play, which the table plays into.
  HumanTurn& humanTurn() { return turn_; }
  bool playPending() const { return turn_.isPending(); }

  // Undo takes back the human's last decision: the one just answered while none is open (the
  // snapshot taken when it was asked), otherwise the one before the open question.
  bool undoAvailable() const;
  const std::optional<MatchSnapshot>& undoPoint() const { return decisionOpen_ ? previous_ : current_; }
  // The snapshot taken when the human was last asked.
  const std::optional<MatchSnapshot>& currentSnapshot() const { return current_; }
  // True from the moment the human is asked until the answer comes back.
  bool decisionOpen() const { return decisionOpen_; }

  AiDifficulty difficulty() const { return difficulty_; }
  std::int64_t seed() const { return seed_; }
  const TableRules& rules() const { return rules_; }
  const SeatNames& names() const { return names_; }
  // The same seats under other names (another language's forms): the next texts use them.
  void renameSeats(SeatNames names) { names_ = std::move(names); }
  // True while a resumed match replays its recorded decisions, fast-forwarded, until the human is
  // asked again (or the match ends or stops).
  bool replaying() const { return replaying_; }
  // The marks shown between rounds: the current round's starting marks, the new ones once a round is
  // scored, the final ones once the match is over.
  const SeatMarks& marks() const { return marks_; }
  const std::optional<MatchResult>& result() const { return result_; }
  // The failure that ended the match, other than a stop; null while none.
  std::exception_ptr failure() const { return failure_; }

 private:
  class HumanSeat;
  class ComputerSeat;
  class RecordingTable;

  // The human seat's questions. Each first ends a replay and takes a snapshot, and fails with
  // StopSignal once the match is stopped.
  Task<bool> askWidow(CardList widow);
  Task<CardList> askDiscard(CardList hand, int count);
  Task<Card> askPlay(CardList legal);
  Task<void> runMatch();
  Task<void> roundResult(RoundRecord record);
  void beginHumanDecision();
  void endHumanDecision();
  void endReplay();
  void takeSnapshot();
  // Writes the round's start and its decisions so far, unless the match is replaying, stopped or over.
  void saveProgress();
  void save(const MatchSnapshot& snapshot);
  MatchTableView::Session onTable();

  AppSettings& settings_;
  const AiDifficulty difficulty_;
  const std::int64_t seed_;
  const TableRules rules_;
  SeatNames names_;
  Callbacks callbacks_;
  std::deque<Decision> replay_;
  std::optional<MatchState> start_;
  NeuralSeatFactory neuralSeats_;

  MatchTableView* view_ = nullptr;
  MatchPrompts* prompts_ = nullptr;
  std::unique_ptr<HumanSeat> human_;
  std::array<std::unique_ptr<ComputerSeat>, 2> computers_;
  std::unique_ptr<RecordingTable> recording_;
  std::unique_ptr<MatchRunner> runner_;
  Task<void> running_;

  StopSource stop_;
  HumanTurn turn_;

  std::optional<MatchState> currentState_;
  std::optional<MatchSnapshot> current_;
  std::optional<MatchSnapshot> previous_;  // the snapshot before current_
  SeatMarks marks_{};
  std::optional<MatchResult> result_;
  std::exception_ptr failure_;
  bool replaying_ = false;
  bool decisionOpen_ = false;
};

// The game screen's match state across sessions.
class LocalMatchHost {
 public:
  struct Services {
    AppSettings& settings;
    MatchTableView& view;
    MatchPrompts& prompts;
    std::function<std::int64_t()> nowMillis;  // wall clock, milliseconds since the Unix epoch
    std::function<SeatNames(std::int64_t seed)> namesForSeed;
    std::function<void()> changed;            // redraw the screen
    std::function<void()> afterDeal;          // a deal was shown: the screen may show the lesson
  };

  // `openedWith`: the saved match the screen was opened with (resume from the menu), if any.
  LocalMatchHost(Services services, std::optional<SavedMatch> openedWith);
  LocalMatchHost(const LocalMatchHost&) = delete;
  LocalMatchHost& operator=(const LocalMatchHost&) = delete;
  ~LocalMatchHost();

  // Creates and starts a session when there is none (and none is held back). Returns the session.
  LocalMatchSession* ensureSession();
  LocalMatchSession* session() { return session_.get(); }
  // While the neural worker starts no session is built; afterwards the neural seats of new sessions
  // (none when the worker could not start).
  void holdBack(bool held) { heldBack_ = held; }
  void setNeuralSeats(NeuralSeatFactory seats) { neuralSeats_ = std::move(seats); }

  // Takes back the human's last decision: rebuilds the match from the session's undo point. False
  // when undo is not available.
  bool undo();
  // A new match with the current settings and a new seed; deletes the saved match.
  void restart();
  // Whether the settings no longer fit the running match: the difficulty, or the agreements mustBeat,
  // mustTrumpWhenVoid or goatMarks differ.
  bool settingsDifferFromMatch() const;
  // Stops and drops the session (the screen is closing).
  void dropSession();

  std::optional<std::int64_t> seed() const { return seed_; }
  AiDifficulty difficulty() const { return difficulty_; }
  const TableRules& rules() const { return rules_; }
  const SeatNames& names() const { return names_; }
  // Renames the seats of the running match and of the matches rebuilt from it (undo, resume).
  void renameSeats(const SeatNames& names);

 private:
  Services services_;
  std::optional<SavedMatch> openedWith_;
  std::optional<SavedMatch> pendingResume_;
  std::optional<std::int64_t> seed_;
  AiDifficulty difficulty_ = kDefaultDifficulty;
  TableRules rules_ = kDefaultRules;
  SeatNames names_;
  NeuralSeatFactory neuralSeats_;
  bool heldBack_ = false;
  std::unique_ptr<LocalMatchSession> session_;
};

}  // namespace tamrik
