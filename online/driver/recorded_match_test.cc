// Whole matches as one client of a real server table received them (recorded by tamrik-record-match
// from the server's TableMatch), replayed through the driver: the player's answers come from the
// record, and the driver must send exactly the recorded answers, show every card where the server said
// it was, keep the server's scores, and find the revealed seed behind every deal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "online/driver/driver_testing.h"
#include "online/driver/network_match_driver.h"
#include "online/protocol/seed_check.h"
#include "online/protocol/codec.h"

namespace tamrik::online {
namespace {

using fakes::FakeTable;
using fakes::ScriptedPrompts;
using fakes::Spot;

struct Record {
  int seat = 0;
  // What the client received (a ServerMessage) and sent (a ClientMessage), in order.
  std::vector<std::variant<ServerMessage, ClientMessage>> frames;
};

Record readRecord(const std::string& name) {
  std::ifstream in(std::string(TAMRIK_DRIVER_TESTDATA) + "/" + name);
  Record record;
  std::string line;
  while (std::getline(in, line)) {
    const Json entry = parseJson(line);
    if (entry.contains("seat")) record.seat = entry["seat"].get<int>();
    if (entry.contains("in")) record.frames.emplace_back(decodeServerMessage(entry["in"].dump()));
    if (entry.contains("out")) record.frames.emplace_back(decodeClientMessage(entry["out"].dump()));
  }
  return record;
}

template <typename Kind>
const Kind* eventOf(const ServerMessage& message) {
  const auto* event = std::get_if<EventMessage>(&message);
  return event ? std::get_if<Kind>(&event->event) : nullptr;
}

CardSet setOf(const CardList& cards) { return CardSet::of(cards); }

struct Replay {
  Replay(int mySeat, const TableRules& rules)
      : table(loop), prompts(loop), session(rules, {"You", "Left", "Right"}, [] {}),
        driver([](int local) { return "Computer " + std::to_string(local + 1); },
               [this](const ClientMessage& m) { sent.push_back(m); }, session, table, mySeat, rules),
        sink([this](log::Level, std::string_view line) { logged.emplace_back(line); }) {
    table.playAsked = [this](HumanTurn& turn) { prompts.playAsked(turn); };
    session.attach(table, prompts);
  }
  ~Replay() { session.stop(); }

  ManualLoop loop;
  FakeTable table;
  ScriptedPrompts prompts;
  OnlineMatchSession session;
  std::vector<ClientMessage> sent;
  NetworkMatchDriver driver;
  std::vector<std::string> logged;
  log::ScopedSink sink;
};

class RecordedMatch : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedMatch, ReplaysAsTheServerPlayedIt) {
  const Record record = readRecord(GetParam());
  ASSERT_FALSE(record.frames.empty());
  // The screen makes the driver when the match starts, with its rules.
  const auto* started = std::get_if<ServerMessage>(&record.frames.front());
  ASSERT_TRUE(started && std::holds_alternative<GameStarted>(*started));
  Replay r(record.seat, std::get<GameStarted>(*started).rules);
  std::vector<ClientMessage> answers;
  for (const auto& frame : record.frames) {
    if (const auto* answer = std::get_if<ClientMessage>(&frame)) answers.push_back(*answer);
  }
  r.prompts.script.assign(answers.begin(), answers.end());

  std::optional<SeedCheck> seeds;
  std::optional<SeedReveal> reveal;
  std::vector<RoundRecord> scored;
  std::optional<MatchFinishedEvent> finished;
  bool resyncing = false;
  int resyncs = 0;
  for (const auto& frame : record.frames) {
    const auto* received = std::get_if<ServerMessage>(&frame);
    if (!received) continue;
    // What the screen does with the frames that are not the driver's.
    if (const auto* started = std::get_if<GameStarted>(received)) seeds.emplace(started->seedCommitment, record.seat);
    if (const auto* seedReveal = std::get_if<SeedReveal>(received)) reveal = *seedReveal;
    if (const auto* dealt = eventOf<DealEvent>(*received)) seeds->sawDeal(*dealt);
    resyncs += std::holds_alternative<ResyncStart>(*received);
    const std::size_t stepsBefore = r.table.steps_.size();
    const std::size_t playedBefore = r.table.playedFrom.size();

    const ServerMessage local = toLocalSeats(*received, record.seat);
    r.driver.enqueue(*received);
    ASSERT_TRUE(r.loop.runUntilIdle());
    ASSERT_EQ(r.driver.pending(), 0u);

    // Every step between a resync's start and end was taken at once.
    if (std::holds_alternative<ResyncStart>(local)) resyncing = true;
    if (std::holds_alternative<ResyncEnd>(local)) resyncing = false;
    for (std::size_t i = stepsBefore; i < r.table.steps_.size(); ++i) {
      EXPECT_EQ(r.table.steps_[i].fastForward, resyncing) << r.table.steps_[i].what;
    }
    // A card shown lies where the server showed it.
    if (const auto* dealt = eventOf<DealEvent>(local)) {
      EXPECT_EQ(r.table.cardsAt(CardPlace::seat0), dealt->hand);
    }
    if (const auto* owner = eventOf<WidowOwnerEvent>(local); owner && owner->widow) {
      EXPECT_EQ(setOf(r.table.cardsAt(CardPlace::widow)), setOf(*owner->widow));
    }
    if (const auto* played = eventOf<CardPlayedEvent>(local)) {
      ASSERT_EQ(r.table.playedFrom.size(), playedBefore + 1);
      const Spot from = r.table.playedFrom.back().second;
      // The player's own card went to the trick when it was chosen, unless the round is being replayed.
      const Spot expected = played->seat == 0 && !resyncing ? Spot::trick : static_cast<Spot>(played->seat);
      EXPECT_EQ(from, expected) << cardName(played->card) << " of seat " << played->seat;
      EXPECT_EQ(r.table.spotOf(played->card), Spot::trick);
    }
    if (const auto* asked = std::get_if<RequestMessage>(&local)) {
      if (const auto* play = std::get_if<PlayAsk>(&asked->request)) {
        CardList held = r.table.cardsAt(CardPlace::seat0);
        held.push_back(r.table.ownAhead.back().first);
        EXPECT_EQ(setOf(held), setOf(play->hand)) << "the hand shown is the server's";
      }
    }
    if (const auto* round = eventOf<RoundScoredEvent>(local)) scored.push_back(round->record);
    if (const auto* end = eventOf<MatchFinishedEvent>(local)) finished = *end;
  }

  EXPECT_EQ(r.sent, answers) << "the recorded answers, ids included";
  EXPECT_TRUE(r.prompts.script.empty());
  EXPECT_EQ(r.driver.history(), scored);
  ASSERT_TRUE(finished);
  ASSERT_TRUE(r.session.result());
  EXPECT_EQ(r.session.result()->goat, finished->goat);
  EXPECT_EQ(r.session.marks(), finished->marks);
  EXPECT_EQ(r.session.marks(), scored.back().marksAfter);
  EXPECT_TRUE(r.logged.empty()) << r.logged.front();
  EXPECT_EQ(resyncs, std::string(GetParam()).find("rejoin") != std::string::npos ? 1 : 0);

  // The seed check finds the revealed seed behind every deal; one card changed in the last deal seen is
  // found out.
  ASSERT_TRUE(seeds && reveal);
  EXPECT_TRUE(seeds->check(*reveal).ok());
  int lastRound = 0;
  CardList lastHand;
  for (const auto& frame : record.frames) {
    const auto* received = std::get_if<ServerMessage>(&frame);
    if (const auto* dealt = received ? eventOf<DealEvent>(*received) : nullptr) {
      lastRound = dealt->round;
      lastHand = dealt->hand;
    }
  }
  SeedCheck tampered = *seeds;
  const Card other = *(CardSet::all() - setOf(lastHand)).lowest();
  lastHand[0] = other;
  tampered.sawDeal(DealEvent{lastHand, lastRound});
  EXPECT_EQ(tampered.check(*reveal), (SeedFinding{SeedFinding::Kind::dealMismatch, lastRound}));
}

INSTANTIATE_TEST_SUITE_P(Recorded, RecordedMatch,
                         ::testing::Values("seat0_match.jsonl", "seat2_rejoin_match.jsonl"));

}  // namespace
}  // namespace tamrik::online
