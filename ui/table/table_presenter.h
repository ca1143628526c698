// TablePresenter: turns the steps of a match into what the player sees and hears on the table. Each
// step moves cards, writes the table log, marks whose turn it is, keeps the round's card points per
// seat, and waits: for the cards to arrive, for a pause that depends on the animation speed, or for the
// player to clear a trick. A step completes only when its moves and waits are over, so the match goes
// no faster than the table shows it.
//
// It drives a TableScene; its steps are tested on a real scene (drawn without a display) with the
// scene's effect clock and a ManualLoop moved by hand. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/match_table_view.h"
#include "base/event_loop.h"
#include "base/promise.h"
#include "ui/table/table_log.h"
#include "ui/table/table_scene.h"

namespace tamrik::table {

// The speed of the table: the factor v and what follows from it, in seconds and milliseconds.
struct PresenterTiming {
  double speedFactor = 1.3;
  double cardMoveSeconds = 0;  // 0.28 v; 0 (at once) in fast-forward
  double sweepInSeconds = 0;   // 0.2 v; also the pop of a swept card
  Duration movePause{0};
  Duration trickEndPause{0};
  friend bool operator==(const PresenterTiming&, const PresenterTiming&) = default;
};
// slow 1.6 / 500 / 1500, normal 1.3 / 400 / 1200, fast 0.65 / 200 / 600, instant 0.05 / 60 / 180;
// fast-forward: v 0.005, every move at once, no pauses.
PresenterTiming timingFor(AnimationSpeed speed, bool fastForward);

class TablePresenter final : public MatchTableView {
 public:
  // REQUIRES: all four outlive the presenter, and the stop of an attached session is requested before
  // the presenter goes (a step still waiting then would resume on it).
  TablePresenter(EventLoop& loop, TableScene& table, const AppSettings& settings, i18n::Language language);
  TablePresenter(const TablePresenter&) = delete;
  TablePresenter& operator=(const TablePresenter&) = delete;

  // The card sound of another seat's card and of the human's accepted card (never in fast-forward).
  std::function<void()> cardSound;

  // --- MatchTableView ---
  // The session's names go on the plates and its turn to the table's presses.
  void attach(Session session) override;
  void detach() override;
  void renameSeats(const SeatNames& names) override;
  void setFastForward(bool on) override;
  void playHumanCardSound() override;

  // --- The steps ---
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

  // Writes the seat names on the plates and what the table log shows (the banner's line, the badges)
  // again in `language` with `names`: the table follows a change of language mid-match.
  void setLanguage(i18n::Language language, const SeatNames& names);

  // Online, the player's own card goes to trick slot `position` as soon as it is chosen, ahead of the
  // server's word: its flight starts now. The next cardPlayed of seat 0 with this card finds it there
  // and does not move it again (the rest of that step is as usual, its wait covering the flight). The
  // card's sound is the session's, played when the card was accepted.
  void playOwnCardAhead(Card card, int position);
  // Forgets the card moved ahead (a resync rebuilds the round from the server's steps).
  void clearOwnCardAhead();
  std::optional<Card> ownCardAhead() const { return ownCardAhead_; }

  // Set by the session while it replays a resumed match.
  bool fastForward() const { return fastForward_; }
  const SeatPoints& points() const { return points_; }
  std::optional<int> owner() const { return owner_; }
  PresenterTiming timing() const;

 private:
  // The waits of a step. Each fails with StopSignal as soon as the attached session's stop is requested.
  Task<void> pause(Duration delay);
  // Waits for all of `moves`, which run at once (a task starts when it is called).
  Task<void> together(std::vector<Task<void>> moves);
  Task<void> waitForClearing();
  enum class BeforeSweep : std::uint8_t { waitForClearing, pause };
  Task<void> sweep(CardList cards, int seat, BeforeSweep before);
  void mark(std::optional<int> seat);
  // The banner's line, kept by the log (none empties the banner).
  void writeLine(std::optional<LogLine> line);
  void showBadges();
  void clearBadges();
  void refreshCounters();
  // Gives `card` its place at `order` of the trick row and starts its flight there; the hand it left
  // closes up over the same time.
  Task<void> flyToTrick(Card card, int order);

  EventLoop& loop_;
  TableScene& table_;
  const AppSettings& settings_;
  TableLog log_;
  Session session_;
  SeatPoints points_{};
  std::optional<int> owner_;
  bool fastForward_ = false;
  std::optional<Card> ownCardAhead_;
  Task<void> ownFlight_;  // the flight of the card moved ahead
};

}  // namespace tamrik::table
