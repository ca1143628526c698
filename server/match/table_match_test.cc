/*
 * Plays whole matches on a TableMatch with a hand-driven clock and in-memory clients, and checks
 * the frames sent, the decision record, the journal and the way a match ends. A frame goes from
 * the match to the Outlet, which decodes it and keeps the request in it; Table takes that request,
 * builds a legal answer and hands it back to the match, which may send the next frames before the
 * call returns. Time passes only when a test or playUntil() advances the loop, so limits can be
 * tested to a single unit. The rebuild tests replay a record into a second table and compare
 * records, open requests and frames with the first. Decisions are counted from 0 over the whole
 * match, and that number ties the record to the journal.
 */
#include "server/match/table_match.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "base/promise.h"
#include "online/protocol/codec.h"
#include "online/protocol/seed_commitment.h"
#include "server/match/testing/client_view.h"
#include "server/match/visibility.h"

namespace tamrik::server {
namespace {

using online::ServerMessage;
using online::ServerRequest;
using testing::ClientView;

// Thirty-two lower-case hex digits, the form TableRecord asks of a salt. The first test also
// searches the log for this text.
constexpr const char* kSalt = "00112233445566778899aabbccddeeff";

// The clients at the table's seats. A seat's client receives frames only while connected; `all` is
// what a client that never dropped would have received (every frame but those of a resync).
class Outlet final : public SeatOutlet {
 public:
  struct Client {
    bool connected = true;
    // True from the ResyncStart frame until the ResyncEnd frame has been handled.
    bool inResync = false;
    std::vector<std::string> received;
    std::vector<std::string> all;
    std::optional<ServerRequest> pending;  // a request received and not yet answered
  };

  // The order of the steps decides what is kept. The flag is set before the frame is copied to
  // `all` and cleared after it, so both the opening and the closing frame of a resync stay out of
  // `all`. The check for a dropped client comes after the copy, so a frame it misses is still in
  // `all` but neither in `received` nor `pending`. The frame is moved last, once nothing else
  // reads it.
  void send(int seat, std::string frame) override {
    Client& client = clients[seat];
    const ServerMessage message = online::decodeServerMessage(frame);
    if (std::holds_alternative<online::ResyncStart>(message)) client.inResync = true;
    if (!client.inResync) client.all.push_back(frame);
    if (std::holds_alternative<online::ResyncEnd>(message)) client.inResync = false;
    if (!client.connected) return;
    if (const auto* asked = std::get_if<online::RequestMessage>(&message)) client.pending = asked->request;
    client.received.push_back(std::move(frame));
  }

  std::array<Client, 3> clients;
};

// Folds the frames in order through ClientView::apply. Used on `received` and on `all`, it shows
// whether a resync brought a client to the same state as the frames it missed.
ClientView viewOf(const std::vector<std::string>& frames) {
  ClientView view;
  for (const std::string& frame : frames) view.apply(online::decodeServerMessage(frame));
  return view;
}

// A legal answer to `request`, varied by its id so that both widow answers and several cards occur.
online::ClientMessage legalAnswer(const ServerRequest& request) {
  if (const auto* ask = std::get_if<online::TakeWidowAsk>(&request)) {
    // Declines when the id is a multiple of three: id 3 gives false, id 4 gives true.
    return online::TakeWidowAnswer{ask->id, ask->id % 3 != 0};
  }
  if (const auto* ask = std::get_if<online::DiscardAsk>(&request)) {
    // Three different positions give three different cards; the hand must hold at least nine.
    return online::DiscardAnswer{ask->id, CardList{ask->hand[1], ask->hand[4], ask->hand[8]}};
  }
  const auto& ask = std::get<online::PlayAsk>(request);
  // The id picks the card by remainder: id 7 with three legal cards takes index 1. The list must
  // not be empty, or the remainder would divide by zero.
  return online::PlayAnswer{ask.id, ask.legalCards[static_cast<std::size_t>(ask.id) % ask.legalCards.size()]};
}

// The same arguments give the same setup, which is what lets a test name a match by its seed. The
// label is the one the log test expects at the start of each line.
MatchSetup setupOf(std::int64_t seed, std::array<bool, 3> human, AiDifficulty computers = AiDifficulty::hard) {
  MatchSetup setup;
  setup.rules = kDefaultRules;
  setup.computers = computers;
  setup.seed = seed;
  setup.salt = kSalt;
  setup.names = {"Ann", "Bob", "Cy"};
  setup.human = human;
  setup.label = "TEST42";
  return setup;
}

// One match with its clock, its clients and the list of ends reported to it. The callback captures
// `this`, so a Table must stay where it was built.
struct Table {
  explicit Table(MatchSetup setup, NeuralSeatFactory masters = {}, DecisionJournal* journal = nullptr)
      : match(loop, std::move(setup), outlet, std::move(masters), MatchTimes{},
              [this](MatchEnd how) { ends.push_back(how); }, journal) {}

  // Answers the first pending request of a connected client; false when none is pending.
  bool answerOne() {
    for (int seat = 0; seat < 3; ++seat) {
      Outlet::Client& client = outlet.clients[seat];
      if (!client.connected || !client.pending) continue;
      // The request is taken out before the match is answered, because answer() can deliver this
      // seat's next request through send() before it returns. Clearing `pending` afterwards would
      // lose that new request.
      const ServerRequest request = *std::exchange(client.pending, std::nullopt);
      EXPECT_EQ(match.answer(seat, legalAnswer(request)), std::nullopt);
      return true;
    }
    return false;
  }

  // Plays on, the clients answering at once and the clock running for those away, until `done` holds
  // or the match is over (or a day has passed on the clock: a match that never ends).
  void playUntil(const std::function<bool()>& done) {
    // `done` is asked before each step, so a condition that already holds plays nothing. Callers
    // also use it to note which seat met the condition, and must check afterwards that it was met,
    // since the outcome or the day's limit ends the loop as well.
    while (!done() && !match.outcome() && loop.now() < std::chrono::hours(24)) {
      // With nothing to answer, one step of the clock is as long as the grace, enough for a
      // dropped seat's open decision to be played for.
      if (!answerOne()) loop.advance(MatchTimes{}.graceAfterDrop);
    }
  }
  void playToEnd() {
    playUntil([] { return false; });
  }
  // Read from the match's own record, so a decision still waiting for the journal is not counted.
  int decisions() const { return match.record().decisionCount(); }

  // The client is marked as away before the match is told, so nothing sent during seatDropped()
  // reaches it. Its request is forgotten too; it gets it again on returning if it is still open.
  void drop(int seat) {
    outlet.clients[seat].connected = false;
    outlet.clients[seat].pending.reset();
    match.seatDropped(seat);
  }
  // Connected first: seatReturned() sends the resync and the open request during the call, and
  // send() would otherwise keep them from `received` and `pending`.
  void reconnect(int seat) {
    outlet.clients[seat].connected = true;
    match.seatReturned(seat);
  }

  // The match is declared last, so the loop, outlet and list it is given are built before it and
  // destroyed after it.
  ManualLoop loop;
  Outlet outlet;
  std::vector<MatchEnd> ends;
  TableMatch match;
};

// A journal that keeps what it is given; each append is durable once the test says so (or at once).
class HeldJournal final : public DecisionJournal {
 public:
  struct Entry {
    int index;
    int round;
    LoggedDecision decision;
  };

  // The entry is listed at once, whether or not it ever becomes durable, so a test can see what
  // was asked of the journal while the match still waits. The promise stays in `waiting_` until
  // answer() completes it.
  Task<bool> append(int index, int round, LoggedDecision decision) override {
    entries.push_back({index, round, std::move(decision)});
    if (durableAtOnce) return Task<bool>::ready(true);
    auto durable = std::make_shared<Promise<bool>>();
    waiting_.push_back(durable);
    return awaitDurable(durable->future());
  }
  // Answers the oldest waiting append; false when none waits.
  bool answer(bool durable) {
    // The promise leaves the queue before it is completed, because completing it resumes the
    // match, which may append its next decision to the same queue. The local pointer keeps the
    // promise alive meanwhile.
    if (waiting_.empty()) return false;
    std::shared_ptr<Promise<bool>> next = waiting_.front();
    waiting_.pop_front();
    next->complete(durable);
    return true;
  }
  std::vector<int> indices() const {
    std::vector<int> all;
    for (const Entry& entry : entries) all.push_back(entry.index);
    return all;
  }

  bool durableAtOnce = false;
  std::vector<Entry> entries;

 private:
  // A static coroutine that takes the future by value, so its frame owns what it waits on and
  // needs nothing from the journal object.
  static Task<bool> awaitDurable(Future<bool> durable) { co_return co_await durable; }
  std::deque<std::shared_ptr<Promise<bool>>> waiting_;
};

// Joins the rounds so that position i is decision i of the whole match, the same number the
// journal receives as its index.
std::vector<LoggedDecision> decisionsOf(const TableRecord& record) {
  std::vector<LoggedDecision> all;
  for (const auto& round : record.rounds) all.insert(all.end(), round.begin(), round.end());
  return all;
}

// Counts from `all`, so frames for a dropped client count as sent while those of a resync do not.
std::size_t framesSent(const Outlet& outlet) {
  std::size_t count = 0;
  for (const Outlet::Client& client : outlet.clients) count += client.all.size();
  return count;
}

// Null for a frame that is not an event or holds another kind of event. The pointer goes into
// `message`, so it must not be used once that message is gone.
template <typename Kind>
const Kind* eventOf(const ServerMessage& message) {
  const auto* event = std::get_if<online::EventMessage>(&message);
  return event ? std::get_if<Kind>(&event->event) : nullptr;
}

TEST(TableMatch, ThreeClientsPlayAWholeMatchWhoseRevealedSeedReproducesEveryDeal) {
  std::vector<std::string> logLines;
  // Installed before the table is built, so it catches the lines of the whole match, and removed
  // only after the table is destroyed.
  const log::ScopedSink sink([&](log::Level, std::string_view line) { logLines.emplace_back(line); });
  Table table(setupOf(20270101, {true, true, true}));
  table.match.start();
  table.playToEnd();

  // Comparing the whole list also proves that the end was reported just once.
  ASSERT_EQ(table.ends, std::vector<MatchEnd>{MatchEnd::finished});
  EXPECT_EQ(table.loop.pendingTimers(), 0u);
  for (int seat = 0; seat < 3; ++seat) {
    std::vector<ServerMessage> messages;
    for (const std::string& frame : table.outlet.clients[seat].received) {
      messages.push_back(online::decodeServerMessage(frame));
    }
    // The commitment first, "matchFinished" and the reveal last.
    ASSERT_GE(messages.size(), 3u);
    const auto* started = std::get_if<online::GameStarted>(&messages.front());
    ASSERT_NE(started, nullptr);
    ASSERT_NE(eventOf<online::MatchFinishedEvent>(messages[messages.size() - 2]), nullptr);
    const auto* reveal = std::get_if<online::SeedReveal>(&messages.back());
    ASSERT_NE(reveal, nullptr);
    // The commitment is computed afresh from the revealed salt and seed and must equal the one in
    // the first frame, sent before any card was dealt.
    EXPECT_EQ(online::seedCommitment(*online::saltFromHex(reveal->salt), reveal->seed), started->seedCommitment);

    // Every deal the seat saw comes from the revealed seed; no frame shows it a card it may not see;
    // its request ids only grow.
    DealRng rng(reveal->seed);
    std::optional<Deal> dealt;
    int rounds = 0;
    int lastId = 0;
    for (const ServerMessage& message : messages) {
      if (const auto* deal = eventOf<online::DealEvent>(message)) {
        // One generator runs through all the rounds, each deal taking the next shuffle. The n-th
        // deal event therefore matches only if the match shuffled exactly once per round and in
        // the same order.
        dealt = tamrik::deal(shuffle(rng));
        EXPECT_EQ(deal->round, rounds++);
        EXPECT_EQ(deal->hand, dealt->hands[seat]);
      }
      // Before the first deal there are no hands to compare a frame with. From then on each frame
      // is checked against the latest deal, the deal event itself included.
      if (dealt) {
        EXPECT_EQ(hiddenCardSeen(seat, message, *dealt), std::nullopt) << online::encodeServerMessage(message);
      }
      if (const auto* asked = std::get_if<online::RequestMessage>(&message)) {
        EXPECT_EQ(online::requestSeat(asked->request), seat);
        // Gaps are allowed, since ids may go to other seats in between; only a repeated or smaller
        // id fails.
        EXPECT_GT(online::requestId(asked->request), lastId);
        lastId = online::requestId(asked->request);
      }
    }
    EXPECT_EQ(rounds, static_cast<int>(table.match.record().rounds.size()));
  }
  // The log names the table's events, never the seed or salt that would show every hand.
  ASSERT_FALSE(logLines.empty());
  for (const std::string& line : logLines) {
    // rfind from position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(line.rfind("table TEST42: ", 0), 0u) << line;
    EXPECT_EQ(line.find(kSalt), std::string::npos) << line;
    EXPECT_EQ(line.find("20270101"), std::string::npos) << line;
  }
}

TEST(TableMatch, WrongAnswersAreRefusedAndLeaveTheRequestOpen) {
  // Seats 0 and 1 are clients and seat 2 the computer's, which is why `1 - seat` below is the
  // other client.
  Table table(setupOf(7, {true, true, false}));
  table.match.start();
  // Play on to a request of a client's seat that holds a card it may not play.
  const auto illegalHeld = [&](int seat) -> std::optional<Card> {
    const auto& pending = table.outlet.clients[seat].pending;
    const auto* ask = pending ? std::get_if<online::PlayAsk>(&*pending) : nullptr;
    if (!ask) return std::nullopt;
    for (Card card : ask->hand) {
      if (!ask->legalCards.contains(card)) return card;
    }
    return std::nullopt;
  };
  int seat = -1;
  table.playUntil([&] {
    for (int s = 0; s < 2; ++s) {
      if (illegalHeld(s)) seat = s;
    }
    return seat >= 0;
  });
  ASSERT_GE(seat, 0);
  const auto ask = std::get<online::PlayAsk>(*table.outlet.clients[seat].pending);
  // The frame is kept as text, so a refused answer that changed anything in the request, its id
  // included, would show.
  const std::string open = table.match.openRequestFrame(seat);
  ASSERT_FALSE(open.empty());
  std::optional<Card> notHeld;
  for (Card card : kDeck) {
    if (!ask.hand.contains(card)) notHeld = card;
  }

  struct Case {
    const char* name;
    int seat;
    online::ClientMessage message;
    std::string_view error;
  };
  // Each case differs in one point from the answer accepted at the end. An answer from the wrong
  // seat is out of turn; one from the right seat with a wrong id, kind or card is an illegal move.
  const Case cases[] = {
      {"the other client's seat", 1 - seat, online::PlayAnswer{ask.id, ask.legalCards[0]},
       online::errors::kNotYourTurn},
      {"the computer's seat", 2, online::PlayAnswer{ask.id, ask.legalCards[0]}, online::errors::kNotYourTurn},
      {"a stale id", seat, online::PlayAnswer{ask.id - 1, ask.legalCards[0]}, online::errors::kIllegalMove},
      {"a later id", seat, online::PlayAnswer{ask.id + 1, ask.legalCards[0]}, online::errors::kIllegalMove},
      {"another kind", seat, online::TakeWidowAnswer{ask.id, true}, online::errors::kIllegalMove},
      {"a card not held", seat, online::PlayAnswer{ask.id, *notHeld}, online::errors::kIllegalMove},
      {"a held card that may not be played", seat, online::PlayAnswer{ask.id, *illegalHeld(seat)},
       online::errors::kIllegalMove},
  };
  const int before = table.decisions();
  for (const Case& c : cases) {
    EXPECT_EQ(table.match.answer(c.seat, c.message), c.error) << c.name;
    EXPECT_EQ(table.match.openRequestFrame(seat), open) << c.name;
  }
  EXPECT_EQ(table.decisions(), before);
  EXPECT_EQ(table.match.answer(seat, online::PlayAnswer{ask.id, ask.legalCards[0]}), std::nullopt);
  EXPECT_EQ(table.decisions(), before + 1);
  // Answered once: the same answer again is out of turn or a stale id.
  EXPECT_NE(table.match.answer(seat, online::PlayAnswer{ask.id, ask.legalCards[0]}), std::nullopt);
}

TEST(TableMatch, AWrongPutBackIsRefusedAndLeavesTheRequestOpen) {
  Table table(setupOf(7, {true, true, true}));
  table.match.start();
  int seat = -1;
  table.playUntil([&] {
    for (int s = 0; s < 3; ++s) {
      const auto& pending = table.outlet.clients[s].pending;
      if (pending && std::holds_alternative<online::DiscardAsk>(*pending)) seat = s;
    }
    return seat >= 0;
  });
  ASSERT_GE(seat, 0);
  const auto ask = std::get<online::DiscardAsk>(*table.outlet.clients[seat].pending);
  const std::string open = table.match.openRequestFrame(seat);
  const CardList& hand = ask.hand;
  // Too few cards, too many, and the right number with one card named twice.
  const CardList wrong[] = {{hand[0], hand[1]}, {hand[0], hand[1], hand[2], hand[3]}, {hand[0], hand[0], hand[1]}};
  for (const CardList& cards : wrong) {
    EXPECT_EQ(table.match.answer(seat, online::DiscardAnswer{ask.id, cards}), online::errors::kIllegalMove);
    EXPECT_EQ(table.match.openRequestFrame(seat), open);
  }
  // Three different cards, deliberately out of hand order. With three human seats no computer
  // decision follows at once, so the answer is still the last entry of the record.
  EXPECT_EQ(table.match.answer(seat, online::DiscardAnswer{ask.id, {hand[9], hand[0], hand[5]}}), std::nullopt);
  EXPECT_EQ(table.match.record().rounds.back().back().decision,
            (Decision{DiscardDecision{{hand[9], hand[0], hand[5]}}}));
}

TEST(TableMatch, ALeavingPlayersOpenDecisionAndAllLaterOnesAreTheComputers) {
  Table table(setupOf(11, {true, true, true}));
  table.match.start();
  table.playUntil([&] { return table.decisions() >= 5 && table.outlet.clients[1].pending; });
  ASSERT_TRUE(table.outlet.clients[1].pending);
  const int before = table.decisions();
  const std::size_t framesBefore = table.outlet.clients[1].received.size();
  const std::size_t seenBefore = table.outlet.clients[0].all.size();
  // Set by hand rather than with drop(), which would clear the pending request; it is needed below
  // to show that a late answer is refused.
  table.outlet.clients[1].connected = false;
  table.match.seatLeft(1);
  // At once, without the clock moving.
  EXPECT_GT(table.decisions(), before);
  // With 7 decisions taken, the open one is number 7. The computer makes it, and the seat is
  // marked as the computer's from number 8, the first decision after it.
  EXPECT_EQ(table.match.record().seats[1].computerFrom, before + 1);
  EXPECT_TRUE(table.match.record().rounds.front()[before].byComputer);
  EXPECT_EQ(table.match.openRequestFrame(1), "");
  EXPECT_EQ(table.match.answer(1, legalAnswer(*table.outlet.clients[1].pending)), online::errors::kNotYourTurn);

  table.playToEnd();
  ASSERT_EQ(table.ends, std::vector<MatchEnd>{MatchEnd::finished});
  EXPECT_EQ(table.outlet.clients[1].received.size(), framesBefore);
  // From then on every turn of seat 1 is the computer's thinking.
  const std::vector<std::string>& seen = table.outlet.clients[0].all;
  int laterTurns = 0;
  // Starts at the frames sent since the player left; earlier turns of seat 1 were its own.
  for (std::size_t i = seenBefore; i < seen.size(); ++i) {
    const ServerMessage message = online::decodeServerMessage(seen[i]);
    const auto* turn = eventOf<online::TurnEvent>(message);
    if (!turn || turn->seat != 1) continue;
    EXPECT_TRUE(turn->thinking);
    ++laterTurns;
  }
  EXPECT_GT(laterTurns, 0);
}

TEST(TableMatch, AnUnansweredDecisionIsPlayedForAfterTheGraceOrTheLimit) {
  struct Case {
    const char* name;
    bool dropped;
    Duration limit;
  };
  // The same default times the table was built with, so the limits below are the match's own.
  const MatchTimes times;
  for (const Case& c : {Case{"dropped", true, times.graceAfterDrop}, Case{"connected", false, times.answerLimit}}) {
    Table table(setupOf(3, {true, false, false}));
    table.match.start();
    table.playUntil([&] { return table.decisions() >= 4 && table.outlet.clients[0].pending; });
    ASSERT_TRUE(table.outlet.clients[0].pending) << c.name;
    if (c.dropped) table.drop(0);
    const int before = table.decisions();
    // One unit short of the limit nothing may happen and the request stays open; the next unit
    // must bring the decision.
    table.loop.advance(c.limit - Duration{1});
    EXPECT_EQ(table.decisions(), before) << c.name;
    EXPECT_FALSE(table.match.openRequestFrame(0).empty()) << c.name;
    table.loop.advance(Duration{1});
    EXPECT_GT(table.decisions(), before) << c.name;
    // `before` counts over the whole match, so it serves as an index into the last round only
    // while the match is in its first.
    EXPECT_TRUE(table.match.record().rounds.back()[before].byComputer) << c.name;
    // The player keeps the seat: the next decision is asked of it again.
    EXPECT_FALSE(table.match.record().seats[0].computerFrom) << c.name;
  }
}

TEST(TableMatch, AReturningPlayerIsAskedAgainWithTheSameIdWithinTheLimitFromTheRequest) {
  Table table(setupOf(5, {true, true, false}));
  table.match.start();
  table.playUntil([&] { return table.decisions() >= 6 && table.outlet.clients[0].pending; });
  const ServerRequest asked = *table.outlet.clients[0].pending;
  const int before = table.decisions();
  // Dropping and returning does not lengthen the time the table waits for the answer.
  for (int i = 0; i < 5; ++i) {
    table.drop(0);
    table.loop.advance(Duration{15000});
    table.reconnect(0);
    ASSERT_EQ(table.outlet.clients[0].pending, asked);
    ASSERT_EQ(table.decisions(), before);
  }
  // The five absences took 5 x 15000 = 75000 units, so this step ends one unit before the limit
  // counted from the request. Had a return restarted the count, the next part of the test would
  // fail.
  table.loop.advance(MatchTimes{}.answerLimit - Duration{75001});
  EXPECT_EQ(table.decisions(), before);
  EXPECT_EQ(table.match.answer(0, legalAnswer(asked)), std::nullopt);
  EXPECT_FALSE(table.match.record().rounds.back()[before].byComputer);
  // The answer went straight to the match, so the outlet's copy has to go, or answerOne() would
  // answer the same request again.
  table.outlet.clients[0].pending.reset();

  table.playUntil([&] { return table.decisions() > before + 3 && table.outlet.clients[0].pending; });
  const int next = table.decisions();
  // 60000 units present, 15000 away and 14999 back make 89999, and nothing happens; one more makes
  // 90000 and the computer decides. Counted from the return, only 15000 would have passed.
  table.loop.advance(Duration{60000});
  table.drop(0);
  table.loop.advance(Duration{15000});
  table.reconnect(0);
  table.loop.advance(Duration{14999});
  EXPECT_EQ(table.decisions(), next);
  table.loop.advance(Duration{1});
  EXPECT_GT(table.decisions(), next);
  EXPECT_TRUE(table.match.record().rounds.back()[next].byComputer);
}

TEST(TableMatch, AResyncedClientEndsWithTheViewOfOneThatNeverDropped) {
  struct Case {
    const char* name;
    int dropAt;
    int returnAt;   // decisions of the whole match
    bool whenAsked;  // returns only once its seat's decision is open
  };
  const Case cases[] = {
      {"within a round", 3, 12, false},
      {"across rounds", 14, 40, false},
      {"before the deal", 0, 2, false},
      {"while its decision is open", 30, 31, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table(setupOf(99, {true, true, true}));
    // Dropped before the start, this client misses even the first frame and must get everything
    // from the resync.
    if (c.dropAt == 0) table.drop(1);
    table.match.start();
    table.playUntil([&] { return table.decisions() >= c.dropAt; });
    if (c.dropAt > 0) table.drop(1);
    // While seat 1 is away its decisions are played for after the grace, so the count can pass
    // `returnAt` without it.
    table.playUntil([&] {
      return table.decisions() >= c.returnAt && (!c.whenAsked || !table.match.openRequestFrame(1).empty());
    });
    table.reconnect(1);
    const Outlet::Client& client = table.outlet.clients[1];
    const ClientView resynced = viewOf(client.received);
    EXPECT_EQ(resynced, viewOf(client.all));
    // Guards the comparison above from holding merely because both views are empty.
    EXPECT_FALSE(resynced.round.empty());
    if (c.whenAsked) {
      EXPECT_TRUE(resynced.request);
    }
    table.playToEnd();
    // Compared again at the end, so that the frames after the resync are shown to continue it
    // correctly.
    EXPECT_EQ(viewOf(client.received), viewOf(client.all));
  }
}

struct RebuildCase {
  std::string name;
  std::int64_t seed;
  std::array<bool, 3> human;
  AiDifficulty computers;
  int leaveAt;  // seat 1 leaves after this many decisions; -1: nobody leaves
  // At least this many decisions: the match plays on from there to the next request of seat 0 or
  // 1.
  int rebuildAt;
};

// Plays a match to a client's request after `rebuildAt` decisions (seat 0 played for once after the
// answer limit), rebuilds it from its record, and checks that the rebuilt table stands where the
// original stands and plays the rest of the match alike when both get the same answers.
void expectRebuiltTablePlaysOnAlike(const RebuildCase& c) {
  SCOPED_TRACE(c.name);
  Table original(setupOf(c.seed, c.human, c.computers));
  original.match.start();
  if (c.leaveAt >= 0) {
    original.playUntil([&] { return original.decisions() >= c.leaveAt; });
    original.outlet.clients[1].connected = false;
    original.match.seatLeft(1);
  }
  if (c.human[0]) {
    original.playUntil([&] { return original.decisions() >= 5 && original.outlet.clients[0].pending; });
    // Cleared before the clock moves, so that a newer request arriving during the advance is kept.
    // The record then holds a computer's decision for a seat its player still keeps, which the
    // replay must carry over.
    original.outlet.clients[0].pending.reset();
    original.loop.advance(MatchTimes{}.answerLimit);
  }
  original.playUntil([&] {
    return original.decisions() >= c.rebuildAt &&
           (original.outlet.clients[0].pending || original.outlet.clients[1].pending);
  });
  ASSERT_FALSE(original.match.outcome());

  // The rebuilt table gets a clock, outlet and list of its own, so nothing the original does can
  // show up in its results.
  ManualLoop loop;
  Outlet outlet;
  std::vector<MatchEnd> ends;
  std::unique_ptr<TableMatch> rebuilt = rebuildTableMatch(
      loop, original.match.record(), outlet, {}, MatchTimes{}, [&](MatchEnd how) { ends.push_back(how); }, "TEST42");
  // Nothing was sent; the record, the open request and each seat's view are the original's.
  for (const Outlet::Client& client : outlet.clients) EXPECT_TRUE(client.all.empty());
  EXPECT_EQ(rebuilt->record(), original.match.record());
  EXPECT_EQ(rebuilt->commitment(), original.match.commitment());
  for (int seat = 0; seat < 3; ++seat) {
    EXPECT_EQ(rebuilt->openRequestFrame(seat), original.match.openRequestFrame(seat));
    EXPECT_EQ(rebuilt->roundFrames(seat), original.match.roundFrames(seat));
  }

  // The rest of the match, the same answers given to both, is the same.
  for (int seat = 0; seat < 3; ++seat) {
    // Only players who still keep their seat come back; a seat given up stays with the computer.
    // Both lists of frames are then emptied, so the comparison at the end covers just the rest of
    // the match.
    if (c.human[seat] && !original.match.record().seats[seat].computerFrom) rebuilt->seatReturned(seat);
    original.outlet.clients[seat].all.clear();
    outlet.clients[seat].all.clear();
  }
  // One request is answered per pass, as each answer changes what is open. The clock stands still
  // here, so a pass that finds no request could never make progress, and the assertion stops the
  // loop.
  while (!original.match.outcome()) {
    bool answered = false;
    for (int seat = 0; seat < 3 && !answered; ++seat) {
      const std::string frame = original.match.openRequestFrame(seat);
      if (frame.empty()) continue;
      const auto request = std::get<online::RequestMessage>(online::decodeServerMessage(frame)).request;
      // Equal frames mean equal ids and equal choices, so one answer suits both tables.
      ASSERT_EQ(rebuilt->openRequestFrame(seat), frame);
      EXPECT_EQ(rebuilt->answer(seat, legalAnswer(request)), std::nullopt);
      EXPECT_EQ(original.match.answer(seat, legalAnswer(request)), std::nullopt);
      answered = true;
    }
    ASSERT_TRUE(answered);
  }
  EXPECT_EQ(ends, original.ends);
  EXPECT_EQ(rebuilt->record(), original.match.record());
  for (int seat = 0; seat < 3; ++seat) {
    EXPECT_EQ(outlet.clients[seat].all, original.outlet.clients[seat].all) << "seat " << seat;
  }
}

TEST(TableMatch, ARebuiltTableStandsWhereTheOriginalStoodAndPlaysOnAlike) {
  // Where seat 0 is the computer's, the step that lets its time run out is skipped.
  const RebuildCase cases[] = {
      {"hard computers, a player leaves", 4242, {true, true, false}, AiDifficulty::hard, 20, 55},
      {"easy computers, mid-trick", 4242, {false, true, false}, AiDifficulty::easy, -1, 9},
      {"three players, second round", 4242, {true, true, true}, AiDifficulty::normal, -1, 30},
  };
  for (const RebuildCase& c : cases) expectRebuiltTablePlaysOnAlike(c);
}

// The hard computers remember within a round and draw from their own generator: a rebuilt table asks
// them again for the decisions they made, or they would play on otherwise in these matches.
TEST(TableMatch, HardComputersOfARebuiltTablePlayOnAsTheyWouldHave) {
  const RebuildCase cases[] = {
      {"in the first rounds", 3, {true, false, false}, AiDifficulty::hard, -1, 30},
      {"later", 14, {true, false, false}, AiDifficulty::hard, -1, 90},
      {"later, another match", 17, {true, false, false}, AiDifficulty::hard, -1, 90},
  };
  for (const RebuildCase& c : cases) expectRebuiltTablePlaysOnAlike(c);
}

TEST(TableMatch, ADecisionGoesOutOnlyOnceTheJournalHoldsItAndARefusedOneStopsTheMatchSilently) {
  HeldJournal journal;
  Table table(setupOf(77, {true, false, false}), {}, &journal);
  table.match.start();
  for (int index = 0; index < 30; ++index) {
    // The result is ignored: when the next decision is a computer's, it is already waiting in the
    // journal and no client has a request. Either way exactly one new entry must be there.
    table.answerOne();
    ASSERT_EQ(journal.entries.size(), static_cast<std::size_t>(index + 1)) << "decision " << index << " was not logged";
    const std::size_t before = framesSent(table.outlet);
    EXPECT_EQ(table.decisions(), index) << "a decision entered the record before it was durable";
    EXPECT_EQ(table.answerOne(), false) << "a request went out before the decision before it was durable";
    // Completing the append resumes the match inside this call, so the frames and the record can
    // be checked right after it.
    ASSERT_TRUE(journal.answer(true));
    EXPECT_GT(framesSent(table.outlet), before) << "decision " << index << " was not applied once durable";
    EXPECT_EQ(table.decisions(), index + 1);
  }
  // Decision 30 waits for the journal now.
  table.answerOne();
  std::vector<int> expected(31);
  for (int i = 0; i < 31; ++i) expected[i] = i;
  EXPECT_EQ(journal.indices(), expected);
  // Thirty decisions are in the record, numbers 0 to 29; entry 30 is logged but not applied.
  EXPECT_EQ(journal.entries[29].decision, decisionsOf(table.match.record()).back());

  const std::size_t before = framesSent(table.outlet);
  ASSERT_TRUE(journal.answer(false));
  table.loop.advance(std::chrono::hours(1));  // no timer of the match runs any more
  table.match.seatDropped(0);
  table.match.seatReturned(0);
  EXPECT_EQ(framesSent(table.outlet), before) << "a table this server lost sent on";
  EXPECT_EQ(table.decisions(), 30);
  // A refused decision is no end of the match: the callback is not called and no outcome is set.
  EXPECT_TRUE(table.ends.empty());
  EXPECT_EQ(table.match.outcome(), std::nullopt);
  EXPECT_EQ(journal.entries.size(), 31u);
}

// The owner logged a client's answer and was gone before the computer's move that followed it was
// durable: the rebuilt table makes that move itself, through its journal, and sends what follows.
TEST(TableMatch, ARebuiltRecordThatEndsBeforeAComputersDecisionGoesOnLive) {
  Table original(setupOf(4242, {true, false, false}, AiDifficulty::normal));
  original.match.start();
  original.playUntil([&] { return original.decisions() >= 20 && original.outlet.clients[0].pending; });
  const TableRecord& full = original.match.record();

  // The record up to the last answer of the client that a computer's decision follows.
  const std::vector<LoggedDecision> flat = decisionsOf(full);
  std::size_t keep = 0;
  for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
    // Keeps the last such place. For client, computer, computer, client, computer the last match
    // is i = 3, so four decisions are kept and number 4 is the first to be made live.
    if (!flat[i].byComputer && flat[i + 1].byComputer) keep = i + 1;
  }
  ASSERT_GT(keep, 0u);
  TableRecord cut = full;
  std::size_t left = keep;
  for (auto& round : cut.rounds) {
    // Shares `keep` out over the rounds in order: with rounds of 32 and 10 and keep 35, the first
    // stays whole and the second shrinks to 3. Later rounds become empty and are removed below;
    // since keep is above 0, one round always remains.
    round.resize(std::min(round.size(), left));
    left -= round.size();
  }
  while (cut.rounds.back().empty()) cut.rounds.pop_back();

  ManualLoop loop;
  Outlet outlet;
  HeldJournal journal;
  // Appends are ready at once, so the live decisions run on to the client's next request within
  // the rebuild call.
  journal.durableAtOnce = true;
  std::unique_ptr<TableMatch> rebuilt =
      rebuildTableMatch(loop, cut, outlet, {}, MatchTimes{}, [](MatchEnd) {}, "TEST42", &journal);
  EXPECT_EQ(rebuilt->record(), full);
  EXPECT_EQ(rebuilt->openRequestFrame(0), original.match.openRequestFrame(0));
  std::vector<int> live;
  // Only the decisions from `keep` on reach the journal; the replayed ones are not logged a second
  // time.
  for (std::size_t i = keep; i < flat.size(); ++i) live.push_back(static_cast<int>(i));
  EXPECT_EQ(journal.indices(), live);
  for (int seat = 0; seat < 3; ++seat) {
    EXPECT_FALSE(outlet.clients[seat].all.empty()) << "the live decisions' events were not sent to " << seat;
    EXPECT_EQ(rebuilt->roundFrames(seat), original.match.roundFrames(seat));
  }
}

TEST(TableMatch, ARecordThatDoesNotReplayIsRefused) {
  Table original(setupOf(8, {true, false, false}));
  original.match.start();
  original.playUntil([&] { return original.decisions() >= 10 && original.outlet.clients[0].pending; });
  TableRecord broken = original.match.record();
  broken.rounds.front()[2].decision = WidowDecision{true};  // a card play was taken there
  ManualLoop loop;
  Outlet outlet;
  EXPECT_THROW(rebuildTableMatch(loop, broken, outlet, {}, MatchTimes{}, [](MatchEnd) {}), StateError);
}

// A master seat whose search never ends, or that fails.
class StuckSeat final : public SeatController {
 public:
  explicit StuckSeat(bool fails) : fails_(fails) {}
  Task<bool> takeWidow(WidowRequest) override { return wait<bool>(); }
  Task<CardList> discard(DiscardRequest) override { return wait<CardList>(); }
  Task<Card> play(const PlayRequest&) override { return wait<Card>(); }

 private:
  template <typename T>
  Task<T> wait() {
    // wait() is not a coroutine, so the exception leaves the call itself instead of appearing when
    // the task is awaited.
    if (fails_) throw StateError("the search broke down");
    auto never = std::make_shared<Promise<T>>();
    // The seat holds the promise, so the future stays open without a result as long as the seat
    // lives. A shared_ptr to void lets one list keep promises of different types and still destroy
    // each correctly.
    held_.push_back(never);
    return awaitFuture(never->future());
  }
  template <typename T>
  static Task<T> awaitFuture(Future<T> future) {
    co_return co_await future;
  }
  bool fails_;
  std::vector<std::shared_ptr<void>> held_;
};

TEST(TableMatch, AMatchThatFailsOrStandsStillEndsStuckWithOneLogLine) {
  struct Case {
    const char* name;
    bool fails;
    std::array<bool, 3> human;  // seat 0 is away from the start when all three are players
  };
  const Case cases[] = {
      {"a computer seat's search never ends", false, {true, false, false}},
      {"a computer seat fails", true, {true, false, false}},
      {"the search playing for an away player never ends", false, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> logLines;
    // Only lines that mention "stuck" are kept, so the count below ignores the match's other log
    // lines.
    const log::ScopedSink sink([&](log::Level, std::string_view line) {
      if (line.find("stuck") != std::string_view::npos) logLines.emplace_back(line);
    });
    Table table(setupOf(1, c.human, AiDifficulty::master),
                [fails = c.fails](std::int64_t) { return std::make_unique<StuckSeat>(fails); });
    // Only the third case has a human in seat 2. Seat 0 is away from the start, so once its grace
    // is over the search that never ends is the one standing in for it.
    if (c.human[2]) table.drop(0);
    table.match.start();
    table.playToEnd();
    // Standing still, it is ended once the limit has passed since its last step.
    if (!c.fails) {
      EXPECT_GE(table.loop.now(), MatchTimes{}.stuckLimit);
    }
    EXPECT_EQ(table.ends, std::vector<MatchEnd>{MatchEnd::stuck});
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(table.loop.pendingTimers(), 0u);
    for (int seat = 0; seat < 3; ++seat) {
      // After the end no seat has a request, so an answer from any of them is out of turn,
      // whatever it holds.
      EXPECT_EQ(table.match.answer(seat, online::PlayAnswer{1, kDeck[0]}), online::errors::kNotYourTurn);
    }
  }
}

}  // namespace
}  // namespace tamrik::server
