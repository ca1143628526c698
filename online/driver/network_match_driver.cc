/*
 * Plays a match run by a server: messages become steps on the table or questions to the session,
 * whose answers are sent back. enqueue() chains messages so that each is handled only after the
 * one before has finished, and handle() first renumbers the seats so that the player sits at 0.
 * Cards the player cannot see lie as placeholders, guessed from the rest of the deck; known_ holds
 * the cards no longer treated as such, and a card that turns up is swapped with a placeholder.
 * Coroutines may outlive the driver, so after a wait they test the shared alive_ flag before
 * touching members.
 */
#include "online/driver/network_match_driver.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "base/stop.h"

namespace tamrik::online {

namespace {

// Joins several lambdas into one visitor for std::visit. A kind that no lambda takes fails to
// compile, so a new event or request must be given a rule below.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// ---- Seat mapping

struct SeatMap {
  int mySeat;
  int operator()(int seat) const { return toLocal(seat, mySeat); }
  // The entry of table seat s goes to index toLocal(s).
  std::array<int, 3> operator()(const std::array<int, 3>& perSeat) const {
    std::array<int, 3> local{};
    // With mySeat 1, {10, 20, 30} becomes {20, 30, 10}: the player's own value comes first.
    for (int seat = 0; seat < 3; ++seat) local[(*this)(seat)] = perSeat[seat];
    return local;
  }
  RoundRecord operator()(RoundRecord record) const {
    record.soloistSeat = (*this)(record.soloistSeat);
    record.marksBefore = (*this)(record.marksBefore);
    record.marksAfter = (*this)(record.marksAfter);
    return record;
  }
  template <typename Plays>
  void plays(Plays& plays) const {
    for (Play& play : plays) play.seat = (*this)(play.seat);
  }
};

MatchEvent mapped(MatchEvent event, const SeatMap& local) {
  std::visit(Overloaded{
                 [](DealEvent&) {},
                 [&](WidowOwnerEvent& e) { e.seat = local(e.seat); },
                 [&](WidowDecisionEvent& e) { e.seat = local(e.seat); },
                 [&](DiscardEvent& e) { e.seat = local(e.seat); },
                 [&](RolesEvent& e) {
                   e.soloistSeat = local(e.soloistSeat);
                   for (int& seat : e.defenderSeats) seat = local(seat);
                 },
                 [&](TrickStartEvent& e) { e.leader = local(e.leader); },
                 [&](CardPlayedEvent& e) { e.seat = local(e.seat); },
                 [&](TrickWonEvent& e) { e.seat = local(e.seat); },
                 [&](RoundFinishedEvent& e) {
                   e.soloistSeat = local(e.soloistSeat);
                   e.pointsPerSeat = local(e.pointsPerSeat);
                 },
                 [&](RoundScoredEvent& e) { e.record = local(e.record); },
                 [&](MatchFinishedEvent& e) {
                   if (e.goat) e.goat = local(*e.goat);
                   e.marks = local(e.marks);
                 },
                 [&](TurnEvent& e) { e.seat = local(e.seat); },
             },
             event);
  return event;
}

ServerRequest mapped(ServerRequest request, const SeatMap& local) {
  std::visit(Overloaded{
                 [&](TakeWidowAsk& r) {
                   r.seat = local(r.seat);
                   r.marks = local(r.marks);
                 },
                 [&](DiscardAsk& r) { r.seat = local(r.seat); },
                 [&](PlayAsk& r) {
                   r.seat = local(r.seat);
                   r.trickLeader = local(r.trickLeader);
                   local.plays(r.trickPlays);
                   for (CompletedTrick& trick : r.completedTricks) {
                     trick.leader = local(trick.leader);
                     local.plays(trick.plays);
                   }
                   r.soloistSeat = local(r.soloistSeat);
                   r.trickPoints = local(r.trickPoints);
                 },
             },
             request);
  return request;
}

// A trick holds three plays and a round seven tricks: a server's message with more is refused before
// it reaches the fixed storage of either.
void addPlay(Trick& trick, int seat, Card card) {
  // The exception ends this message alone: handleAfter() logs it and the queue goes on.
  if (trick.plays.size() == trick.plays.capacity()) throw StateError("a fourth card in one trick");
  trick.addPlay(seat, card);
}

Trick trickOf(int leader, const std::vector<Play>& plays) {
  Trick trick{leader, {}};
  for (const Play& play : plays) addPlay(trick, play.seat, play.card);
  return trick;
}

// Relies on the first three values of CardPlace being local seats 0 to 2.
CardPlace placeOfSeat(int seat) { return static_cast<CardPlace>(seat); }

std::string placeText(CardPlace place) {
  return place == CardPlace::widow ? "widow" : std::to_string(static_cast<int>(place));
}

}  // namespace

// The 3 is added because % keeps the sign of its left side: seat 0 seen from seat 2 gives -2, then
// 1.
int toLocal(int seat, int mySeat) { return ((seat - mySeat) % 3 + 3) % 3; }

// Renumbers the messages that a branch below names and passes the others on unchanged. RoomState
// is among the latter, so renameSeats() maps its seats itself.
ServerMessage toLocalSeats(ServerMessage message, int mySeat) {
  const SeatMap local{mySeat};
  std::visit(Overloaded{
                 [&](EventMessage& m) { m.event = mapped(std::move(m.event), local); },
                 [&](RequestMessage& m) { m.request = mapped(std::move(m.request), local); },
                 [&](ResyncStart& m) {
                   m.marks = local(m.marks);
                   for (RoundRecord& record : m.history) record = local(record);
                 },
                 [](auto&) {},
             },
             message);
  return message;
}

// Builds a full deal from the player's hand alone. The rest of the deck goes out in deck order:
// the first seven cards to seat 1, the next seven to seat 2, what is left to the widow. No card
// appears twice, so swapping two cards can correct a wrong guess without changing how many lie in
// each place.
Deal placeholderDeal(const CardList& hand) {
  Deal dealt;
  dealt.hands[0] = hand;
  const CardSet held = CardSet::of(hand);
  int placed = 0;
  for (Card card : kDeck) {
    if (held.contains(card)) continue;
    CardList& place = placed < 7 ? dealt.hands[1] : placed < 14 ? dealt.hands[2] : dealt.widow;
    place.push_back(card);
    ++placed;
  }
  return dealt;
}

// The queue begins with the session's loaded() task, so the first message waits for that.
NetworkMatchDriver::NetworkMatchDriver(ComputerName computerName, Send send, OnlineMatchSession& session,
                                       OnlineTable& table, int mySeat, TableRules rules)
    : computerName_(std::move(computerName)),
      send_(std::move(send)),
      session_(session),
      table_(table),
      mySeat_(mySeat),
      rules_(std::move(rules)),
      queueTail_(session.loaded()) {}

NetworkMatchDriver::~NetworkMatchDriver() { *alive_ = false; }

void NetworkMatchDriver::enqueue(ServerMessage message) {
  ++pending_;
  // The old tail moves into the new task, which awaits it; that is what keeps messages in order.
  queueTail_ = handleAfter(std::move(queueTail_), std::move(message), alive_);
}

Task<void> NetworkMatchDriver::handleAfter(Task<void> previous, ServerMessage message,
                                           std::shared_ptr<const bool> alive) {
  try {
    co_await std::move(previous);
  } catch (...) {
    // The step before logged its own failure; a stopped session shows below.
  }
  // Tested before any member is used, since the driver may have gone during the wait.
  if (!*alive) co_return;
  // A stopped session has left its table: what is still queued is dropped.
  if (!session_.stopped()) {
    try {
      Task<void> handling = handle(std::move(message));
      co_await std::move(handling);
    } catch (const StopSignal&) {
      // The session stopped while the step waited.
    } catch (...) {
      if (*alive) log::debug("NetworkMatchDriver: " + whatOf(std::current_exception()).value_or("unknown error"));
    }
  }
  if (*alive) --pending_;
}

Task<void> NetworkMatchDriver::handle(ServerMessage message) {
  ServerMessage local = toLocalSeats(std::move(message), mySeat_);
  if (auto* event = std::get_if<EventMessage>(&local)) {
    Task<void> applying = apply(std::move(event->event));
    co_await std::move(applying);
  } else if (auto* request = std::get_if<RequestMessage>(&local)) {
    Task<void> answering = answer(std::move(request->request));
    co_await std::move(answering);
  } else if (const auto* start = std::get_if<ResyncStart>(&local)) {
    resync(*start);
  } else if (std::holds_alternative<ResyncEnd>(local)) {
    setFastForward(false);
  } else if (const auto* room = std::get_if<RoomState>(&local)) {
    renameSeats(*room);
  }
}

Task<void> NetworkMatchDriver::apply(MatchEvent event) {
  const std::shared_ptr<const bool> alive = alive_;
  MatchObserver& steps = table_.steps();
  if (auto* e = std::get_if<DealEvent>(&event)) {
    currentTrick_.reset();
    // A new round forgets every card but the player's own.
    known_ = CardSet::of(e->hand);
    table_.setTurnGlow(std::nullopt);
    Task<void> step = steps.deal(placeholderDeal(e->hand));
    co_await std::move(step);
  } else if (auto* e = std::get_if<WidowOwnerEvent>(&event)) {
    CardList widow;
    if (e->widow) {
      // Each card is marked known once in place, so that revealing the next one does not swap it
      // out again.
      for (Card card : *e->widow) {
        reveal(card, CardPlace::widow);
        known_.add(card);
      }
      widow = *e->widow;
    } else {
      // An unseen widow is shown by the placeholders lying there.
      widow = table_.cardsAt(CardPlace::widow);
    }
    Task<void> step = steps.widowOwner(e->seat, widow);
    co_await std::move(step);
  } else if (auto* e = std::get_if<WidowDecisionEvent>(&event)) {
    Task<void> step = steps.widowDecision(e->seat, e->taken, e->points);
    co_await std::move(step);
  } else if (auto* e = std::get_if<DiscardEvent>(&event)) {
    const CardList cards = e->cards ? *e->cards : hiddenPutBack(e->seat);
    known_ |= CardSet::of(cards);
    Task<void> step = steps.discard(e->seat, cards, e->points);
    co_await std::move(step);
  } else if (auto* e = std::get_if<RolesEvent>(&event)) {
    Task<void> step = steps.roles(e->soloistSeat);
    co_await std::move(step);
  } else if (auto* e = std::get_if<TrickStartEvent>(&event)) {
    currentTrick_ = Trick{e->leader, {}};
    Task<void> step = steps.trickStart(e->leader, e->trickIndex);
    co_await std::move(step);
  } else if (auto* e = std::get_if<CardPlayedEvent>(&event)) {
    // A card that comes without a trick start opens a trick led by its player.
    if (!currentTrick_) currentTrick_ = Trick{e->seat, {}};
    addPlay(*currentTrick_, e->seat, e->card);
    // The player's own hand needs no swap. Another seat's card is first brought into that hand, so
    // the step finds it where it is played from.
    if (e->seat != 0) {
      reveal(e->card, placeOfSeat(e->seat));
      known_.add(e->card);
    }
    Task<void> step = steps.cardPlayed(e->seat, e->card, *currentTrick_);
    co_await std::move(step);
  } else if (auto* e = std::get_if<TrickWonEvent>(&event)) {
    Task<void> step = steps.trickWon(e->seat, e->points);
    co_await std::move(step);
    if (*alive) currentTrick_.reset();
  } else if (std::holds_alternative<RoundFinishedEvent>(event)) {
    // The score comes with "roundScored".
    Task<void> step = steps.roundFinished();
    co_await std::move(step);
  } else if (auto* e = std::get_if<RoundScoredEvent>(&event)) {
    history_.push_back(e->record);
    Task<void> step = steps.roundScored(e->record);
    co_await std::move(step);
  } else if (auto* e = std::get_if<MatchFinishedEvent>(&event)) {
    table_.setTurnGlow(std::nullopt);
    const MatchResult result{e->goat, e->marks};
    Task<void> step = steps.roundFinished();
    co_await std::move(step);
    if (!*alive) co_return;
    session_.setResult(result);
    session_.refresh();
  } else if (auto* e = std::get_if<TurnEvent>(&event)) {
    // The player's own turn shows by the playable cards.
    if (e->seat != 0) table_.setTurnGlow(e->seat);
  }
}

Task<void> NetworkMatchDriver::answer(ServerRequest request) {
  const std::shared_ptr<const bool> alive = alive_;
  const int id = requestId(request);
  // Still being answered: the server sent it again before the answer left.
  if (answeringId_ == id) co_return;
  // Answered already: the answer was lost on its way, so it goes again, unchanged.
  if (lastAnsweredId_ == id && lastAnswer_) {
    send_(*lastAnswer_);
    co_return;
  }
  answeringId_ = id;
  ClientMessage reply;
  try {
    Task<ClientMessage> asking = ask(std::move(request));
    reply = co_await std::move(asking);
  } catch (...) {
    // Unanswered: the same request sent again (after a rejoin) is asked again.
    if (*alive) answeringId_.reset();
    throw;
  }
  if (!*alive) co_return;
  answeringId_.reset();
  // Stored before sending, so the same id coming again gets the same reply without asking the
  // player twice.
  lastAnsweredId_ = id;
  lastAnswer_ = reply;
  send_(reply);
  // The player's card goes to the trick now, ahead of the server's echo of it.
  if (const auto* play = std::get_if<PlayAnswer>(&reply)) {
    // The position is the number of cards already in the trick: with two down, the player's card
    // goes to 2. It is 0 when no trick is open.
    table_.playOwnCardAhead(play->card, currentTrick_ ? static_cast<int>(currentTrick_->plays.size()) : 0);
  }
}

// Turns the server's request into the session's question and packs the answer under the request's
// id. An exception passes through to answer(), which then forgets the id.
Task<ClientMessage> NetworkMatchDriver::ask(ServerRequest request) {
  if (auto* r = std::get_if<TakeWidowAsk>(&request)) {
    Task<bool> asking = session_.takeWidow(WidowRequest{r->seat, r->hand, r->widow, r->marks});
    const bool take = co_await std::move(asking);
    co_return TakeWidowAnswer{r->id, take};
  }
  if (auto* r = std::get_if<DiscardAsk>(&request)) {
    Task<CardList> asking = session_.discard(DiscardRequest{r->seat, r->hand, r->dealtHand, r->widow, rules_, {}});
    CardList cards = co_await std::move(asking);
    co_return DiscardAnswer{r->id, cards};
  }
  // Refers into this coroutine's own copy of the request, so r.id still holds after the player's
  // choice. Any kind other than PlayAsk would throw here.
  auto& r = std::get<PlayAsk>(request);
  PlayRequest play;
  play.seat = r.seat;
  play.hand = r.hand;
  play.trick = trickOf(r.trickLeader, r.trickPlays);
  if (r.completedTricks.size() > play.completed.capacity()) throw StateError("more than seven tricks in a round");
  for (const CompletedTrick& done : r.completedTricks) play.completed.push_back(trickOf(done.leader, done.plays));
  play.legal = r.legalCards;
  play.soloist = r.soloistSeat;
  play.points = r.trickPoints;
  play.rules = rules_;
  Task<Card> asking = session_.play(std::move(play));
  const Card card = co_await std::move(asking);
  co_return PlayAnswer{r.id, card};
}

void NetworkMatchDriver::resync(const ResyncStart& start) {
  // Stays on until ResyncEnd, so the round is rebuilt fast. The request ids are left alone: the
  // last question answered before the resync is recognised when it is sent again.
  setFastForward(true);
  // The round is rebuilt from the server's events, the player's card among them.
  table_.clearOwnCardAhead();
  // Replaced, not added to: the server's list takes the place of the rounds collected by apply().
  history_ = start.history;
  session_.setMarks(start.marks);
  session_.refresh();
}

void NetworkMatchDriver::renameSeats(const RoomState& room) {
  bool changed = false;
  for (const SeatInfo& seat : room.seats) {
    const int local = toLocal(seat.seat, mySeat_);
    // The right side of |= always runs, so the remaining seats are renamed even after one has
    // changed, and refresh() runs at most once.
    changed |= session_.renameSeat(local, seat.isAi ? computerName_(local) : seat.name);
  }
  if (changed) session_.refresh();
}

// Makes the card lie in the given place. If seat 1 plays a card guessed to be in seat 2's hand, it
// changes places with the first unknown card of seat 1, so both hands keep their size. Known cards
// in that place are not swapped out; with no placeholder left, the table stays as it is and the
// miss is logged.
void NetworkMatchDriver::reveal(Card card, CardPlace place) {
  const CardList lying = table_.cardsAt(place);
  if (std::find(lying.begin(), lying.end(), card) != lying.end()) return;
  for (Card placeholder : lying) {
    if (placeholder != card && !known_.contains(placeholder)) {
      table_.swapCards(placeholder, card);
      return;
    }
  }
  log::debug("NetworkMatchDriver: no placeholder at seat " + placeText(place) + " for " + cardName(card));
}

// Guesses which three cards a seat put back unseen. The first pass skips known cards, so that
// those stay in the hand: ten cards with three known give the first three of the other seven. The
// second pass fills up with known ones if needed. Fewer than three lying cards give a shorter
// list.
CardList NetworkMatchDriver::hiddenPutBack(int seat) const {
  const CardList lying = table_.cardsAt(placeOfSeat(seat));
  CardList chosen;
  for (Card card : lying) {
    if (!known_.contains(card) && chosen.size() < 3) chosen.push_back(card);
  }
  for (Card card : lying) {
    if (chosen.size() < 3 && std::find(chosen.begin(), chosen.end(), card) == chosen.end()) chosen.push_back(card);
  }
  return chosen;
}

// After stopFastForward() has run, a later resync asking for fast forward passes false to the
// table.
void NetworkMatchDriver::setFastForward(bool on) { table_.setFastForward(on && !fastForwardStopped_); }

void NetworkMatchDriver::stopFastForward() {
  fastForwardStopped_ = true;
  table_.setFastForward(false);
}

}  // namespace tamrik::online
