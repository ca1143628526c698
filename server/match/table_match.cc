#include "server/match/table_match.h"

#include <algorithm>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "online/protocol/codec.h"
#include "online/protocol/seed_commitment.h"

namespace tamrik::server {
namespace {

constexpr std::uint8_t kEverySeat = 0b111;

std::uint8_t seatBit(int seat) { return static_cast<std::uint8_t>(1u << seat); }
std::uint8_t otherSeats(int seat) { return static_cast<std::uint8_t>(kEverySeat & ~seatBit(seat)); }

std::string encode(const online::ServerMessage& message) { return online::encodeServerMessage(message); }

std::string encodeEvent(online::MatchEvent event) { return encode(online::EventMessage{std::move(event)}); }

template <typename Kind>
Kind decisionOfKind(const Decision& decision) {
  if (const Kind* kind = std::get_if<Kind>(&decision)) return *kind;
  throw StateError("the logged decision is not of the kind asked");
}

}  // namespace

int TableRecord::decisionCount() const {
  int count = 0;
  for (const std::vector<LoggedDecision>& round : rounds) count += static_cast<int>(round.size());
  return count;
}

// One table seat as the runner asks it; the table decides who answers.
class TableMatch::Seat final : public SeatController {
 public:
  explicit Seat(TableMatch& match) : match_(match) {}

  Task<bool> takeWidow(WidowRequest request) override {
    Task<Decision> deciding = match_.decide(std::move(request));
    const Decision decision = co_await std::move(deciding);
    co_return decisionOfKind<WidowDecision>(decision).take;
  }
  Task<CardList> discard(DiscardRequest request) override {
    Task<Decision> deciding = match_.decide(std::move(request));
    const Decision decision = co_await std::move(deciding);
    co_return decisionOfKind<DiscardDecision>(decision).cards;
  }
  // The request is copied into decide's own parameter before anything waits.
  Task<Card> play(const PlayRequest& request) override {
    Task<Decision> deciding = match_.decide(request);
    const Decision decision = co_await std::move(deciding);
    co_return decisionOfKind<PlayDecision>(decision).card;
  }

 private:
  TableMatch& match_;
};

// The runner's steps turned into the events of each seat; every step completes at once, the clients
// pace their own animation.
class TableMatch::Reporter final : public MatchObserver {
 public:
  explicit Reporter(TableMatch& match) : match_(match) {}

  Task<void> deal(Deal dealt) override {
    match_.roundFrames_.clear();
    match_.record_.rounds.emplace_back();
    round_ = RoundSoFar{};
    for (int seat = 0; seat < 3; ++seat) {
      match_.sendEvent(seatBit(seat), online::DealEvent{dealt.hands[seat], match_.runner_->round()});
    }
    return done();
  }
  // The widow is shown to its owner only, as the local table shows it only to the human who owns it.
  Task<void> widowOwner(int seat, std::optional<CardList> widow) override {
    round_.soloist = seat;
    match_.sendEvent(seatBit(seat), online::WidowOwnerEvent{seat, widow});
    match_.sendEvent(otherSeats(seat), online::WidowOwnerEvent{seat, std::nullopt});
    return done();
  }
  Task<void> widowDecision(int seat, bool taken, int points) override {
    round_.widowTaken = taken;
    if (!taken) round_.points[seat] += points;
    match_.sendEvent(kEverySeat, online::WidowDecisionEvent{seat, taken, points});
    return done();
  }
  // The put-back cards to the soloist only; their points to everyone.
  Task<void> discard(int seat, std::optional<CardList> cards, int points) override {
    round_.points[seat] += points;
    match_.sendEvent(seatBit(seat), online::DiscardEvent{seat, cards, points});
    match_.sendEvent(otherSeats(seat), online::DiscardEvent{seat, std::nullopt, points});
    return done();
  }
  Task<void> roles(int soloist) override {
    std::vector<int> defenders;
    for (int seat = 0; seat < 3; ++seat) {
      if (seat != soloist) defenders.push_back(seat);
    }
    match_.sendEvent(kEverySeat, online::RolesEvent{soloist, std::move(defenders)});
    return done();
  }
  Task<void> trickStart(int leader, int trickIndex) override {
    match_.sendEvent(kEverySeat, online::TrickStartEvent{leader, trickIndex});
    return done();
  }
  Task<void> cardPlayed(int seat, Card card, Trick) override {
    match_.sendEvent(kEverySeat, online::CardPlayedEvent{seat, card});
    return done();
  }
  Task<void> trickWon(int seat, int points) override {
    round_.points[seat] += points;
    match_.sendEvent(kEverySeat, online::TrickWonEvent{seat, points});
    return done();
  }
  Task<void> roundFinished() override {
    match_.sendEvent(kEverySeat, online::RoundFinishedEvent{round_.soloist, round_.widowTaken, round_.points});
    return done();
  }
  Task<void> roundScored(RoundRecord record) override {
    match_.sendEvent(kEverySeat, online::RoundScoredEvent{record});
    return done();
  }

 private:
  // What "roundFinished" reports, gathered from the round's steps.
  struct RoundSoFar {
    int soloist = 0;
    bool widowTaken = false;
    SeatPoints points{};
  };

  Task<void> done() {
    match_.madeProgress();
    return Task<void>::ready();
  }

  TableMatch& match_;
  RoundSoFar round_;
};

struct TableMatch::OpenRequest {
  int id = 0;
  Duration askedAt{0};
  SeatRequest request;
  std::string frame;
  Promise<Decision> answered;
  bool closed = false;  // the computer is answering it: the client's answers are refused
};

TableMatch::TableMatch(EventLoop& loop, MatchSetup setup, SeatOutlet& outlet, NeuralSeatFactory masters,
                       MatchTimes times, std::function<void(MatchEnd)> ended, DecisionJournal* journal)
    : TableMatch(loop,
                 TableRecord{setup.rules,
                             setup.computers,
                             setup.seed,
                             setup.salt,
                             {SeatRecord{setup.names[0], setup.human[0], std::nullopt},
                              SeatRecord{setup.names[1], setup.human[1], std::nullopt},
                              SeatRecord{setup.names[2], setup.human[2], std::nullopt}},
                             {}},
                 setup.label, outlet, std::move(masters), times, std::move(ended), journal) {}

TableMatch::TableMatch(EventLoop& loop, TableRecord record, std::string label, SeatOutlet& outlet,
                       NeuralSeatFactory masters, MatchTimes times, std::function<void(MatchEnd)> ended,
                       DecisionJournal* journal)
    : loop_(loop),
      outlet_(outlet),
      times_(times),
      label_(std::move(label)),
      ended_(std::move(ended)),
      journal_(journal),
      masters_(std::move(masters)),
      record_(std::move(record)) {
  const std::optional<online::SaltBytes> salt = online::saltFromHex(record_.salt);
  if (!salt) throw ArgumentError("salt", "expected 32 hex digits");
  commitment_ = online::seedCommitment(*salt, record_.seed);
  // A computer that answers at once can be asked again during a rebuild, so that its memory of the
  // match is what it was; a master seat's search is not repeated.
  feedComputersOnReplay_ = !(traitsOf(record_.computers).neural && masters_);
  for (int seat = 0; seat < 3; ++seat) seats_[seat] = std::make_unique<Seat>(*this);
  reporter_ = std::make_unique<Reporter>(*this);
}

TableMatch::~TableMatch() {
  ended_ = nullptr;
  answerTimer_.cancel();
  stuckTimer_.cancel();
  stopMatch();
  // Every wait of the match failed with StopSignal, so the runner has unwound: the parts can go in any
  // order.
}

void TableMatch::start() {
  if (runner_) throw StateError("the match has already started");
  log("match started: " + record_.seats[0].name + ", " + record_.seats[1].name + ", " + record_.seats[2].name +
      "; computers " + std::string(difficultyName(record_.computers)));
  for (int seat = 0; seat < 3; ++seat) {
    outlet_.send(seat, encode(online::GameStarted{record_.rules, commitment_}));
  }
  run();
}

void TableMatch::run() {
  runner_ = std::make_unique<MatchRunner>(
      std::array<SeatController*, 3>{seats_[0].get(), seats_[1].get(), seats_[2].get()}, *reporter_,
      MatchRunner::RoundCompleted{}, std::deque<Decision>{}, std::nullopt, DealRng(record_.seed), record_.rules,
      record_.seed);
  madeProgress();
  running_ = runMatch();
}

Task<void> TableMatch::runMatch() {
  MatchResult result;
  try {
    Task<MatchResult> running = runner_->run();
    result = co_await std::move(running);
  } catch (const StopSignal&) {
    co_return;  // stopped by its owner or as stuck: nothing more of the match runs
  } catch (...) {
    if (stop_.stop_requested()) co_return;
    log("stuck: the match failed: " + whatOf(std::current_exception()).value_or("unknown error"));
    end(MatchEnd::stuck);
    co_return;
  }
  sendEvent(kEverySeat, online::MatchFinishedEvent{result.goat, result.marks});
  sendFrame(kEverySeat, encode(online::SeedReveal{record_.seed, record_.salt}));
  log(result.goat ? "match finished, goat seat " + std::to_string(*result.goat) : "match finished without a goat");
  end(MatchEnd::finished);
}

Task<Decision> TableMatch::decide(SeatRequest request) {
  const int seat = seatOf(request);
  const int index = decisions_;
  madeProgress();
  const bool byComputer = playedByComputer(seat, index);
  sendEvent(kEverySeat, online::TurnEvent{seat, byComputer});

  LoggedDecision made;
  const bool replaying = replayed_ < replay_.size();
  if (replaying) {
    // Step 1. A rebuild takes the decision from the log; a computer that made it is asked again for
    // its memory's sake, and its answer dropped.
    made = replay_[replayed_++];
    if (made.byComputer && feedComputersOnReplay_) {
      Task<Decision> asked = askComputer(seat, request);
      std::move(asked).detach();
    }
  } else if (byComputer) {
    // Step 2. A computer's seat.
    Task<Decision> asked = askComputer(seat, std::move(request));
    const Decision decision = co_await std::move(asked);
    made = LoggedDecision{decision, true};
  } else {
    // Step 3. A client's seat.
    Task<LoggedDecision> asked = askClient(std::move(request));
    made = co_await std::move(asked);
  }
  // Counted before the journal's wait: a seat left during it is the computer's from the next one on.
  ++decisions_;
  if (!replaying) {
    // Step 4. A decision beyond the record is live: what follows from it is sent, after the journal
    // has made it durable.
    silent_ = false;
    if (journal_ != nullptr) {
      const int round = static_cast<int>(record_.rounds.size()) - 1;
      Task<bool> appending = untilStopped(journal_->append(index, round, made), stop_.get_token());
      const bool durable = co_await std::move(appending);
      if (!durable) {
        lose();
        throw StopSignal();
      }
    }
  }
  record_.rounds.back().push_back(made);
  co_return made.decision;
}

void TableMatch::lose() {
  log("another server holds the table now: the match stops here");
  lost_ = true;
  ended_ = nullptr;
  answerTimer_.cancel();
  stuckTimer_.cancel();
  stopMatch();
}

Task<Decision> TableMatch::askComputer(int seat, SeatRequest request) {
  // Made when first needed, as the same seat a computer seat would have had from the start: its
  // generator starts from the match seed either way, and it has been asked nothing before.
  if (!computers_[seat]) computers_[seat] = makeComputerSeat(record_.computers, record_.seed, masters_);
  SeatController& computer = *computers_[seat];
  const StopToken stop = stop_.get_token();
  if (auto* asked = std::get_if<WidowRequest>(&request)) {
    Task<bool> taking = untilStopped(computer.takeWidow(*asked), stop);
    const bool take = co_await std::move(taking);
    co_return WidowDecision{take};
  }
  if (auto* asked = std::get_if<DiscardRequest>(&request)) {
    Task<CardList> choosing = untilStopped(computer.discard(*asked), stop);
    const CardList cards = co_await std::move(choosing);
    co_return DiscardDecision{cards};
  }
  Task<Card> playing = untilStopped(computer.play(std::get<PlayRequest>(request)), stop);
  const Card card = co_await std::move(playing);
  co_return PlayDecision{card};
}

Task<LoggedDecision> TableMatch::askClient(SeatRequest request) {
  const int seat = seatOf(request);
  auto open = std::make_unique<OpenRequest>();
  open->id = decisions_ + 1;
  open->askedAt = loop_.now();
  open->frame = encode(online::RequestMessage{askFor(open->id, request)});
  open->request = std::move(request);
  const Future<Decision> answered = open->answered.future();
  open_ = std::move(open);
  if (!silent_) outlet_.send(seat, open_->frame);
  armAnswerTimer();

  const Decision decision = co_await answered;
  const bool byComputer = open_->closed;
  open_.reset();
  answerTimer_.cancel();
  co_return LoggedDecision{decision, byComputer};
}

std::optional<std::string_view> TableMatch::answer(int seat, const online::ClientMessage& message) {
  if (!open_ || open_->closed || seatOf(open_->request) != seat) return online::errors::kNotYourTurn;
  std::optional<Decision> decision = acceptedAnswer(open_->request, open_->id, message);
  if (!decision) return online::errors::kIllegalMove;
  answerTimer_.cancel();
  // The match goes on inside this call, up to its next wait: nothing of the old request is touched
  // after it.
  open_->answered.complete(std::move(*decision));
  return std::nullopt;
}

void TableMatch::seatLeft(int seat) {
  SeatRecord& left = record_.seats[seat];
  if (!left.human || left.computerFrom || end_) return;
  const bool askedNow = open_ && seatOf(open_->request) == seat;
  // The decision open now was asked of the client: it is played for, and the computer has the seat
  // from the next one on.
  left.computerFrom = decisions_ + (askedNow ? 1 : 0);
  away_[seat] = true;
  log("seat " + std::to_string(seat) + " left, the computer plays it");
  if (askedNow && !open_->closed) playForOpenRequest();
}

void TableMatch::seatDropped(int seat) {
  if (away_[seat] || end_) return;
  away_[seat] = true;
  if (open_ && seatOf(open_->request) == seat) armAnswerTimer();
}

void TableMatch::seatReturned(int seat) {
  if (!record_.seats[seat].human || record_.seats[seat].computerFrom || lost_) return;
  away_[seat] = false;
  outlet_.send(seat, encode(online::ResyncStart{runner_ ? runner_->marks() : SeatMarks{},
                                                runner_ ? runner_->history() : std::vector<RoundRecord>{}}));
  for (const std::string& frame : roundFrames(seat)) outlet_.send(seat, frame);
  if (open_ && !open_->closed && seatOf(open_->request) == seat) {
    outlet_.send(seat, open_->frame);
    armAnswerTimer();
  }
  outlet_.send(seat, encode(online::ResyncEnd{}));
}

std::vector<std::string> TableMatch::roundFrames(int seat) const {
  std::vector<std::string> frames;
  for (const auto& [seats, frame] : roundFrames_) {
    if (seats & seatBit(seat)) frames.push_back(frame);
  }
  return frames;
}

std::string TableMatch::openRequestFrame(int seat) const {
  if (!open_ || open_->closed || seatOf(open_->request) != seat) return {};
  return open_->frame;
}

void TableMatch::playForOpenRequest() {
  open_->closed = true;
  answerTimer_.cancel();
  Task<Decision> asked = askComputer(seatOf(open_->request), open_->request);
  forwardComputerAnswer(std::move(asked), stop_.get_token()).detach();
}

Task<void> TableMatch::forwardComputerAnswer(Task<Decision> decision, StopToken stop) {
  // The table outlives this unless it stops, and a stop ends the wait with StopSignal: after the wait
  // the table is touched only while no stop was requested.
  try {
    Decision made = co_await std::move(decision);
    if (!stop.stop_requested()) open_->answered.complete(std::move(made));
  } catch (const StopSignal&) {
  } catch (...) {
    if (!stop.stop_requested()) open_->answered.fail(std::current_exception());
  }
}

void TableMatch::armAnswerTimer() {
  answerTimer_.cancel();
  if (!open_ || open_->closed || end_) return;
  // The limit runs from the request on, whoever comes and goes, so that no client holds a table longer
  // by dropping and returning; a seat away is played for sooner, after the grace time.
  const int seat = seatOf(open_->request);
  const Duration limit = open_->askedAt + times_.answerLimit;
  const Duration grace = loop_.now() + times_.graceAfterDrop;
  const bool byGrace = away_[seat] && grace < limit;
  const Duration delay = std::max((byGrace ? grace : limit) - loop_.now(), Duration{0});
  answerTimer_ = loop_.startTimer(delay, [this, seat, byGrace] {
    log("seat " + std::to_string(seat) + " played for: " +
        (byGrace ? "away past the grace time" : "no answer within the limit"));
    playForOpenRequest();
  });
}

void TableMatch::madeProgress() {
  if (end_ || silent_ || lost_) return;
  stuckTimer_ = loop_.startTimer(times_.stuckLimit, [this] {
    log("stuck: no progress for " + std::to_string(times_.stuckLimit.count()) + " ms");
    end(MatchEnd::stuck);
  });
}

void TableMatch::stopMatch() {
  stop_.request_stop();
  if (open_ && !open_->answered.isAnswered()) open_->answered.fail(StopSignal());
  open_.reset();
}

void TableMatch::end(MatchEnd how) {
  if (end_) return;
  end_ = how;
  answerTimer_.cancel();
  stuckTimer_.cancel();
  if (how == MatchEnd::stuck) stopMatch();
  // A rebuild reports how its replay ended by itself.
  if (silent_) return;
  std::function<void(MatchEnd)> ended = std::exchange(ended_, nullptr);
  if (ended) ended(how);  // may destroy this table
}

bool TableMatch::playedByComputer(int seat, int decision) const {
  const SeatRecord& record = record_.seats[seat];
  return !record.human || (record.computerFrom && decision >= *record.computerFrom);
}

void TableMatch::sendEvent(std::uint8_t seats, online::MatchEvent event) {
  sendFrame(seats, encodeEvent(std::move(event)));
}

void TableMatch::sendFrame(std::uint8_t seats, std::string frame) {
  if (seats == 0 || lost_) return;
  if (!silent_) {
    for (int seat = 0; seat < 3; ++seat) {
      if (seats & seatBit(seat)) outlet_.send(seat, frame);
    }
  }
  roundFrames_.emplace_back(seats, std::move(frame));
}

void TableMatch::log(std::string_view line) const {
  log::info("table " + label_ + ": " + std::string(line));
}

namespace {

// Whether `whole` is `prefix` with decisions after it: the same header and, round by round, the same
// decisions, the last round of `prefix` possibly not yet complete.
bool continues(const TableRecord& whole, const TableRecord& prefix) {
  if (!(whole.rules == prefix.rules) || whole.computers != prefix.computers || whole.seed != prefix.seed ||
      whole.salt != prefix.salt || whole.seats != prefix.seats || whole.rounds.size() < prefix.rounds.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.rounds.size(); ++i) {
    const std::vector<LoggedDecision>& mine = whole.rounds[i];
    const std::vector<LoggedDecision>& theirs = prefix.rounds[i];
    const bool last = i + 1 == prefix.rounds.size();
    if (last ? mine.size() < theirs.size() : mine.size() != theirs.size()) return false;
    if (!std::equal(theirs.begin(), theirs.end(), mine.begin())) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TableMatch> rebuildTableMatch(EventLoop& loop, const TableRecord& record, SeatOutlet& outlet,
                                              NeuralSeatFactory masters, MatchTimes times,
                                              std::function<void(MatchEnd)> ended, std::string label,
                                              DecisionJournal* journal) {
  TableRecord start = record;
  start.rounds.clear();
  std::unique_ptr<TableMatch> match(new TableMatch(loop, std::move(start), std::move(label), outlet,
                                                   std::move(masters), times, std::move(ended), journal));
  for (const std::vector<LoggedDecision>& round : record.rounds) {
    match->replay_.insert(match->replay_.end(), round.begin(), round.end());
  }
  for (int seat = 0; seat < 3; ++seat) match->away_[seat] = true;

  // Every step the replay reaches completes at once, up to the first wait for a client, a master
  // seat's search or the journal: the table then stands where the record ends, or past it when the
  // computer made decisions beyond it.
  match->silent_ = true;
  match->run();
  match->silent_ = false;
  const bool replayedAll = match->replayed_ == match->replay_.size();
  if (match->end_ == MatchEnd::stuck || !replayedAll || !continues(match->record_, record)) {
    throw StateError("the table's record does not replay");
  }
  // A record of a whole match ended it while silent, which reports to nobody: it is reported now.
  if (match->end_ && match->ended_) std::exchange(match->ended_, nullptr)(*match->end_);
  match->madeProgress();
  match->armAnswerTimer();
  return match;
}

}  // namespace tamrik::server
