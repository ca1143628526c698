#include "app/local_match_session.h"

#include <string>
#include <utility>

#include "app/human_seat.h"
#include "base/errors.h"
#include "base/log.h"
#include "i18n/catalog.h"

namespace tamrik {

SeatNames seatNamesForSeed(std::int64_t seed, i18n::Language language) {
  const std::array<i18n::OpponentName, 2> opponents = i18n::opponentsForSeed(seed);
  return {std::string(i18n::text(language, i18n::Text::player1)), std::string(opponents[0].in(language)),
          std::string(opponents[1].in(language))};
}

// Seat 0 of a local match: every request becomes a question on the table.
class LocalMatchSession::HumanSeat final : public SeatController {
 public:
  explicit HumanSeat(LocalMatchSession& session) : session_(session) {}
  Task<bool> takeWidow(WidowRequest request) override { return session_.askWidow(request.widow); }
  Task<CardList> discard(DiscardRequest request) override {
    return session_.askDiscard(request.hand, request.rules.widowSize);
  }
  Task<Card> play(const PlayRequest& request) override { return session_.askPlay(request.legal); }

 private:
  LocalMatchSession& session_;
};

// A computer seat as the match sees it: a stop fails the wait for its answer at once, so the seat may
// decide as long as it likes and its late answer never reaches the match.
class LocalMatchSession::ComputerSeat final : public SeatController {
 public:
  ComputerSeat(std::unique_ptr<SeatController> seat, StopToken stop)
      : seat_(std::move(seat)), stop_(std::move(stop)) {}
  Task<bool> takeWidow(WidowRequest request) override {
    return untilStopped(seat_->takeWidow(std::move(request)), stop_);
  }
  Task<CardList> discard(DiscardRequest request) override {
    return untilStopped(seat_->discard(std::move(request)), stop_);
  }
  Task<Card> play(const PlayRequest& request) override { return untilStopped(seat_->play(request), stop_); }

 private:
  std::unique_ptr<SeatController> seat_;
  StopToken stop_;
};

// The table as the match reports to it. Every step goes on to the view; a decision is written into the
// saved match first, since the view may then hold the match in a pause (the card's flight, a trick to
// clear, a computer's announcement) that the player can end by leaving.
class LocalMatchSession::RecordingTable final : public MatchObserver {
 public:
  RecordingTable(LocalMatchSession& session, MatchTableView& view) : session_(session), view_(view) {}
  Task<void> deal(Deal dealt) override { return view_.deal(std::move(dealt)); }
  Task<void> widowOwner(int seat, std::optional<CardList> widow) override {
    return view_.widowOwner(seat, std::move(widow));
  }
  Task<void> widowDecision(int seat, bool taken, int points) override {
    session_.saveProgress();
    return view_.widowDecision(seat, taken, points);
  }
  Task<void> discard(int seat, std::optional<CardList> cards, int points) override {
    session_.saveProgress();
    return view_.discard(seat, std::move(cards), points);
  }
  Task<void> roles(int soloist) override { return view_.roles(soloist); }
  Task<void> trickStart(int leader, int trickIndex) override { return view_.trickStart(leader, trickIndex); }
  Task<void> cardPlayed(int seat, Card card, Trick trick) override {
    session_.saveProgress();
    return view_.cardPlayed(seat, card, std::move(trick));
  }
  Task<void> trickWon(int seat, int points) override { return view_.trickWon(seat, points); }
  Task<void> roundFinished() override { return view_.roundFinished(); }
  Task<void> roundScored(RoundRecord record) override { return view_.roundScored(record); }

 private:
  LocalMatchSession& session_;
  MatchTableView& view_;
};

LocalMatchSession::LocalMatchSession(AppSettings& settings, LocalSetup setup, Callbacks callbacks)
    : settings_(settings),
      difficulty_(setup.difficulty),
      seed_(setup.seed),
      rules_(setup.start ? setup.start->rules : setup.rules),
      names_(std::move(setup.names)),
      callbacks_(std::move(callbacks)),
      replay_(std::move(setup.replay)),
      start_(std::move(setup.start)),
      neuralSeats_(std::move(setup.neuralSeats)) {
  marks_ = start_ ? start_->marks : SeatMarks{};
}

LocalMatchSession::~LocalMatchSession() {
  stop();
  if (view_) view_->detach();
  // Every wait of the match was failed by stop(), so the runner has unwound: the seats and the runner
  // can go in any order.
  runner_.reset();
}

MatchTableView::Session LocalMatchSession::onTable() {
  MatchTableView::Session session = tableSession(names_, stop_.get_token(), turn_, rules_, *prompts_,
                                                 [this](RoundRecord record) { return roundResult(record); });
  session.dealShown = [this] {
    if (!stopped() && callbacks_.afterDeal) callbacks_.afterDeal();
  };
  return session;
}

void LocalMatchSession::attach(MatchTableView& view, MatchPrompts& prompts) {
  if (view_) throw StateError("the session is already on a table");
  view_ = &view;
  prompts_ = &prompts;
  view.attach(onTable());

  // Seats: the human, then the two computer seats of the difficulty, each with its own generator.
  human_ = std::make_unique<HumanSeat>(*this);
  for (int index = 0; index < 2; ++index) {
    computers_[index] =
        std::make_unique<ComputerSeat>(makeComputerSeat(difficulty_, seed_, neuralSeats_), stop_.get_token());
  }

  // A replay is applied without animation, pause or sound until the human is asked again.
  if (!replay_.empty()) {
    replaying_ = true;
    view.setFastForward(true);
  }

  currentState_ = start_ ? *start_ : MatchState{seed_, 0, SeatMarks{}, rules_};
  recording_ = std::make_unique<RecordingTable>(*this, view);
  runner_ = std::make_unique<MatchRunner>(
      std::array<SeatController*, 3>{human_.get(), computers_[0].get(), computers_[1].get()}, *recording_,
      [this](const MatchState& state) {
        currentState_ = state;
        marks_ = state.marks;
        // The round is scored: a resume starts the next one, with the new marks.
        saveProgress();
      },
      std::move(replay_), start_, DealRng(seed_), rules_, seed_);
  running_ = runMatch();
}

Task<void> LocalMatchSession::runMatch() {
  std::exception_ptr error;
  std::optional<MatchResult> result;
  try {
    Task<MatchResult> run = runner_->run();
    result = co_await std::move(run);
  } catch (const StopSignal&) {
    // The match was put down: it ends quietly below.
  } catch (...) {
    error = std::current_exception();
  }

  endReplay();
  // After a stop the match ends silently, whatever its last wait failed with.
  if (stopped()) co_return;
  if (error) {
    log::debug("the match stopped: " + whatOf(error).value_or("unknown error"));
    failure_ = error;
    if (callbacks_.changed) callbacks_.changed();
    co_return;
  }
  if (!result) co_return;
  result_ = result;
  marks_ = result->marks;
  if (callbacks_.matchFinished) callbacks_.matchFinished();
  if (callbacks_.changed) callbacks_.changed();
}

void LocalMatchSession::stop() {
  if (stopped()) return;
  // Every wait of the match listens to this stop: they all fail now, and the runner unwinds.
  stop_.request_stop();
  endReplay();
}

void LocalMatchSession::endReplay() {
  if (!replaying_) return;
  replaying_ = false;
  if (view_) view_->setFastForward(false);
  if (!stopped() && callbacks_.changed) callbacks_.changed();
}

void LocalMatchSession::takeSnapshot() {
  if (stopped() || !currentState_ || !runner_ || result_) return;
  previous_ = std::move(current_);
  current_ = MatchSnapshot{*currentState_, runner_->currentDecisions()};
  save(*current_);
}

void LocalMatchSession::saveProgress() {
  if (stopped() || replaying_ || !currentState_ || !runner_ || result_) return;
  save(MatchSnapshot{*currentState_, runner_->currentDecisions()});
}

void LocalMatchSession::save(const MatchSnapshot& snapshot) {
  if (callbacks_.save) callbacks_.save(SavedMatch{difficulty_, snapshot.state, snapshot.decisions});
}

void LocalMatchSession::beginHumanDecision() {
  endReplay();
  takeSnapshot();
  decisionOpen_ = true;
  if (callbacks_.changed) callbacks_.changed();
}

void LocalMatchSession::endHumanDecision() {
  // The undo point moves to the decision just answered.
  decisionOpen_ = false;
  if (callbacks_.changed) callbacks_.changed();
}

Task<bool> LocalMatchSession::askWidow(CardList widow) {
  if (stopped()) throw StopSignal();
  beginHumanDecision();
  Task<bool> asking = prompts_->askWidow(widow, stop_.get_token());
  const bool taken = co_await std::move(asking);
  endHumanDecision();
  co_return taken;
}

Task<CardList> LocalMatchSession::askDiscard(CardList hand, int count) {
  if (stopped()) throw StopSignal();
  beginHumanDecision();
  Task<CardList> asking = askPutBack(*prompts_, hand, count, stop_.get_token());
  CardList cards = co_await std::move(asking);
  endHumanDecision();
  co_return cards;
}

Task<Card> LocalMatchSession::askPlay(CardList legal) {
  if (stopped()) throw StopSignal();
  beginHumanDecision();
  Task<Card> playing = askCard(turn_, *view_, legal, stop_.get_token());
  const Card card = co_await std::move(playing);
  endHumanDecision();
  co_return card;
}

Task<void> LocalMatchSession::roundResult(RoundRecord record) {
  if (stopped()) throw StopSignal();
  // A replay that reaches the round's end (saved after its last card) has caught up: the summary is
  // shown over the table as it stands.
  endReplay();
  marks_ = record.marksAfter;
  if (callbacks_.changed) callbacks_.changed();
  Task<void> showing = prompts_->showRoundResult(record, names_, stop_.get_token());
  co_await std::move(showing);
}

bool LocalMatchSession::undoAvailable() const {
  return !stopped() && undoPoint().has_value() && !result_ && settings_.undoEnabled();
}

// ---------------------------------------------------------------------------------------------------

LocalMatchHost::LocalMatchHost(Services services, std::optional<SavedMatch> openedWith)
    : services_(std::move(services)), openedWith_(std::move(openedWith)) {}

LocalMatchHost::~LocalMatchHost() { dropSession(); }

LocalMatchSession* LocalMatchHost::ensureSession() {
  if (session_ || heldBack_) return session_.get();

  // Step 1. Source: the pending resume, else (before any seed was chosen) the match the screen was
  // opened with.
  std::optional<SavedMatch> source = std::exchange(pendingResume_, std::nullopt);
  if (!source && !seed_) source = std::exchange(openedWith_, std::nullopt);

  // Steps 2 and 3. Difficulty, rules and seed from the source, else the settings, the chosen seed or
  // the clock.
  AppSettings& settings = services_.settings;
  difficulty_ = source ? source->difficulty : settings.aiDifficulty();
  rules_ = source ? source->state.rules : settings.rules();
  seed_ = source ? source->state.seed : seed_ ? *seed_ : services_.nowMillis();

  // Step 4. Names from the seed.
  names_ = services_.namesForSeed(*seed_);

  // Step 5. The session.
  LocalMatchSession::LocalSetup setup;
  setup.difficulty = difficulty_;
  setup.seed = *seed_;
  setup.rules = rules_;
  setup.names = names_;
  if (source) {
    setup.replay.assign(source->decisions.begin(), source->decisions.end());
    setup.start = source->state;
  }
  setup.neuralSeats = neuralSeats_;

  LocalMatchSession::Callbacks callbacks;
  callbacks.changed = services_.changed;
  callbacks.save = [&settings](const SavedMatch& saved) { writeSavedMatch(settings.store(), saved); };
  callbacks.matchFinished = [&settings] { deleteSavedMatch(settings.store()); };
  callbacks.afterDeal = services_.afterDeal;
  session_ = std::make_unique<LocalMatchSession>(settings, std::move(setup), std::move(callbacks));

  // Step 6. On the table, and the match starts.
  session_->attach(services_.view, services_.prompts);
  if (services_.changed) services_.changed();
  return session_.get();
}

bool LocalMatchHost::undo() {
  if (!session_ || !session_->undoAvailable()) return false;
  const MatchSnapshot point = *session_->undoPoint();
  dropSession();
  pendingResume_ = SavedMatch{difficulty_, point.state, point.decisions};
  ensureSession();
  return true;
}

void LocalMatchHost::restart() {
  deleteSavedMatch(services_.settings.store());
  dropSession();
  pendingResume_.reset();
  openedWith_.reset();
  seed_ = services_.nowMillis();
  ensureSession();
}

bool LocalMatchHost::settingsDifferFromMatch() const {
  const AppSettings& settings = services_.settings;
  const TableRules& now = settings.rules();
  return settings.aiDifficulty() != difficulty_ || now.mustBeat != rules_.mustBeat ||
         now.mustTrumpWhenVoid != rules_.mustTrumpWhenVoid || now.goatMarks != rules_.goatMarks;
}

void LocalMatchHost::dropSession() {
  if (!session_) return;
  // The session stays reachable while it stops, for callbacks that ask the host about it.
  session_->stop();
  session_.reset();
}

void LocalMatchHost::renameSeats(const SeatNames& names) {
  names_ = names;
  if (session_) session_->renameSeats(names);
}

}  // namespace tamrik
