#include "server/match/table_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "base/promise.h"
#include "online/protocol/codec.h"
#include "server/match/seed_commitment.h"
#include "server/match/visibility.h"

namespace tamrik::server {
namespace {

using online::ServerMessage;
using online::ServerRequest;

constexpr const char* kSalt = "00112233445566778899aabbccddeeff";

// What a client keeps of the match: marks, scored rounds, the round's events since its deal, and the
// request it is asked while no event has come after it.
struct View {
  SeatMarks marks{};
  std::vector<RoundRecord> history;
  std::vector<online::MatchEvent> round;
  std::optional<ServerRequest> request;

  void apply(const ServerMessage& message) {
    if (const auto* start = std::get_if<online::ResyncStart>(&message)) {
      marks = start->marks;
      history = start->history;
      round.clear();
      request.reset();
    } else if (const auto* event = std::get_if<online::EventMessage>(&message)) {
      if (std::holds_alternative<online::DealEvent>(event->event)) round.clear();
      if (const auto* scored = std::get_if<online::RoundScoredEvent>(&event->event)) {
        history.push_back(scored->record);
        marks = scored->record.marksAfter;
      }
      round.push_back(event->event);
      request.reset();
    } else if (const auto* asked = std::get_if<online::RequestMessage>(&message)) {
      request = asked->request;
    }
  }
  friend bool operator==(const View&, const View&) = default;
};

// The clients at the table's seats. A seat's client receives frames only while connected; `all` is
// what a client that never dropped would have received (every frame but those of a resync).
class Outlet final : public SeatOutlet {
 public:
  struct Client {
    bool connected = true;
    bool inResync = false;
    std::vector<std::string> received;
    std::vector<std::string> all;
    std::optional<ServerRequest> pending;  // a request received and not yet answered
  };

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

View viewOf(const std::vector<std::string>& frames) {
  View view;
  for (const std::string& frame : frames) view.apply(online::decodeServerMessage(frame));
  return view;
}

// A legal answer to `request`, varied by its id so that both widow answers and several cards occur.
online::ClientMessage legalAnswer(const ServerRequest& request) {
  if (const auto* ask = std::get_if<online::TakeWidowAsk>(&request)) {
    return online::TakeWidowAnswer{ask->id, ask->id % 3 != 0};
  }
  if (const auto* ask = std::get_if<online::DiscardAsk>(&request)) {
    return online::DiscardAnswer{ask->id, CardList{ask->hand[1], ask->hand[4], ask->hand[8]}};
  }
  const auto& ask = std::get<online::PlayAsk>(request);
  return online::PlayAnswer{ask.id, ask.legalCards[static_cast<std::size_t>(ask.id) % ask.legalCards.size()]};
}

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

struct Table {
  explicit Table(MatchSetup setup, NeuralSeatFactory masters = {})
      : match(loop, std::move(setup), outlet, std::move(masters), MatchTimes{},
              [this](MatchEnd how) { ends.push_back(how); }) {}

  // Answers the first pending request of a connected client; false when none is pending.
  bool answerOne() {
    for (int seat = 0; seat < 3; ++seat) {
      Outlet::Client& client = outlet.clients[seat];
      if (!client.connected || !client.pending) continue;
      const ServerRequest request = *std::exchange(client.pending, std::nullopt);
      EXPECT_EQ(match.answer(seat, legalAnswer(request)), std::nullopt);
      return true;
    }
    return false;
  }

  // Plays on, the clients answering at once and the clock running for those away, until `done` holds
  // or the match is over.
  void playUntil(const std::function<bool()>& done) {
    while (!done() && !match.outcome()) {
      if (!answerOne()) loop.advance(MatchTimes{}.graceAfterDrop);
    }
  }
  void playToEnd() {
    playUntil([] { return false; });
  }
  int decisions() const { return match.record().decisionCount(); }

  void drop(int seat) {
    outlet.clients[seat].connected = false;
    outlet.clients[seat].pending.reset();
    match.seatDropped(seat);
  }
  void reconnect(int seat) {
    outlet.clients[seat].connected = true;
    match.seatReturned(seat);
  }

  ManualLoop loop;
  Outlet outlet;
  std::vector<MatchEnd> ends;
  TableMatch match;
};

template <typename Kind>
const Kind* eventOf(const ServerMessage& message) {
  const auto* event = std::get_if<online::EventMessage>(&message);
  return event ? std::get_if<Kind>(&event->event) : nullptr;
}

TEST(TableMatch, ThreeClientsPlayAWholeMatchWhoseRevealedSeedReproducesEveryDeal) {
  std::vector<std::string> logLines;
  const log::ScopedSink sink([&](log::Level, std::string_view line) { logLines.emplace_back(line); });
  Table table(setupOf(20270101, {true, true, true}));
  table.match.start();
  table.playToEnd();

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
    EXPECT_EQ(seedCommitment(*saltFromHex(reveal->salt), reveal->seed), started->seedCommitment);

    // Every deal the seat saw comes from the revealed seed; no frame shows it a card it may not see;
    // its request ids only grow.
    DealRng rng(reveal->seed);
    std::optional<Deal> dealt;
    int rounds = 0;
    int lastId = 0;
    for (const ServerMessage& message : messages) {
      if (const auto* deal = eventOf<online::DealEvent>(message)) {
        dealt = tamrik::deal(shuffle(rng));
        EXPECT_EQ(deal->round, rounds++);
        EXPECT_EQ(deal->hand, dealt->hands[seat]);
      }
      if (dealt) {
        EXPECT_EQ(hiddenCardSeen(seat, message, *dealt), std::nullopt) << online::encodeServerMessage(message);
      }
      if (const auto* asked = std::get_if<online::RequestMessage>(&message)) {
        EXPECT_EQ(online::requestSeat(asked->request), seat);
        EXPECT_GT(online::requestId(asked->request), lastId);
        lastId = online::requestId(asked->request);
      }
    }
    EXPECT_EQ(rounds, static_cast<int>(table.match.record().rounds.size()));
  }
  // The log names the table's events, never the seed or salt that would show every hand.
  ASSERT_FALSE(logLines.empty());
  for (const std::string& line : logLines) {
    EXPECT_EQ(line.rfind("table TEST42: ", 0), 0u) << line;
    EXPECT_EQ(line.find(kSalt), std::string::npos) << line;
    EXPECT_EQ(line.find("20270101"), std::string::npos) << line;
  }
}

TEST(TableMatch, WrongAnswersAreRefusedAndLeaveTheRequestOpen) {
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

TEST(TableMatch, ALeavingPlayersOpenDecisionAndAllLaterOnesAreTheComputers) {
  Table table(setupOf(11, {true, true, true}));
  table.match.start();
  table.playUntil([&] { return table.decisions() >= 5 && table.outlet.clients[1].pending; });
  ASSERT_TRUE(table.outlet.clients[1].pending);
  const int before = table.decisions();
  const std::size_t framesBefore = table.outlet.clients[1].received.size();
  const std::size_t seenBefore = table.outlet.clients[0].all.size();
  table.outlet.clients[1].connected = false;
  table.match.seatLeft(1);
  // At once, without the clock moving.
  EXPECT_GT(table.decisions(), before);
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
  const MatchTimes times;
  for (const Case& c : {Case{"dropped", true, times.graceAfterDrop}, Case{"connected", false, times.answerLimit}}) {
    Table table(setupOf(3, {true, false, false}));
    table.match.start();
    table.playUntil([&] { return table.decisions() >= 4 && table.outlet.clients[0].pending; });
    ASSERT_TRUE(table.outlet.clients[0].pending) << c.name;
    if (c.dropped) table.drop(0);
    const int before = table.decisions();
    table.loop.advance(c.limit - Duration{1});
    EXPECT_EQ(table.decisions(), before) << c.name;
    EXPECT_FALSE(table.match.openRequestFrame(0).empty()) << c.name;
    table.loop.advance(Duration{1});
    EXPECT_GT(table.decisions(), before) << c.name;
    EXPECT_TRUE(table.match.record().rounds.back()[before].byComputer) << c.name;
    // The player keeps the seat: the next decision is asked of it again.
    EXPECT_FALSE(table.match.record().seats[0].computerFrom) << c.name;
  }
}

TEST(TableMatch, AReturningPlayerIsAskedAgainWithTheSameIdAndHasTheFullLimit) {
  Table table(setupOf(5, {true, true, false}));
  table.match.start();
  table.playUntil([&] { return table.decisions() >= 6 && table.outlet.clients[0].pending; });
  const ServerRequest asked = *table.outlet.clients[0].pending;
  table.drop(0);
  table.loop.advance(Duration{15000});
  table.reconnect(0);
  ASSERT_TRUE(table.outlet.clients[0].pending);
  EXPECT_EQ(*table.outlet.clients[0].pending, asked);
  // Past the grace time the returned player may still answer, until the answer limit.
  const int before = table.decisions();
  table.loop.advance(MatchTimes{}.answerLimit - Duration{1});
  EXPECT_EQ(table.decisions(), before);
  EXPECT_EQ(table.match.answer(0, legalAnswer(asked)), std::nullopt);
  EXPECT_FALSE(table.match.record().rounds.back()[before].byComputer);
}

TEST(TableMatch, AResyncedClientEndsWithTheViewOfOneThatNeverDropped) {
  struct Case {
    const char* name;
    int dropAt;
    int returnAt;  // decisions of the whole match
  };
  for (const Case& c : {Case{"within a round", 3, 12}, Case{"across rounds", 14, 40}, Case{"before the deal", 0, 2}}) {
    Table table(setupOf(99, {true, true, true}));
    if (c.dropAt == 0) table.drop(1);
    table.match.start();
    table.playUntil([&] { return table.decisions() >= c.dropAt; });
    if (c.dropAt > 0) table.drop(1);
    table.playUntil([&] { return table.decisions() >= c.returnAt; });
    table.reconnect(1);
    const Outlet::Client& client = table.outlet.clients[1];
    EXPECT_EQ(viewOf(client.received), viewOf(client.all)) << c.name;
    EXPECT_FALSE(viewOf(client.received).round.empty()) << c.name;
    table.playToEnd();
    EXPECT_EQ(viewOf(client.received), viewOf(client.all)) << c.name;
  }
}

TEST(TableMatch, ARebuiltTableStandsWhereTheOriginalStoodAndPlaysOnAlike) {
  struct Case {
    const char* name;
    std::array<bool, 3> human;
    AiDifficulty computers;
    int leaveAt;  // -1: nobody leaves
    int rebuildAt;
  };
  for (const Case& c : {Case{"hard computers, a player leaves", {true, true, false}, AiDifficulty::hard, 20, 55},
                        Case{"easy computers, mid-trick", {false, true, false}, AiDifficulty::easy, -1, 9},
                        Case{"three players, second round", {true, true, true}, AiDifficulty::normal, -1, 30}}) {
    Table original(setupOf(4242, c.human, c.computers));
    original.match.start();
    if (c.leaveAt >= 0) {
      original.playUntil([&] { return original.decisions() >= c.leaveAt; });
      original.outlet.clients[1].connected = false;
      original.match.seatLeft(1);
    }
    // One decision of seat 0 played for after the answer limit.
    if (c.human[0]) {
      original.playUntil([&] { return original.decisions() >= 5 && original.outlet.clients[0].pending; });
      original.outlet.clients[0].pending.reset();
      original.loop.advance(MatchTimes{}.answerLimit);
    }
    original.playUntil([&] {
      return original.decisions() >= c.rebuildAt &&
             (original.outlet.clients[0].pending || original.outlet.clients[1].pending);
    });

    ManualLoop loop;
    Outlet outlet;
    std::vector<MatchEnd> ends;
    std::unique_ptr<TableMatch> rebuilt = rebuildTableMatch(
        loop, original.match.record(), outlet, {}, MatchTimes{}, [&](MatchEnd how) { ends.push_back(how); }, "TEST42");
    // Nothing was sent; the record, the open request and each seat's view are the original's.
    for (const Outlet::Client& client : outlet.clients) EXPECT_TRUE(client.all.empty()) << c.name;
    EXPECT_EQ(rebuilt->record(), original.match.record()) << c.name;
    EXPECT_EQ(rebuilt->commitment(), original.match.commitment()) << c.name;
    for (int seat = 0; seat < 3; ++seat) {
      EXPECT_EQ(rebuilt->openRequestFrame(seat), original.match.openRequestFrame(seat)) << c.name;
      EXPECT_EQ(rebuilt->roundFrames(seat), original.match.roundFrames(seat)) << c.name;
    }

    // The rest of the match, the same answers given to both, is the same.
    for (int seat = 0; seat < 3; ++seat) {
      original.outlet.clients[seat].all.clear();
      if (c.human[seat] && !original.match.record().seats[seat].computerFrom) rebuilt->seatReturned(seat);
      outlet.clients[seat].all.clear();
    }
    while (!original.match.outcome()) {
      bool answered = false;
      for (int seat = 0; seat < 3 && !answered; ++seat) {
        const std::string frame = original.match.openRequestFrame(seat);
        if (frame.empty()) continue;
        const auto request = std::get<online::RequestMessage>(online::decodeServerMessage(frame)).request;
        ASSERT_EQ(rebuilt->openRequestFrame(seat), frame) << c.name;
        EXPECT_EQ(rebuilt->answer(seat, legalAnswer(request)), std::nullopt) << c.name;
        EXPECT_EQ(original.match.answer(seat, legalAnswer(request)), std::nullopt) << c.name;
        answered = true;
      }
      ASSERT_TRUE(answered) << c.name;
    }
    EXPECT_EQ(ends, original.ends) << c.name;
    EXPECT_EQ(rebuilt->record(), original.match.record()) << c.name;
    for (int seat = 0; seat < 3; ++seat) {
      EXPECT_EQ(outlet.clients[seat].all, original.outlet.clients[seat].all) << c.name << " seat " << seat;
    }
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
    if (fails_) throw StateError("the search broke down");
    auto never = std::make_shared<Promise<T>>();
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
  for (const bool fails : {false, true}) {
    std::vector<std::string> logLines;
    const log::ScopedSink sink([&](log::Level, std::string_view line) {
      if (line.find("stuck") != std::string_view::npos) logLines.emplace_back(line);
    });
    Table table(setupOf(1, {true, false, false}, AiDifficulty::master),
                [fails](std::int64_t) { return std::make_unique<StuckSeat>(fails); });
    table.match.start();
    table.playToEnd();
    // Standing still, it is ended once the limit has passed since its last step.
    if (!fails) EXPECT_GE(table.loop.now(), MatchTimes{}.stuckLimit);
    EXPECT_EQ(table.ends, std::vector<MatchEnd>{MatchEnd::stuck}) << fails;
    EXPECT_EQ(logLines.size(), 1u) << fails;
    EXPECT_EQ(table.loop.pendingTimers(), 0u) << fails;
    EXPECT_EQ(table.match.answer(0, online::PlayAnswer{1, kDeck[0]}), online::errors::kNotYourTurn);
  }
}

}  // namespace
}  // namespace tamrik::server
