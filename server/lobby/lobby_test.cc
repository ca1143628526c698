/*
 * Drives a Lobby through fake connections and checks the frames it sends back. A test connects a
 * FakeLink and says a message, which is encoded and handed to that link's lobby; the loop is then
 * pumped, and the frames waiting on the link are decoded and compared. By default matches are
 * FakeMatch objects that record calls, while some tests install the launcher for real table
 * matches and play to the end. Lobby timers are driven by advancing the loop by hand. A second
 * fixture adds a table store whose writes land only when the test completes them, so the order of
 * storing and sending can be checked.
 */
#include "server/lobby/lobby.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/log.h"
#include "base/manual_loop.h"
#include "online/protocol/codec.h"
#include "server/lobby/secrets.h"
#include "server/lobby/testing/memory_table_store.h"
#include "server/match/testing/client_view.h"
#include "online/protocol/testing/legal_answer.h"

namespace tamrik::server {
namespace {

using namespace std::chrono_literals;
using online::ServerMessage;
using online::testing::legalAnswer;

// Stands in for a network connection by keeping what the lobby sends. Closing it only notes the
// reason: frames are still accepted afterwards, and the lobby learns of a lost connection only
// when the test calls closed().
class FakeLink final : public ClientLink {
 public:
  explicit FakeLink(ConnectionId id) : id_(id) {}
  ConnectionId id() const override { return id_; }
  const std::string& address() const override { return address_; }
  void send(std::string frame) override { frames.push_back(std::move(frame)); }
  void close(CloseReason reason) override { closedWith = reason; }

  std::vector<std::string> frames;
  // Stays empty until the lobby closes the link, so a test can tell an open link from one closed
  // for a given reason.
  std::optional<CloseReason> closedWith;

 private:
  ConnectionId id_;
  std::string address_ = "127.0.0.1";
};

// A match that records what the lobby tells it and lets the test speak for it.
struct FakeMatch final : MatchAtTable {
  // Records the answer before returning the refusal, so refused answers show up in `answers` too.
  std::optional<std::string_view> answer(int seat, const online::ClientMessage& message) override {
    answers.emplace_back(seat, message);
    return refusal;
  }
  void seatLeft(int seat) override { calls.push_back("left " + std::to_string(seat)); }
  void seatDropped(int seat) override { calls.push_back("dropped " + std::to_string(seat)); }
  void seatReturned(int seat) override { calls.push_back("returned " + std::to_string(seat)); }
  const TableRecord& record() const override { return record_; }

  MatchSetup setup;
  SeatSender send;
  // The lobby's own callback. A test calls it to end the match, as finished or as stuck.
  std::function<void(MatchEnd)> ended;
  std::vector<std::pair<int, online::ClientMessage>> answers;
  std::vector<std::string> calls;
  // Returned for each answer from the moment it is set; empty means the answer is accepted.
  std::optional<std::string_view> refusal;
  DecisionJournal* journal = nullptr;
  TableRecord record_;
};

// The text is left empty to compare equal with what takeCodes returns, which blanks the texts it
// received.
online::ErrorMessage errorOf(std::string_view code) { return {std::string(code), {}}; }

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override { makeLobby({}); }

  // Replaces the lobby under test. Call it before connecting: links opened earlier stay mapped to
  // the destroyed lobby. Without a launcher the matches are FakeMatch objects reachable through
  // matches_; with one, matches_ stays untouched.
  void makeLobby(LobbyLimits limits, MatchLauncher launcher = {}, LobbyStorage storage = {}) {
    // The old lobby goes first, so two lobbies never share the loop, the metrics and the store by
    // accident.
    lobby_.reset();
    if (launcher) {
      lobby_ = std::make_unique<Lobby>(loop_, metrics_, std::move(launcher), limits, std::move(storage));
      return;
    }
    lobby_ = std::make_unique<Lobby>(
        loop_, metrics_,
        [this](MatchSetup setup, SeatSender send, std::function<void(MatchEnd)> ended, DecisionJournal* journal) {
          auto match = std::make_unique<FakeMatch>();
          match->journal = journal;
          match->setup = std::move(setup);
          match->send = std::move(send);
          match->ended = std::move(ended);
          // The lobby gets ownership with the return below; this raw pointer is good only as long
          // as the lobby keeps the match.
          matches_.push_back(match.get());
          return match;
        },
        limits, std::move(storage));
  }

  // A connection to `lobby` (the test's lobby when none is given).
  std::shared_ptr<FakeLink> connect(Lobby* lobby = nullptr) {
    // Ids count up across all lobbies of a test, so one map can find the lobby of any link.
    auto link = std::make_shared<FakeLink>(nextId_++);
    lobbyOf_[link->id()] = lobby != nullptr ? lobby : lobby_.get();
    lobbyOf_[link->id()]->opened(link);
    pump();
    return link;
  }

  // Waits up to five seconds for posts from other threads, then runs what was posted. The helpers
  // that feed the lobby call it, so their effects are visible when they return; a test that calls
  // the lobby directly must pump itself.
  void pump() {
    loop_.waitForThreadPosts(5s);
    loop_.runPosted();
  }

  // Takes any text, which lets a test send frames that the encoder would never produce. The link
  // must come from connect(), or at() throws.
  void sendRaw(FakeLink& link, std::string frame) {
    lobbyOf_.at(link.id())->received(link.id(), std::move(frame));
    pump();
  }
  // Tells the lobby that the connection is gone, as a network drop would. This differs from saying
  // LeaveRoom, which gives the seat up.
  void disconnect(FakeLink& link) {
    lobbyOf_.at(link.id())->closed(link.id());
    pump();
  }
  void say(FakeLink& link, const online::ClientMessage& message) {
    sendRaw(link, online::encodeClientMessage(message));
  }

  // The frames the link received since the last look, decoded.
  static std::vector<ServerMessage> take(FakeLink& link) {
    std::vector<ServerMessage> messages;
    for (const std::string& frame : link.frames) messages.push_back(online::decodeServerMessage(frame));
    // Without this the next call would return the same messages again, and checks for silence
    // would fail.
    link.frames.clear();
    return messages;
  }

  // Error codes only: the texts are ours to change.
  static std::vector<ServerMessage> takeCodes(FakeLink& link) {
    // Messages other than errors are kept whole, so comparing the result with a one-element vector
    // also checks that nothing else was sent.
    std::vector<ServerMessage> messages = take(link);
    for (ServerMessage& m : messages) {
      if (auto* error = std::get_if<online::ErrorMessage>(&m)) error->message.clear();
    }
    return messages;
  }

  // Returns the newest roomState and throws away the other frames that were waiting, so take()
  // first if those matter.
  static online::RoomState lastRoom(FakeLink& link) {
    std::optional<online::RoomState> room;
    for (const ServerMessage& m : take(link)) {
      if (const auto* r = std::get_if<online::RoomState>(&m)) room = *r;
    }
    EXPECT_TRUE(room.has_value()) << "no roomState was sent";
    // The empty state lets the test run on after the failure above instead of throwing.
    return room.value_or(online::RoomState{});
  }

  // Opens a table for `link` under `name`: its code and token.
  std::pair<std::string, std::string> create(FakeLink& link, std::string name, TableRules rules = {}) {
    // Skill 1 reaches the match as AiDifficulty::normal, which the host test below checks.
    say(link, online::CreateRoom{std::move(name), 1, rules});
    return opened(link);
  }
  // The code and token of the table the link's createRoom opened.
  static std::pair<std::string, std::string> opened(FakeLink& link) {
    // Expects exactly two frames, the token first and the table second, and consumes both.
    const std::vector<ServerMessage> got = take(link);
    EXPECT_EQ(got.size(), 2u);
    const auto* token = got.empty() ? nullptr : std::get_if<online::SessionToken>(&got[0]);
    const auto* room = got.size() < 2 ? nullptr : std::get_if<online::RoomState>(&got[1]);
    // Either pointer is null when a frame is absent or of another kind; the empty pair then avoids
    // reading through it.
    if (token == nullptr || room == nullptr) {
      ADD_FAILURE() << "createRoom was not answered with sessionToken and roomState";
      return {};
    }
    return {room->code, token->token};
  }

  // Consumes the joiner's frames only. Clients already at the table keep their new roomState
  // unread until the test takes it.
  std::string join(FakeLink& link, const std::string& code, std::string name) {
    say(link, online::JoinRoom{code, std::move(name)});
    const std::vector<ServerMessage> got = take(link);
    const auto* token = got.empty() ? nullptr : std::get_if<online::SessionToken>(&got[0]);
    EXPECT_NE(token, nullptr) << "joinRoom was not answered with a token";
    return token ? token->token : "";
  }

  // The loop and the metrics are declared before lobby_, so they are destroyed after it; the lobby
  // is built on both.
  ManualLoop loop_;
  Metrics metrics_;
  // In order of dealing. These are borrowed pointers: when a table goes, its match may go with it.
  std::vector<FakeMatch*> matches_;
  std::unique_ptr<Lobby> lobby_;
  // Lets say() and disconnect() reach the right lobby in tests that run two of them.
  std::map<ConnectionId, Lobby*> lobbyOf_;
  ConnectionId nextId_ = 1;
};

TEST_F(LobbyTest, CreateRoomAnswersWithATokenAndTheTableUnderAFreshCode) {
  auto ann = connect();
  // The name carries outer spaces and a right-to-left override character. Both must be gone from
  // the table, where it reads "Ann".
  say(*ann, online::CreateRoom{"  Ann\u202e ", 2, {}});
  const std::vector<ServerMessage> got = take(*ann);
  ASSERT_EQ(got.size(), 2u);
  const auto& token = std::get<online::SessionToken>(got[0]);
  EXPECT_EQ(token.seat, 0);
  // Thirty-two characters, all lowercase hex digits, which is room for 16 bytes.
  EXPECT_EQ(token.token.size(), 32u);
  EXPECT_EQ(token.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  const auto& room = std::get<online::RoomState>(got[1]);
  ASSERT_EQ(room.code.size(), kCodeLength);
  EXPECT_EQ(room.code.find_first_not_of(kCodeAlphabet), std::string::npos) << room.code;
  // A seat lists its number, name, whether a computer holds it and whether it is connected. After
  // the seats come the host's seat, the receiver's own seat and whether play has started.
  EXPECT_EQ(room, (online::RoomState{room.code, {{0, "Ann", false, true}}, 0, 0, false}));

  auto bob = connect();
  const auto [code, ignored] = create(*bob, "Bob");
  EXPECT_NE(code, room.code);
}

TEST_F(LobbyTest, PlayersJoinByCodeInAnyCaseAndEveryClientSeesTheTable) {
  auto ann = connect();
  const auto [code, token] = create(*ann, "Ann");
  std::string lower = code;
  // The cast to unsigned char matters because tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  auto bob = connect();
  say(*bob, online::JoinRoom{lower, "Bob"});
  const std::vector<ServerMessage> got = take(*bob);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<online::SessionToken>(got[0]).seat, 1);
  const online::RoomState both{code, {{0, "Ann", false, true}, {1, "Bob", false, true}}, 0, 1, false};
  EXPECT_EQ(std::get<online::RoomState>(got[1]), both);
  // The two clients get the same table and differ only in yourSeat: 1 for Bob, 0 for Ann.
  online::RoomState forAnn = both;
  forAnn.yourSeat = 0;
  EXPECT_EQ(lastRoom(*ann), forAnn);

  auto cy = connect();
  join(*cy, code, "Cy");
  // Drops the frame that Cy's join caused, so that the emptiness check at the end speaks only of
  // the refused joins.
  take(*ann);
  auto dee = connect();
  say(*dee, online::JoinRoom{code, "Dee"});
  EXPECT_EQ(takeCodes(*dee), std::vector<ServerMessage>{errorOf(online::errors::kRoomFull)});
  say(*dee, online::JoinRoom{"ZZZZZZ", "Dee"});
  EXPECT_EQ(takeCodes(*dee), std::vector<ServerMessage>{errorOf(online::errors::kRoomNotFound)});
  EXPECT_TRUE(ann->frames.empty()) << "a refused join changed nothing, so nothing is sent";
}

TEST_F(LobbyTest, QuickMatchSeatsAtTheOldestWaitingTableWithEqualRules) {
  const TableRules strict = kDefaultRules.withAgreements(true, std::nullopt);
  // Sends a quick match under a name made from the link's id and returns the code of the table it
  // was seated at.
  auto quick = [&](FakeLink& link, const TableRules& rules) {
    say(link, online::QuickMatch{"P" + std::to_string(link.id()), 1, rules});
    return lastRoom(link).code;
  };
  std::vector<std::shared_ptr<FakeLink>> p;
  // Clients 0, 2 and 3 fill the first table, client 1 opens one for the strict rules and client 4
  // opens a second default table. Client 2 then leaves, so two default tables have room and client
  // 5 must get the older one.
  for (int i = 0; i < 6; ++i) p.push_back(connect());
  const std::string first = quick(*p[0], kDefaultRules);
  EXPECT_NE(quick(*p[1], strict), first) << "other rules open another table";
  EXPECT_EQ(quick(*p[2], kDefaultRules), first);
  EXPECT_EQ(quick(*p[3], kDefaultRules), first);
  const std::string second = quick(*p[4], kDefaultRules);
  EXPECT_NE(second, first) << "the first table is full";
  say(*p[2], online::LeaveRoom{});  // a seat at the older table is free again
  EXPECT_EQ(quick(*p[5], kDefaultRules), first);

  // A table opened by code takes nobody by quick match.
  const TableRules lenient = kDefaultRules.withAgreements(std::nullopt, false);
  // No other table here uses the lenient rules, so this one would be the sole candidate if tables
  // opened by code were considered.
  auto byCode = connect();
  const auto [code, token] = create(*byCode, "Ann", lenient);
  auto late = connect();
  EXPECT_NE(quick(*late, lenient), code);
}

TEST_F(LobbyTest, TheHostPassesOnWhenLeavingBeforeTheDealAndOnlyTheHostDeals) {
  auto ann = connect();
  auto bob = connect();
  auto cy = connect();
  const auto [code, token] = create(*ann, "Ann");
  join(*bob, code, "Bob");
  join(*cy, code, "Cy");
  take(*ann);
  take(*bob);
  take(*cy);

  say(*bob, online::StartGame{});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf("not_host")});
  EXPECT_TRUE(matches_.empty());

  say(*ann, online::LeaveRoom{});
  EXPECT_TRUE(ann->frames.empty());
  // Bob and Cy keep seats 1 and 2 rather than moving up, and the host's seat passes from 0 to 1.
  EXPECT_EQ(lastRoom(*bob),
            (online::RoomState{code, {{1, "Bob", false, true}, {2, "Cy", false, true}}, 1, 1, false}));
  say(*ann, online::StartGame{});
  EXPECT_EQ(takeCodes(*ann), std::vector<ServerMessage>{errorOf(online::errors::kNotInRoom)});

  say(*bob, online::StartGame{});
  ASSERT_EQ(matches_.size(), 1u);
  const MatchSetup& launch = matches_[0]->setup;
  // Seat 0, which Ann left, is filled by a computer at the deal, while the two players stay human.
  EXPECT_EQ(launch.human, (std::array<bool, 3>{false, true, true}));
  EXPECT_EQ(launch.computers, AiDifficulty::normal);
  EXPECT_GE(launch.seed, 0);
  EXPECT_EQ(launch.salt.size(), 32u);
  // The computer's seat is shown to clients under the same name the match was given.
  const online::RoomState room = lastRoom(*cy);
  ASSERT_EQ(room.seats.size(), 3u);
  EXPECT_TRUE(room.seats[0].isAi);
  EXPECT_EQ(room.seats[0].name, launch.names[0]);
  EXPECT_NE(launch.names[0], "");
  EXPECT_TRUE(room.started);

  take(*bob);
  say(*bob, online::StartGame{});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf("already_started")});
  auto dee = connect();
  // A computer in seat 0 counts as a taken seat, so a table in play has no room for a newcomer.
  say(*dee, online::JoinRoom{code, "Dee"});
  EXPECT_EQ(takeCodes(*dee), std::vector<ServerMessage>{errorOf(online::errors::kRoomFull)});
}

TEST_F(LobbyTest, RejoinChecksCodeTokenAndSeat) {
  std::vector<std::string> lines;
  // Collects the log lines written during the test, to search them for session tokens at the end.
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
  auto ann = connect();
  auto bob = connect();
  auto cy = connect();
  const auto [code, annToken] = create(*ann, "Ann");
  const std::string bobToken = join(*bob, code, "Bob");
  const std::string cyToken = join(*cy, code, "Cy");
  // Cy leaves before the deal. The table still recognises the old token afterwards and answers
  // kNotInRoom, unlike a token it never gave out.
  say(*cy, online::LeaveRoom{});
  say(*ann, online::StartGame{});
  lobby_->closed(bob->id());
  pump();
  ASSERT_EQ(matches_.size(), 1u);
  // A lost connection is reported as a drop, not as leaving: the seat stays Bob's, and the others
  // see him as not connected.
  EXPECT_EQ(matches_[0]->calls, std::vector<std::string>{"dropped 1"});
  EXPECT_FALSE(lastRoom(*ann).seats[1].connected);

  struct Case {
    const char* what;
    std::string code;
    std::string token;
    std::string_view error;
  };
  // The checks run from table to token to seat. A wrong code is refused even with a good token,
  // and a token counts only at the table that issued it.
  const Case cases[] = {
      {"no such table", "ZZZZZZ", bobToken, online::errors::kRoomNotFound},
      {"a token of no seat", code, newSessionToken(), online::errors::kInvalidToken},
      {"another table's code", create(*connect(), "Dee").first, bobToken, online::errors::kInvalidToken},
      {"the token of a player who left", code, cyToken, online::errors::kNotInRoom},
  };
  auto back = connect();
  // One connection makes all the attempts, so a refused rejoin must leave it free to try again.
  for (const Case& c : cases) {
    say(*back, online::Rejoin{c.code, c.token});
    EXPECT_EQ(takeCodes(*back), std::vector<ServerMessage>{errorOf(c.error)}) << c.what;
  }

  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  say(*back, online::Rejoin{lower, bobToken});
  const std::vector<ServerMessage> got = take(*back);
  ASSERT_EQ(got.size(), 2u);
  // The client gets its old token back, not a fresh one, and so can rejoin again later with what
  // it already has.
  EXPECT_EQ(std::get<online::SessionToken>(got[0]), (online::SessionToken{bobToken, 1}));
  EXPECT_EQ(std::get<online::RoomState>(got[1]).yourSeat, 1);
  EXPECT_TRUE(std::get<online::RoomState>(got[1]).seats[1].connected);
  EXPECT_EQ(matches_[0]->calls, (std::vector<std::string>{"dropped 1", "returned 1"}));

  for (const std::string& line : lines) {
    for (const std::string& token : {annToken, bobToken, cyToken}) {
      EXPECT_EQ(line.find(token), std::string::npos) << "a token was logged: " << line;
    }
  }
  // Guards the search above: with no lines captured it would pass without checking anything.
  EXPECT_FALSE(lines.empty());
}

TEST_F(LobbyTest, AnswersReachTheMatchFromTheirSeatAndLeavingHandsTheSeatToTheComputer) {
  auto ann = connect();
  auto bob = connect();
  const auto [code, token] = create(*ann, "Ann");
  join(*bob, code, "Bob");
  // The table exists and Bob sits at it, so the reason is kNotYourTurn and not kNotInRoom.
  say(*bob, online::PlayAnswer{1, cardOf(3)});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf(online::errors::kNotYourTurn)})
      << "no match runs before the deal";
  say(*ann, online::StartGame{});
  ASSERT_EQ(matches_.size(), 1u);
  FakeMatch& match = *matches_[0];
  take(*ann);
  take(*bob);

  say(*bob, online::PlayAnswer{7, cardOf(3)});
  // Set between the two answers, so Bob's is accepted in silence and Ann's is refused.
  match.refusal = online::errors::kIllegalMove;
  say(*ann, online::TakeWidowAnswer{8, true});
  // Both answers arrive with the sender's seat and with their numbers, 7 and 8, unchanged.
  ASSERT_EQ(match.answers.size(), 2u);
  EXPECT_EQ(match.answers[0], (std::pair<int, online::ClientMessage>{1, online::PlayAnswer{7, cardOf(3)}}));
  EXPECT_EQ(match.answers[1], (std::pair<int, online::ClientMessage>{0, online::TakeWidowAnswer{8, true}}));
  EXPECT_TRUE(bob->frames.empty());
  EXPECT_EQ(takeCodes(*ann), std::vector<ServerMessage>{errorOf(online::errors::kIllegalMove)});

  // What the match sends reaches the seat's client only.
  match.send(1, online::encodeServerMessage(online::ResyncEnd{}));
  match.send(2, online::encodeServerMessage(online::ResyncEnd{}));  // a computer's seat: dropped
  EXPECT_EQ(take(*bob), std::vector<ServerMessage>{online::ResyncEnd{}});
  EXPECT_TRUE(ann->frames.empty());

  say(*bob, online::LeaveRoom{});
  // Leaving during play is reported to the match once, and the table goes on with a computer in
  // seat 1.
  EXPECT_EQ(match.calls, std::vector<std::string>{"left 1"});
  const online::RoomState room = lastRoom(*ann);
  EXPECT_TRUE(room.seats[1].isAi);
  // The seat no longer belongs to Bob's connection, so a late frame for it must not reach him.
  match.send(1, online::encodeServerMessage(online::ResyncEnd{}));
  EXPECT_TRUE(bob->frames.empty());
  say(*bob, online::PlayAnswer{9, cardOf(3)});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf(online::errors::kNotInRoom)});

  // A client that opens another table leaves this one first.
  auto cy = connect();
  // Cy sits at a table of her own, so the first table's fate depends on Ann alone once Bob has
  // left.
  create(*cy, "Cy");
  const auto [other, otherToken] = create(*ann, "Ann");
  EXPECT_NE(other, code);
  // The token was good for this table, so kRoomNotFound shows that the table itself is gone.
  say(*cy, online::Rejoin{code, token});
  EXPECT_EQ(takeCodes(*cy), std::vector<ServerMessage>{errorOf(online::errors::kRoomNotFound)})
      << "the table's last player left, so the table is gone";
}

TEST_F(LobbyTest, UnreadableFramesAreAnsweredWithBadRequestAndTooManyCloseTheConnection) {
  // An empty message asks only for the "invalid JSON: " prefix, since the rest is the parser's
  // wording.
  struct Case {
    std::string frame;
    std::string message;
  };
  // Three hands of eight already use all 24 cards, so the sum is wrong once the default widow is
  // added.
  Json badRules = kDefaultRules.toJson();
  badRules["cardsPerHand"] = 8;
  // Exactly nine rows: the checks after the loop count nine errors and expect the next bad frame
  // to close the link. The frame of spaces is 8193 bytes long, one more than 8 KiB.
  const Case cases[] = {
      {"{", ""},  // the parser's own text follows "invalid JSON: "
      {"[]", "frame is not a JSON object"},
      {R"({"v":1,"type":"startGame"})", "unsupported protocol version: 1"},
      {R"({"v":2,"type":"dance"})", "unknown client message type: dance"},
      {std::string(8193, ' '), "frame too large"},
      {R"({"v":2,"type":"joinRoom","code":5,"name":"Ann"})", "expected string at \"code\""},
      {R"({"v":2,"type":"createRoom","name":"Ann","aiSkill":4,"rules":{}})", "aiSkill must be from 0 to 3"},
      {R"({"v":2,"type":"createRoom","name":"Ann","aiSkill":-1,"rules":{}})", "aiSkill must be from 0 to 3"},
      {Json{{"v", 2}, {"type", "quickMatch"}, {"name", "Ann"}, {"aiSkill", 1}, {"rules", badRules}}.dump(),
       "hands and widow do not add up to 24 cards"},
  };
  auto ann = connect();
  for (const Case& c : cases) {
    sendRaw(*ann, c.frame);
    const std::vector<ServerMessage> got = take(*ann);
    // Must stop here on failure, because got[0] is read next. Only 80 characters of the frame are
    // printed, as one of them is very long.
    ASSERT_EQ(got.size(), 1u) << c.frame.substr(0, 80);
    const auto& error = std::get<online::ErrorMessage>(got[0]);
    EXPECT_EQ(error.code, online::errors::kBadRequest);
    if (c.message.empty()) {
      EXPECT_EQ(error.message.rfind("invalid JSON: ", 0), 0u) << error.message;
    } else {
      EXPECT_EQ(error.message, c.message);
    }
  }
  EXPECT_EQ(ann->closedWith, std::nullopt) << "nine bad frames in a row are still tolerated";
  // The line breaks on both sides make this match a whole line, so a count of 90 would not pass
  // for 9.
  EXPECT_NE(metrics_.prometheusText().find("\ntamrik_errors_total{code=\"bad_request\"} 9\n"),
            std::string::npos);
  sendRaw(*ann, "{");
  EXPECT_EQ(ann->closedWith, CloseReason::policy) << "the tenth in a row closes";

  // Good frames in between reset the row, but not the minute's count.
  auto bob = connect();
  // The readable leaveRoom after each bad frame keeps the row at one, so only the count per minute
  // can grow: 19 here, one short of closing.
  for (int i = 0; i < 19; ++i) {
    sendRaw(*bob, "[]");
    say(*bob, online::LeaveRoom{});
  }
  EXPECT_EQ(bob->closedWith, std::nullopt);
  loop_.advance(1min);
  // The first bad frame of a new minute. With the 18 below it makes 19, and the one after the loop
  // is the twentieth.
  sendRaw(*bob, "[]");
  EXPECT_EQ(bob->closedWith, std::nullopt) << "the frames of a minute ago no longer count";
  for (int i = 0; i < 18; ++i) {
    sendRaw(*bob, "[]");
    say(*bob, online::LeaveRoom{});
  }
  EXPECT_EQ(bob->closedWith, std::nullopt);
  sendRaw(*bob, "[]");
  EXPECT_EQ(bob->closedWith, CloseReason::policy) << "the twentieth within a minute closes";
}

// Two tables without clients age side by side: one whose match has ended, and one still waiting
// for its deal.
TEST_F(LobbyTest, FinishedAndForgottenTablesAreRemovedAfterAWhile) {
  auto ann = connect();
  auto bob = connect();
  const auto [finished, annToken] = create(*ann, "Ann");
  say(*ann, online::StartGame{});
  ASSERT_EQ(matches_.size(), 1u);
  const auto [forgotten, bobToken] = create(*bob, "Bob");
  // The closings go straight to the lobby, so the single pump below settles them together with the
  // match's end.
  lobby_->closed(bob->id());
  matches_[0]->ended(MatchEnd::finished);
  lobby_->closed(ann->id());
  pump();

  auto late = connect();
  loop_.advance(9min);
  say(*late, online::Rejoin{finished, annToken});
  EXPECT_EQ(take(*late).size(), 2u) << "a finished table still takes late rejoins";
  lobby_->closed(late->id());
  pump();
  // Eleven minutes after the match ended but only two after the late client left: the rejoin in
  // between did not renew the table's time.
  loop_.advance(2min);
  auto later = connect();
  say(*later, online::Rejoin{finished, annToken});
  EXPECT_EQ(takeCodes(*later), std::vector<ServerMessage>{errorOf(online::errors::kRoomNotFound)});
  // The waiting table has been empty for the same eleven minutes and is still there, so waiting
  // tables get longer than finished ones.
  say(*later, online::Rejoin{forgotten, bobToken});
  EXPECT_EQ(take(*later).size(), 2u) << "a waiting table is kept while not forgotten";
  lobby_->closed(later->id());
  pump();
  // With its last client gone again, 31 more minutes are enough to remove the waiting table as
  // well.
  loop_.advance(31min);
  auto last = connect();
  say(*last, online::Rejoin{forgotten, bobToken});
  EXPECT_EQ(takeCodes(*last), std::vector<ServerMessage>{errorOf(online::errors::kRoomNotFound)});
}

TEST_F(LobbyTest, AStuckMatchIsEndedForItsClients) {
  auto ann = connect();
  create(*ann, "Ann");
  say(*ann, online::StartGame{});
  ASSERT_EQ(matches_.size(), 1u);
  take(*ann);
  matches_[0]->ended(MatchEnd::stuck);
  EXPECT_EQ(takeCodes(*ann), std::vector<ServerMessage>{errorOf(online::errors::kTableStuck)});
  // The stuck table is not removed at once: Ann still sits there, so her answer meets a table
  // without a running match.
  say(*ann, online::PlayAnswer{1, cardOf(1)});
  EXPECT_EQ(takeCodes(*ann), std::vector<ServerMessage>{errorOf(online::errors::kNotYourTurn)});
}

TEST_F(LobbyTest, TheTableLimitAndShutdown) {
  LobbyLimits limits;
  limits.maxTables = 1;
  makeLobby(limits);
  auto ann = connect();
  auto bob = connect();
  create(*ann, "Ann");
  say(*bob, online::CreateRoom{"Bob", 1, {}});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf("server_full")});
  // Ann's table was opened by code and takes no quick match, so Bob would need a new table and
  // meets the same limit.
  say(*bob, online::QuickMatch{"Bob", 1, {}});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf("server_full")});

  // Clients at a table and clients without one are both closed. The reasons are read with no pump
  // in between, so this happens within the call.
  lobby_->shutdown();
  EXPECT_EQ(ann->closedWith, CloseReason::goingAway);
  EXPECT_EQ(bob->closedWith, CloseReason::goingAway);
}

// Runs real table matches through the lobby, with the test answering each request by a legal move.
TEST_F(LobbyTest, ThreeClientsPlayAWholeMatchAtATable) {
  makeLobby({}, tableMatchLauncher(loop_, {}));
  std::array<std::shared_ptr<FakeLink>, 3> clients{connect(), connect(), connect()};
  const auto [code, token] = create(*clients[0], "Ann");
  join(*clients[1], code, "Bob");
  join(*clients[2], code, "Cy");
  say(*clients[0], online::StartGame{});

  // What one client has learned so far, gathered over many rounds of taking frames.
  struct Seen {
    bool gameStarted = false;
    std::optional<online::MatchFinishedEvent> finished;
    bool seedRevealed = false;
    std::vector<online::ErrorMessage> errors;
  };
  std::array<Seen, 3> seen;
  int answers = 0;
  // The seed reveal marks the end, and all three clients must have it before the loop stops.
  auto done = [&] {
    for (const Seen& s : seen) {
      if (!s.seedRevealed) return false;
    }
    return true;
  };
  // The bound turns a match that stalls into a failed check instead of an endless loop.
  for (int step = 0; step < 5000 && !done(); ++step) {
    for (int seat = 0; seat < 3; ++seat) {
      // take() returns the messages in a vector of its own, so answering inside the loop can add
      // frames to the link without disturbing the iteration.
      for (const ServerMessage& message : take(*clients[seat])) {
        Seen& s = seen[seat];
        if (std::holds_alternative<online::GameStarted>(message)) s.gameStarted = true;
        if (std::holds_alternative<online::SeedReveal>(message)) s.seedRevealed = true;
        if (const auto* error = std::get_if<online::ErrorMessage>(&message)) s.errors.push_back(*error);
        if (const auto* event = std::get_if<online::EventMessage>(&message)) {
          if (const auto* end = std::get_if<online::MatchFinishedEvent>(&event->event)) s.finished = *end;
        }
        if (const auto* request = std::get_if<online::RequestMessage>(&message)) {
          // A request must reach only the client whose seat has to answer it.
          EXPECT_EQ(online::requestSeat(request->request), seat);
          say(*clients[seat], legalAnswer(request->request));
          ++answers;
        }
      }
    }
  }
  ASSERT_TRUE(done()) << "the match did not reach its end";
  for (int seat = 0; seat < 3; ++seat) {
    EXPECT_TRUE(seen[seat].gameStarted) << seat;
    ASSERT_TRUE(seen[seat].finished.has_value()) << seat;
    EXPECT_EQ(*seen[seat].finished, *seen[0].finished);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(seen[seat].errors.empty()) << seat << ": " << seen[seat].errors.front().code;
  }
  const std::string metrics = metrics_.prometheusText();
  // The last line ties the metric to the test's own count: one measured time for each answer sent.
  // The tables gauge must also have moved from playing to finished.
  for (const std::string& line :
       {std::string("tamrik_matches_started_total 1"), std::string("tamrik_matches_finished_total 1"),
        std::string("tamrik_tables{state=\"finished\"} 1"), std::string("tamrik_tables{state=\"playing\"} 0"),
        "tamrik_answer_to_event_seconds_count " + std::to_string(answers)}) {
    EXPECT_NE(metrics.find("\n" + line + "\n"), std::string::npos) << line << " not in\n" << metrics;
  }

  // The finished table still takes a rejoin, and deals no second time.
  auto back = connect();
  // Ann's first connection was never closed, so this also shows that a rejoin from a new
  // connection takes over a seat that is still connected.
  say(*back, online::Rejoin{code, token});
  EXPECT_EQ(lastRoom(*back).yourSeat, 0);
  say(*back, online::StartGame{});
  EXPECT_EQ(takeCodes(*back), std::vector<ServerMessage>{errorOf("already_started")});
}

// ---- Cluster mode: the lobby keeps its tables in a store.

class StoredLobbyTest : public LobbyTest {
 protected:
  // Replaces the base SetUp, so the first lobby built already has its storage.
  void SetUp() override { makeLobby({}, {}, storage()); }
  // The lobby goes before the store it writes to.
  void TearDown() override { lobby_.reset(); }
  // The rebuilder makes real table matches even in tests whose launcher makes FakeMatch objects.
  LobbyStorage storage() { return LobbyStorage{&store_, tableMatchRebuilder(loop_, {})}; }
  // Needed by tests that play on or replay a log. Like makeLobby, call it before connecting
  // anyone.
  void playWithTableMatches() { makeLobby({}, tableMatchLauncher(loop_, {}), storage()); }

  // A client and everything it was sent.
  struct Player {
    std::shared_ptr<FakeLink> link;
    // Grows for the whole test, while the link's own frames are cleared at each take; the full
    // history is needed to work out a client's view later.
    std::vector<ServerMessage> seen;
  };

  // Lets the store's writes land one by one, takes what the players were sent and answers their
  // requests, until `done` holds once they took their frames (their requests then stay unanswered) or
  // nothing moves any more. Checks that nothing follows an answer before the store made it durable.
  void playOn(std::vector<Player*> players, const std::function<bool()>& done) {
    for (int step = 0; step < 5000; ++step) {
      // At most one write lands per step, so the checks see the states between writes that
      // completing all at once would skip.
      bool moved = store_.completeNext();
      // Requests are gathered first and answered only after `done` was asked, which is how they
      // can stay open when it holds.
      std::vector<std::pair<Player*, online::ServerRequest>> asked;
      for (Player* player : players) {
        for (const ServerMessage& message : take(*player->link)) {
          player->seen.push_back(message);
          if (const auto* request = std::get_if<online::RequestMessage>(&message))
            asked.emplace_back(player, request->request);
        }
      }
      if (done()) return;
      for (const auto& [player, request] : asked) {
        say(*player->link, legalAnswer(request));
        moved = true;
        // No write has landed since the answer was given, so frames on any player's link would be
        // ahead of the store.
        for (Player* other : players) {
          EXPECT_TRUE(other->link->frames.empty()) << "an answer's events went out before it was durable";
        }
      }
      // Neither a write nor an answer happened in this step, so further steps would change
      // nothing.
      if (!moved) return;
    }
  }

  static bool finished(const Player& player) {
    for (const ServerMessage& message : player.seen) {
      const auto* event = std::get_if<online::EventMessage>(&message);
      if (event != nullptr && std::holds_alternative<online::MatchFinishedEvent>(event->event)) return true;
    }
    return false;
  }

  // Decisions logged for `code`, and that the log has neither gap nor duplicate.
  std::size_t logged(const std::string& code) {
    EXPECT_TRUE(store_.outOfOrder.empty()) << store_.outOfOrder.front();
    // A code without a log counts as 0; the lookup creates an empty one.
    return store_.logs[code].size();
  }

  // Opens a table for `link` and lets the store hold it: its code and the token.
  std::pair<std::string, std::string> openStored(FakeLink& link, std::string name) {
    say(link, online::CreateRoom{std::move(name), 1, {}});
    // The token is held back until the write lands, so opened() would find no frames without this.
    store_.completeAll();
    return opened(link);
  }
  std::string joinStored(FakeLink& link, const std::string& code, std::string name) {
    say(link, online::JoinRoom{code, std::move(name)});
    store_.completeAll();
    const std::vector<ServerMessage> got = take(link);
    const auto* token = got.empty() ? nullptr : std::get_if<online::SessionToken>(&got[0]);
    EXPECT_NE(token, nullptr) << "joinRoom was not answered with a token";
    return token ? token->token : "";
  }

  // As a member of the derived fixture this is destroyed before the base's lobby_, which is why
  // TearDown drops the lobby first.
  testing::MemoryTableStore store_;
};

TEST_F(StoredLobbyTest, ATokenGoesOutOnlyOnceItsSeatIsStoredAndTheDealOnceItsSeedIs) {
  auto ann = connect();
  auto bob = connect();
  say(*ann, online::CreateRoom{"Ann", 1, {}});
  EXPECT_TRUE(ann->frames.empty()) << "a token went out before its seat was stored";
  store_.completeAll();
  const std::vector<ServerMessage> got = take(*ann);
  ASSERT_EQ(got.size(), 2u);
  const auto annToken = std::get<online::SessionToken>(got[0]);
  const std::string code = std::get<online::RoomState>(got[1]).code;
  EXPECT_EQ(code, "TAB100") << "the code is the store's";
  // The store gets the token's hash, while the token itself goes only to Ann.
  EXPECT_EQ(store_.tables.at(code).seats[0], (StoredSeat{true, false, "Ann", tokenHash(annToken.token)}));

  say(*bob, online::JoinRoom{code, "Bob"});
  EXPECT_TRUE(bob->frames.empty());
  EXPECT_TRUE(ann->frames.empty()) << "the table changed for others before it was stored";
  store_.completeAll();
  EXPECT_EQ(std::get<online::SessionToken>(take(*bob).at(0)).seat, 1);
  EXPECT_EQ(lastRoom(*ann).seats.size(), 2u);

  say(*ann, online::StartGame{});
  // StartGame has been accepted but its write is still pending. Until that lands the table counts
  // as not dealt, and answers are refused as before the deal.
  say(*bob, online::PlayAnswer{1, cardOf(3)});
  EXPECT_EQ(takeCodes(*bob), std::vector<ServerMessage>{errorOf(online::errors::kNotYourTurn)});
  EXPECT_TRUE(matches_.empty()) << "dealt before seed and salt were stored";
  store_.completeAll();
  ASSERT_EQ(matches_.size(), 1u);
  const MatchSetup& setup = matches_[0]->setup;
  EXPECT_NE(matches_[0]->journal, nullptr);
  const StoredTable& stored = store_.tables.at(code);
  EXPECT_EQ(stored.state, TableState::playing);
  ASSERT_TRUE(stored.match.has_value());
  // The stored seed and salt must be the ones the match was dealt with, or another lobby would
  // rebuild a different deal.
  EXPECT_EQ(stored.match->seed, setup.seed);
  EXPECT_EQ(stored.match->salt, setup.salt);
  for (int seat = 0; seat < kSeatCount; ++seat) {
    EXPECT_EQ(stored.match->seats[seat], (SeatRecord{setup.names[seat], setup.human[seat], std::nullopt}));
  }
  EXPECT_TRUE(lastRoom(*bob).started);

  // A rejoin answers with the client's own token; the store holds only its hash.
  disconnect(*ann);
  auto back = connect();
  say(*back, online::Rejoin{code, annToken.token});
  // Compares seat and token, so the hash kept by the lobby was enough to recognise the client and
  // return what it had sent.
  EXPECT_EQ(std::get<online::SessionToken>(take(*back).at(0)), annToken);
}

TEST_F(StoredLobbyTest, QuickMatchTablesAreListedWhileTheyHaveRoomAndLeaveTheStoreWithTheLastPlayer) {
  std::vector<std::shared_ptr<FakeLink>> p;
  for (int i = 0; i < 3; ++i) {
    p.push_back(connect());
    say(*p[i], online::QuickMatch{"P" + std::to_string(i), 1, {}});
    store_.completeAll();
  }
  // Three players but two entries: the first opens the listing, the second changes nothing and the
  // third fills the table.
  EXPECT_EQ(store_.quickListing, (std::vector<std::string>{"TAB100 open", "TAB100 closed"}));
  say(*p[2], online::LeaveRoom{});
  say(*p[1], online::LeaveRoom{});
  say(*p[0], online::LeaveRoom{});
  store_.completeAll();
  // The first player to leave frees a seat, which lists the table again. The last one closes the
  // listing and removes the table.
  EXPECT_EQ(store_.quickListing,
            (std::vector<std::string>{"TAB100 open", "TAB100 closed", "TAB100 open", "TAB100 closed"}));
  EXPECT_EQ(store_.removed, std::vector<std::string>{"TAB100"});
  EXPECT_TRUE(store_.tables.empty());

  auto ann = connect();
  openStored(*ann, "Ann");  // by code: never listed
  EXPECT_EQ(store_.quickListing.size(), 4u);
  // The store now has no code to hand out, so a table cannot be opened. The refusal comes at once,
  // with no write to wait for.
  store_.codesReady = false;
  say(*ann, online::CreateRoom{"Ann", 1, {}});
  EXPECT_EQ(takeCodes(*ann), std::vector<ServerMessage>{errorOf("server_busy")});
}

TEST_F(StoredLobbyTest, AMatchSendsEachDecisionOnlyOnceDurableAndItsLogReplaysTheWholeMatch) {
  playWithTableMatches();
  Player ann{connect(), {}};
  Player bob{connect(), {}};
  const std::string code = openStored(*ann.link, "Ann").first;
  joinStored(*bob.link, code, "Bob");
  say(*ann.link, online::StartGame{});
  playOn({&ann, &bob}, [&] { return finished(ann) && finished(bob); });
  ASSERT_TRUE(finished(ann) && finished(bob)) << "the match did not reach its end";
  // Players see the end before the last writes have landed, and the stored state is read next.
  store_.completeAll();

  const StoredTable stored = store_.load(code);
  EXPECT_EQ(stored.state, TableState::finished);
  ASSERT_TRUE(stored.match.has_value());
  EXPECT_EQ(static_cast<std::size_t>(stored.match->decisionCount()), logged(code));
  // A loop of its own keeps the rebuilt match apart from the lobby under test.
  ManualLoop loop;
  std::vector<MatchEnd> ends;
  // Rebuilds the match from its log alone, with sending switched off and no journal. A complete
  // log takes it right to its end, which reports MatchEnd::finished through the callback.
  const std::unique_ptr<MatchAtTable> rebuilt = tableMatchRebuilder(loop, {})(
      *stored.match, code, [](int, std::string) {}, [&](MatchEnd how) { ends.push_back(how); }, nullptr);
  EXPECT_EQ(ends, std::vector<MatchEnd>{MatchEnd::finished}) << "the log does not replay to the match's end";
}

TEST_F(StoredLobbyTest, ATableThisServerLostStopsSilentlyAndItsClientsAreSentToRejoinElsewhere) {
  playWithTableMatches();
  Player ann{connect(), {}};
  Player bob{connect(), {}};
  // A bystander at another table of the same lobby, who must keep the connection when Ann's table
  // is lost.
  auto elsewhere = connect();
  openStored(*elsewhere, "Dee");
  const std::string code = openStored(*ann.link, "Ann").first;
  joinStored(*bob.link, code, "Bob");
  say(*ann.link, online::StartGame{});
  // Another server takes the table once ten decisions are logged: the store refuses the next one.
  playOn({&ann, &bob}, [&] {
    // Returning false keeps playOn going until nothing moves. With the table marked lost after ten
    // decisions the eleventh is refused, so the log stays at exactly ten.
    if (logged(code) >= 10) store_.lost.insert(code);
    return false;
  });
  ASSERT_EQ(logged(code), 10u);
  const std::size_t seen = ann.seen.size() + bob.seen.size();
  // An hour gives the match's timers every chance to fire; none of them may lead to a frame.
  loop_.advance(std::chrono::hours(1));
  EXPECT_TRUE(ann.link->frames.empty() && bob.link->frames.empty()) << "a lost table went on sending";
  EXPECT_EQ(ann.seen.size() + bob.seen.size(), seen);
  EXPECT_EQ(ann.link->closedWith, std::nullopt) << "the lobby hears of the loss from the store";

  EXPECT_TRUE(lobby_->hasTable(code));
  // Closing with goingAway makes both clients reconnect, and forgetting the table stops this lobby
  // from serving it further.
  lobby_->tableLost(code);
  EXPECT_FALSE(lobby_->hasTable(code));
  EXPECT_EQ(ann.link->closedWith, CloseReason::goingAway);
  EXPECT_EQ(bob.link->closedWith, CloseReason::goingAway);
  EXPECT_EQ(elsewhere->closedWith, std::nullopt);
  // Lets writes that are still queued land, so a late removal of the table would show up here.
  store_.completeAll();
  EXPECT_TRUE(store_.removed.empty()) << "a lost table is no longer this server's to remove";
}

TEST_F(StoredLobbyTest, AWaitingTableTakenOnByAnotherLobbyTakesRejoinsAndNewPlayers) {
  auto ann = connect();
  auto bob = connect();
  const auto [code, annToken] = openStored(*ann, "Ann");
  joinStored(*bob, code, "Bob");

  // Shares the store with the first lobby, as two servers would. Clients reach it through
  // connect(&other).
  Lobby other(loop_, metrics_, tableMatchLauncher(loop_, {}), {}, storage());
  ASSERT_TRUE(other.adopt(store_.load(code)));
  EXPECT_TRUE(other.hasTable(code));
  EXPECT_FALSE(other.adopt(store_.load(code))) << "a table is taken on once";

  auto annBack = connect(&other);
  // An adopted table has only hashes to compare with, and must still refuse a token it never gave
  // out.
  say(*annBack, online::Rejoin{code, newSessionToken()});
  EXPECT_EQ(takeCodes(*annBack), std::vector<ServerMessage>{errorOf(online::errors::kInvalidToken)});
  say(*annBack, online::Rejoin{code, annToken});
  const std::vector<ServerMessage> got = take(*annBack);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<online::SessionToken>(got[0]), (online::SessionToken{annToken, 0}));
  // Adopted players keep their seats but count as not connected until they rejoin: Ann is back,
  // Bob is not.
  EXPECT_EQ(std::get<online::RoomState>(got[1]),
            (online::RoomState{code, {{0, "Ann", false, true}, {1, "Bob", false, false}}, 0, 0, false}));

  auto cy = connect(&other);
  // The new lobby also writes the table's changes, so the joining player waits for the store just
  // as before.
  say(*cy, online::JoinRoom{code, "Cy"});
  store_.completeAll();
  EXPECT_EQ(std::get<online::SessionToken>(take(*cy).at(0)).seat, 2);
  EXPECT_EQ(store_.tables.at(code).seats[2].name, "Cy");
  EXPECT_EQ(lastRoom(*annBack).seats.size(), 3u);
}

TEST_F(StoredLobbyTest, ATableInPlayTakenOnByAnotherLobbyResyncsItsClientsToTheTrueTableAndPlaysOn) {
  playWithTableMatches();
  Player ann{connect(), {}};
  Player bob{connect(), {}};
  const auto [tableCode, annToken] = openStored(*ann.link, "Ann");
  const std::string code = tableCode;  // clang 14 lets no lambda capture a structured binding
  const std::string bobToken = joinStored(*bob.link, code, "Bob");
  say(*ann.link, online::StartGame{});
  // Waiting until no write is pending means the stored log holds everything the first lobby
  // decided. The requests seen in that last step stay unanswered.
  playOn({&ann, &bob}, [&] { return logged(code) >= 25 && store_.pendingWrites() == 0; });
  ASSERT_GE(logged(code), 25u);

  // The first lobby is gone; a record that does not replay is refused, the stored one taken on.
  lobby_.reset();
  // Built only after the first lobby is gone, so the store is all that carries the match over.
  Lobby other(loop_, metrics_, tableMatchLauncher(loop_, {}), {}, storage());
  StoredTable broken = store_.load(code);

  // A separate code lets the refused copy be told apart from the good table, which is adopted
  // right after.
  broken.code = "TAB999";
  // The first decision of the first round becomes a discard, which does not fit there, so the
  // replay fails and the table must be refused.
  broken.match->rounds.at(0).at(0).decision = DiscardDecision{};
  EXPECT_FALSE(other.adopt(broken));
  EXPECT_FALSE(other.hasTable("TAB999"));
  ASSERT_TRUE(other.adopt(store_.load(code)));

  Player annThere{connect(&other), {}};
  Player bobThere{connect(&other), {}};
  // Pairs each new connection with the player's history from the first lobby, against which the
  // resync is measured.
  for (auto [player, token, before] : {std::tuple{&annThere, annToken, &ann}, std::tuple{&bobThere, bobToken, &bob}}) {
    say(*player->link, online::Rejoin{code, token});
    const std::vector<ServerMessage> resync = take(*player->link);
    // The resync frames are fewer than the whole history but must add up to the same view of the
    // table, for each seat on its own.
    EXPECT_EQ(testing::viewOf(resync), testing::viewOf(before->seen)) << "a resynced view is not the true table's";
    for (const ServerMessage& message : resync) {
      // The resync repeats the request left open by the first lobby. It must be answered here,
      // since these frames are already taken and playOn would not see them. No write lands inside
      // this loop, so an answer stays pending while the next player resyncs.
      if (const auto* request = std::get_if<online::RequestMessage>(&message))
        say(*player->link, legalAnswer(request->request));
    }
  }
  playOn({&annThere, &bobThere}, [&] { return finished(annThere) && finished(bobThere); });
  EXPECT_TRUE(finished(annThere) && finished(bobThere)) << "the match did not reach its end";
  store_.completeAll();
  const StoredTable stored = store_.load(code);
  EXPECT_EQ(stored.state, TableState::finished);
  // The stored record and the log agree over the whole match, although two lobbies wrote it one
  // after the other.
  EXPECT_EQ(static_cast<std::size_t>(stored.match->decisionCount()), logged(code));
}

}  // namespace
}  // namespace tamrik::server
