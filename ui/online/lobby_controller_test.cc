/*
 * Drives LobbyController from the outside: a test calls the player's actions, answers the
 * connection attempt, delivers server messages and then reads the controller's state, the messages
 * sent, the notes and the calls made to the table. The two fakes record what reaches them, and the
 * fixture hands them to a new controller on each open(). A command normally takes three steps, an
 * action, the attempt's end and the server's answer, so a test can stop after any of them. Work
 * posted on the ManualLoop waits until a test calls runPosted(), which lets the tests choose the
 * order of late events.
 */
#include "ui/online/lobby_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "base/log.h"
#include "base/manual_loop.h"
#include "base/promise.h"
#include "core/deal_rng.h"
#include "online/protocol/seed_commitment.h"

namespace tamrik::ui {
namespace {

using i18n::Language;
using online::ConnStatus;
using online::ServerMessage;

// The server's side as the controller hears it: connection attempts answered by the test, messages
// delivered by the test, everything sent recorded.
class FakeConnection final : public LobbyConnection {
 public:
  // Holds only what was sent while connected, because send() drops the rest. Tests that look at
  // one later message clear it first, as seating the player already leaves a "createRoom" here.
  std::vector<online::ClientMessage> sent;
  int connects = 0;
  int closes = 0;
  int forgets = 0;
  // What lastOpenFailure() answers; refuse() sets it, and a later open() does not set it back.
  OpenFailure failure = OpenFailure::none;

  explicit FakeConnection(ManualLoop& loop) : loop_(loop) {}

  // Starts a new attempt on every call, even when the status is already connected, so a test must
  // call open() again after each command. The coroutine waits on its own future, which lets
  // attempt_ be moved away or replaced meanwhile.
  Task<void> connect() override {
    ++connects;
    // Must come before attempt_ is assigned: the earlier promise would otherwise be overwritten
    // unanswered, and the command waiting on it would never see its attempt end.
    abandonAttempt();
    setStatus(ConnStatus::connecting);
    attempt_ = std::make_shared<Promise<void>>();
    Future<void> done = attempt_->future();
    co_await done;
  }
  void send(const online::ClientMessage& message) override {
    // Dropping the message makes order visible to the tests: a "leaveRoom" sent after the
    // connection is closed would not show up in `sent`.
    if (status_ == ConnStatus::connected) sent.push_back(message);
  }
  // The idle status is reported at once if someone still listens, while the pending attempt ends
  // only on the loop's next turn.
  void close() override {
    ++closes;
    setStatus(ConnStatus::idle);
    abandonAttempt();
  }
  void forgetTable() override { ++forgets; }
  ConnStatus status() const override { return status_; }
  OpenFailure lastOpenFailure() const override { return failure; }
  void listen(StatusListener onStatus, MessageListener onMessage) override {
    onStatus_ = std::move(onStatus);
    onMessage_ = std::move(onMessage);
  }
  // From here on setStatus() still changes status_ and deliver() may still be called, but neither
  // reaches the controller.
  void stopListening() override {
    onStatus_ = nullptr;
    onMessage_ = nullptr;
  }

  // The pending attempt opens, or fails for `why`.
  void open() {
    // The status comes first because finishing the attempt resumes the waiting command before
    // open() returns; its message would be dropped if the status were not yet connected.
    setStatus(ConnStatus::connected);
    finishAttempt();
  }
  void refuse(OpenFailure why) {
    failure = why;
    // Reported before the attempt ends, so the status handler's note precedes the one that gives
    // the reason. `failure` is already set by then for the resumed command to read.
    setStatus(ConnStatus::disconnected);
    finishAttempt();
  }
  void setStatus(ConnStatus status) {
    status_ = status;
    if (onStatus_) onStatus_(status);
  }
  void deliver(const ServerMessage& message) {
    if (onMessage_) onMessage_(message);
  }
  bool listening() const { return static_cast<bool>(onMessage_); }

 private:
  void finishAttempt() {
    // There may be nothing to finish: close() moves the pending attempt to the loop, and an
    // attempt already answered stays in attempt_. Both checks keep a promise from being answered
    // twice.
    if (attempt_ && !attempt_->isAnswered()) attempt_->complete();
  }
  // An attempt cut short ends on the loop's next turn, as a cancelled socket operation reports.
  void abandonAttempt() {
    if (!attempt_) return;
    // Moving the pointer empties attempt_, so a following open() cannot complete the abandoned
    // attempt early. The posted function keeps the promise alive until the loop runs it.
    loop_.post([attempt = std::move(attempt_)] {
      // An attempt that open() or refuse() finished is still in attempt_ when the next connect()
      // or close() abandons it, hence the check.
      if (!attempt->isAnswered()) attempt->complete();
    });
  }

  ManualLoop& loop_;
  ConnStatus status_ = ConnStatus::idle;
  std::shared_ptr<Promise<void>> attempt_;
  StatusListener onStatus_;
  MessageListener onMessage_;
};

// Records the controller's calls in order and does nothing with them. The setup is kept so that a
// test can call `send` and `leave` as the table would.
class FakeTable final : public LobbyTable {
 public:
  explicit FakeTable(Setup given) : setup(std::move(given)) {}
  Setup setup;
  std::vector<ServerMessage> messages;
  std::vector<ConnStatus> statuses;
  std::vector<SeatNames> renames;
  std::vector<std::string> notes;
  std::optional<Language> language;
  int fastForwardStops = 0;
  int menus = 0;

  void enqueue(ServerMessage message) override { messages.push_back(std::move(message)); }
  void stopFastForward() override { ++fastForwardStops; }
  void setConnectionStatus(ConnStatus status) override { statuses.push_back(status); }
  void renameSeats(const SeatNames& names) override { renames.push_back(names); }
  void setLanguage(Language changed) override { language = changed; }
  void showNote(const std::string& text) override { notes.push_back(text); }
  void openMenu() override { ++menus; }
};

// A computer's seat has an empty name here; the "Computer N" that the tests expect is made by the
// controller's side in the current language.
online::SeatInfo person(int seat, std::string name) { return {seat, std::move(name), false, true}; }
online::SeatInfo computer(int seat) { return {seat, "", true, false}; }

// A table with Ann at seat 0 (the host), the player Bob at seat 1 and a computer at seat 2.
online::RoomState bobsRoom() {
  return {"QX7P2K", {person(0, "Ann"), person(1, "Bob"), computer(2)}, 0, 1, false};
}

// The fixed text matters only for codes without a reaction of their own, where it reappears in the
// log line after the code.
online::ServerMessage error(std::string_view code) { return online::ErrorMessage{std::string(code), "what happened"}; }

// Each test calls open() before anything else. connection_ and table_ only borrow objects owned by
// the controller, so they are good just as long as it keeps them; table_ is set when a deal
// creates the table. The store, the settings, the notes and the counters outlive a controller, so
// tests that call open() in a loop clear what they compare.
class LobbyControllerTest : public ::testing::Test {
 protected:
  void open(Language language = Language::english) {
    // The old controller closes here, while its connection and the flag it may lower still exist,
    // and before connection_ is pointed at the new fake.
    lobby_.reset();
    LobbyServices services;
    services.loop = &loop_;
    services.settings = &settings_;
    services.language = language;
    auto connection = std::make_unique<FakeConnection>(loop_);
    // Taken before the ownership moves into the services; afterwards the test has no other way to
    // reach the fake.
    connection_ = connection.get();
    services.connection = std::move(connection);
    services.createTable = [this](LobbyTable::Setup setup) {
      auto table = std::make_unique<FakeTable>(std::move(setup));
      table_ = table.get();
      ++tablesMade_;
      return table;
    };
    services.changed = [this] { ++redraws_; };
    services.note = [this](const std::string& text) { notes_.push_back(text); };
    services.copyToClipboard = [this](const std::string& text) { clipboard_ = text; };
    services.closeScreen = [this] { ++screenCloses_; };
    services.onlineMatchInProgress = &matchFlag_;
    // Stores the flag's value at each notice, so the list shows both how often the controller
    // reported and that the flag had already changed by then.
    services.onlineMatchChanged = [this] { flagNews_.push_back(matchFlag_); };
    lobby_ = std::make_unique<LobbyController>(std::move(services));
  }

  // The player opens a table and the server seats them as Bob in bobsRoom().
  void seatInRoom() {
    lobby_->openTable();
    connection_->open();
    connection_->deliver(bobsRoom());
  }
  // "commitment" is no real seed commitment. That does no harm as long as no seed is revealed in
  // the match; a test that reveals one needs seedCommitment().
  void startMatch() {
    seatInRoom();
    connection_->deliver(online::GameStarted{kDefaultRules, "commitment"});
  }
  std::string text(i18n::Text key, Language language = Language::english) {
    return std::string(i18n::text(language, key));
  }

  ManualLoop loop_;
  MemoryPreferenceStore store_;
  // Built on store_, which therefore has to be declared before it.
  AppSettings settings_{store_};
  FakeConnection* connection_ = nullptr;
  FakeTable* table_ = nullptr;
  int tablesMade_ = 0;
  int redraws_ = 0;
  int screenCloses_ = 0;
  std::vector<std::string> notes_;
  std::string clipboard_;
  // Shared by every controller a test opens, so a closing controller has to lower it for the next
  // one to start with it down.
  bool matchFlag_ = false;
  std::vector<bool> flagNews_;
  // Last: it goes first, while what its callbacks touch is still there.
  std::unique_ptr<LobbyController> lobby_;
};

TEST_F(LobbyControllerTest, JoinSendsTheCodeTrimmedInUpperCaseAndRefusesABlankOne) {
  struct Case {
    std::string typed;
    std::optional<std::string> sent;  // none: nothing sent, "Enter a table code" shown
  };
  const std::vector<Case> cases = {
      {"  qx7p2k ", "QX7P2K"}, {"QX7P2K", "QX7P2K"}, {"\tab12Cd\n", "AB12CD"}, {"   ", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    notes_.clear();
    open();
    lobby_->editCode(c.typed);
    lobby_->join();
    if (!c.sent) {
      // A blank code is refused before any connection is attempted, not after.
      EXPECT_EQ(connection_->connects, 0);
      EXPECT_EQ(notes_, std::vector<std::string>{text(i18n::Text::mpEnterCode)});
      EXPECT_EQ(lobby_->view(), LobbyView::form);
      continue;
    }
    EXPECT_EQ(lobby_->view(), LobbyView::connecting);
    connection_->open();
    ASSERT_EQ(connection_->sent.size(), 1u);
    // The name is "Player" because nothing was typed, and the English default stands in the field.
    EXPECT_EQ(connection_->sent[0], online::ClientMessage(online::JoinRoom{*c.sent, "Player"}));
    EXPECT_TRUE(notes_.empty());
  }
}

TEST_F(LobbyControllerTest, CommandsCarryTheTrimmedNameOrTheDefaultOneAndStoreOnlyATypedName) {
  struct Case {
    Language language;
    std::string typed;  // into the name field, replacing the default
    std::string sent;
    std::optional<std::string> stored;
  };
  const std::vector<Case> cases = {
      {Language::english, "  Ann Lee ", "Ann Lee", "Ann Lee"},
      {Language::english, "", "Player", std::nullopt},
      {Language::english, "  ", "Player", std::nullopt},
      {Language::russian, "", "Игрок", std::nullopt},
      {Language::russian, "Вера", "Вера", "Вера"},
  };
  // Gives strength 2 in the messages below, where the default setting, normal, would give 1.
  settings_.setAiDifficulty(AiDifficulty::hard);
  TableRules rules = kDefaultRules;
  // Flipped so that the rules differ from the defaults; a message carrying the default rules would
  // fail the comparison.
  rules.mustBeat = !rules.mustBeat;
  settings_.setRules(rules);
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    // The store survives open(). Without this, the "Ann Lee" stored by the first case would still
    // be there in the second, which expects nothing stored.
    store_.remove(prefkeys::kDisplayName);
    open(c.language);
    lobby_->editName(c.typed);
    lobby_->openTable();
    connection_->open();
    EXPECT_EQ(connection_->sent, (std::vector<online::ClientMessage>{online::CreateRoom{c.sent, 2, rules}}));
    EXPECT_EQ(store_.getString(prefkeys::kDisplayName), c.stored);
  }
  // Quick match carries the same three values.
  open();
  lobby_->editName("Zed");
  // The player's choice wins over the difficulty setting: the message carries 0, not 2.
  lobby_->chooseStrength(0);
  lobby_->quickMatch();
  connection_->open();
  EXPECT_EQ(connection_->sent, (std::vector<online::ClientMessage>{online::QuickMatch{"Zed", 0, rules}}));
}

TEST_F(LobbyControllerTest, TheStoredNameAndStrengthArriveAfterOpeningAndNeverReplaceTyping) {
  store_.setString(prefkeys::kDisplayName, "  Zoe ");
  store_.setString(prefkeys::kOnlineAiSkill, "3");
  open();
  EXPECT_EQ(lobby_->state().nameField, "Player");
  EXPECT_EQ(lobby_->state().aiSkill, 1);  // the difficulty setting's, normal
  // Runs the reading that the constructor posted. Until then the field shows the default name;
  // afterwards it shows the stored "  Zoe " without its spaces.
  loop_.runPosted();
  EXPECT_EQ(lobby_->state().nameField, "Zoe");
  EXPECT_EQ(lobby_->state().aiSkill, 3);

  open();
  // Typed before the posted reading runs, so the stored "Zoe" must not replace it. The strength
  // was not touched and is still taken from the store.
  lobby_->editName("Al");
  loop_.runPosted();
  EXPECT_EQ(lobby_->state().nameField, "Al");
  EXPECT_EQ(lobby_->state().aiSkill, 3);
}

TEST_F(LobbyControllerTest, OnlyAStoredStrengthFromEasyToMasterIsTaken) {
  // Makes the fallback strength 0, which is what a refused value must leave: 4 and -1 are out of
  // range, while "2x", " 1" and the empty string are not a plain number.
  settings_.setAiDifficulty(AiDifficulty::easy);
  struct Case {
    std::string stored;
    int aiSkill;
  };
  for (const Case& c : std::vector<Case>{{"3", 3}, {"2", 2}, {"0", 0}, {"4", 0}, {"-1", 0}, {"2x", 0}, {"", 0},
                                          {" 1", 0}}) {
    SCOPED_TRACE("stored \"" + c.stored + "\"");
    store_.setString(prefkeys::kOnlineAiSkill, c.stored);
    open();
    loop_.runPosted();
    EXPECT_EQ(lobby_->state().aiSkill, c.aiSkill);
  }
  lobby_->chooseStrength(2);
  // Stored as the plain digit that the next opening accepts.
  EXPECT_EQ(store_.getString(prefkeys::kOnlineAiSkill), "2");
}

TEST_F(LobbyControllerTest, TheRoomShowsItsSeatsAndOnlyTheHostMayDeal) {
  open();
  seatInRoom();
  EXPECT_EQ(lobby_->view(), LobbyView::room);
  EXPECT_EQ(lobby_->state().code, "QX7P2K");
  EXPECT_FALSE(lobby_->state().busy);
  // A row's number is the table seat + 1, so the computer at seat 2 is "Computer 3" here. In a
  // match the number follows the local seat instead, and the same computer becomes "Computer 2"
  // for Bob.
  const std::vector<SeatRow> rows = {
      {1, false, "Ann", false, true}, {2, false, "Bob (you)", true, false}, {3, true, "Computer 3", false, false}};
  EXPECT_EQ(seatRows(lobby_->state(), Language::english), rows);
  EXPECT_EQ(seatRows(lobby_->state(), Language::russian)[2].name, "Компьютер 3");
  connection_->sent.clear();
  // Bob sits at seat 1 and the host is seat 0, so nothing goes out even though the connection is
  // open.
  lobby_->deal();
  EXPECT_TRUE(connection_->sent.empty());

  // Seated as the host: Deal sends "startGame".
  online::RoomState hosting = bobsRoom();
  hosting.hostSeat = 1;
  // A later "roomState" replaces the earlier one, which makes Bob the host without a new command.
  connection_->deliver(hosting);
  lobby_->deal();
  EXPECT_EQ(connection_->sent, std::vector<online::ClientMessage>{online::StartGame{}});
}

TEST_F(LobbyControllerTest, AServerThatCannotBeReachedLeavesTheFormIdleWithItsReason) {
  struct Case {
    OpenFailure failure;
    i18n::Text shownLast;
  };
  for (const Case& c : {Case{OpenFailure::unreachable, i18n::Text::mpErrUnreachable},
                        Case{OpenFailure::certificate, i18n::Text::mpErrCertificate}}) {
    // notes_ belongs to the fixture, so the first case's notes would otherwise count in the
    // second.
    notes_.clear();
    open();
    lobby_->quickMatch();
    connection_->refuse(c.failure);
    EXPECT_EQ(lobby_->view(), LobbyView::form);
    EXPECT_TRUE(connection_->sent.empty());
    // The status handler's note first; the reason replaces it.
    EXPECT_EQ(notes_, (std::vector<std::string>{text(i18n::Text::mpErrDisconnected), text(c.shownLast)}));
  }
}

TEST_F(LobbyControllerTest, AConnectionLostWhileACommandWaitsShowsTheNoteOnlyBeforeATable) {
  open();
  lobby_->openTable();
  connection_->open();
  // The command has been sent but no "roomState" has arrived, so the player is still waiting
  // without a table.
  connection_->setStatus(ConnStatus::disconnected);
  EXPECT_EQ(lobby_->view(), LobbyView::form);
  EXPECT_EQ(notes_, std::vector<std::string>{text(i18n::Text::mpErrDisconnected)});

  // Seated, a drop is the client's to mend: no note, the room stays.
  notes_.clear();
  seatInRoom();
  connection_->setStatus(ConnStatus::reconnecting);
  connection_->setStatus(ConnStatus::disconnected);
  EXPECT_EQ(lobby_->view(), LobbyView::room);
  EXPECT_TRUE(notes_.empty());
}

TEST_F(LobbyControllerTest, TheDealShowsTheTableWithTheSeatNamesAndKeepsTheSavedLocalMatch) {
  // Any text will do; it only has to be unchanged after the online deal.
  store_.setString(prefkeys::kSavedGame, "the saved local match");
  open();
  startMatch();
  ASSERT_EQ(tablesMade_, 1);
  EXPECT_EQ(lobby_->view(), LobbyView::table);
  // Bob is local seat 0; local seat 1 is table seat 2 (the computer), local seat 2 is Ann.
  EXPECT_EQ(table_->setup.names, (SeatNames{"Bob", "Computer 2", "Ann"}));
  EXPECT_EQ(table_->setup.mySeat, 1);
  EXPECT_EQ(table_->setup.rules, kDefaultRules);
  EXPECT_TRUE(matchFlag_);
  EXPECT_EQ(flagNews_, std::vector<bool>{true});
  EXPECT_EQ(store_.getString(prefkeys::kSavedGame), "the saved local match");

  // A repeated deal notice after a rejoin: the same table, which hears every message in order.
  connection_->deliver(online::GameStarted{kDefaultRules, "commitment"});
  const ServerMessage turn = online::EventMessage{online::TurnEvent{2, true}};
  connection_->deliver(turn);
  EXPECT_EQ(tablesMade_, 1);
  // Two deal notices and the turn: the notice that creates the table is also handed to it, so the
  // table sees the match from its first message.
  ASSERT_EQ(table_->messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<online::GameStarted>(table_->messages[0]));
  EXPECT_EQ(table_->messages[2], turn);

  // The table's answers go to the server.
  connection_->sent.clear();
  // `send` is the table's way to the server; the answer must arrive unchanged.
  table_->setup.send(online::PlayAnswer{7, Card{}});
  EXPECT_EQ(connection_->sent, (std::vector<online::ClientMessage>{online::PlayAnswer{7, Card{}}}));
}

TEST_F(LobbyControllerTest, TheSeatTokenMovesThePlayersSeatBeforeTheDeal) {
  open();
  seatInRoom();
  // Overrides the seat 1 that "roomState" gave. With seat 2, local seats 0, 1, 2 are table seats
  // 2, 0, 1, which gives the computer, Ann and Bob in that order.
  connection_->deliver(online::SessionToken{"token", 2});
  connection_->deliver(online::GameStarted{kDefaultRules, "commitment"});
  EXPECT_EQ(table_->setup.mySeat, 2);
  EXPECT_EQ(table_->setup.names, (SeatNames{"Computer 1", "Ann", "Bob"}));
}

TEST_F(LobbyControllerTest, EachServerErrorHasItsReaction) {
  struct Case {
    std::string_view code;
    bool matchShown;
    LobbyView after;
    std::optional<i18n::Text> note;
    bool connectionClosed;
  };
  namespace errors = online::errors;
  // The same code can mean different things: an unknown room is a wrong code while joining, but
  // the end of the game during a match. Where the table is lost the connection closes too; a full
  // room leaves it open for another code, and a refused move changes nothing.
  const std::vector<Case> cases = {
      {errors::kRoomNotFound, false, LobbyView::form, i18n::Text::mpErrRoomNotFound, true},
      {errors::kNotInRoom, false, LobbyView::form, i18n::Text::mpErrRoomNotFound, true},
      {errors::kRoomNotFound, true, LobbyView::form, i18n::Text::mpGameEnded, true},
      {errors::kNotInRoom, true, LobbyView::form, i18n::Text::mpGameEnded, true},
      {errors::kTableStuck, true, LobbyView::form, i18n::Text::mpTableStuck, true},
      {errors::kInvalidToken, true, LobbyView::form, i18n::Text::mpErrRejoin, true},
      {errors::kRoomFull, false, LobbyView::form, i18n::Text::mpErrRoomFull, false},
      {errors::kIllegalMove, true, LobbyView::table, std::nullopt, false},
      {errors::kNotYourTurn, true, LobbyView::table, std::nullopt, false},
      {errors::kBadRequest, false, LobbyView::form, i18n::Text::mpErrGeneric, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.matchShown ? " during a match" : " while joining"));
    std::vector<std::string> logged;
    // The sink writes into `logged`, so it is declared after it and goes first.
    const log::ScopedSink sink([&](log::Level, std::string_view line) { logged.emplace_back(line); });
    notes_.clear();
    open();
    if (c.matchShown) {
      startMatch();
    } else {
      lobby_->editCode("QX7P2K");
      lobby_->join();
      connection_->open();
    }
    // Only a close caused by the error counts, so the number is taken just before the error is
    // delivered.
    const int closesBefore = connection_->closes;
    connection_->deliver(error(c.code));
    EXPECT_EQ(lobby_->view(), c.after);
    EXPECT_FALSE(lobby_->state().busy);
    EXPECT_EQ(notes_, c.note ? std::vector<std::string>{text(*c.note)} : std::vector<std::string>{});
    EXPECT_EQ(connection_->closes > closesBefore, c.connectionClosed);
    if (c.after == LobbyView::form) {
      EXPECT_TRUE(lobby_->state().code.empty());
      EXPECT_FALSE(matchFlag_);
    }
    // Only the code without its own reaction is logged, as its code followed by the server's text;
    // the expected errors leave the log empty.
    const bool generic = c.code == errors::kBadRequest;
    EXPECT_EQ(logged, generic ? std::vector<std::string>{"Multiplayer: bad_request what happened"}
                              : std::vector<std::string>{});
  }
}

TEST_F(LobbyControllerTest, AfterRoomFullThePlayerTriesAnotherCodeOnTheOpenConnection) {
  open();
  lobby_->editCode("FULL01");
  lobby_->join();
  connection_->open();
  connection_->deliver(error(online::errors::kRoomFull));
  lobby_->editCode("free02");
  lobby_->join();
  // The second join connects again even though the connection was never closed, and the fake waits
  // for this before the command can send.
  connection_->open();
  EXPECT_EQ(connection_->connects, 2);
  EXPECT_EQ(connection_->sent.back(), online::ClientMessage(online::JoinRoom{"FREE02", "Player"}));
}

TEST_F(LobbyControllerTest, IllegalMovesChangeNothingAndErrorsAfterTheEndShowNothing) {
  open();
  startMatch();
  const LobbyState before = lobby_->state();
  const int redraws = redraws_;
  connection_->deliver(error(online::errors::kIllegalMove));
  // A refused move must not even ask for a redraw, so the count is compared as well as the state.
  EXPECT_EQ(redraws_, redraws);
  EXPECT_EQ(lobby_->state().seats, before.seats);
  EXPECT_EQ(lobby_->view(), LobbyView::table);

  connection_->deliver(online::EventMessage{online::MatchFinishedEvent{2, {3, 1, 12}}});
  EXPECT_TRUE(lobby_->state().matchFinished);
  // Once the match is over the controller tells the connection to forget the table, exactly once.
  EXPECT_EQ(connection_->forgets, 1);
  // During a match the first two would close the table with a note, and "oops" stands for a code
  // without its own reaction. After the end the table stays on view and no note appears.
  for (std::string_view code : {online::errors::kRoomNotFound, online::errors::kTableStuck, std::string_view("oops")}) {
    connection_->deliver(error(code));
  }
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(lobby_->view(), LobbyView::table);
}

TEST_F(LobbyControllerTest, EitherEndOfMatchActionClosesTheScreenAndLeavesTheTable) {
  open();
  startMatch();
  connection_->deliver(online::EventMessage{online::MatchFinishedEvent{2, {3, 1, 12}}});
  connection_->sent.clear();
  // closeScreen only counts in this fixture, so the leaving checked below is done by the
  // controller itself and not by a screen being destroyed.
  table_->setup.leave();
  EXPECT_EQ(screenCloses_, 1);
  // Recorded only because "leaveRoom" goes out before the connection is closed; the idle status on
  // the next line shows that the close followed.
  EXPECT_EQ(connection_->sent, std::vector<online::ClientMessage>{online::LeaveRoom{}});
  EXPECT_EQ(connection_->status(), ConnStatus::idle);
  EXPECT_FALSE(connection_->listening());
  EXPECT_FALSE(matchFlag_);
  EXPECT_EQ(flagNews_, (std::vector<bool>{true, false}));
  // The page going afterwards closes nothing twice.
  lobby_.reset();
  EXPECT_EQ(flagNews_.size(), 2u);
}

TEST_F(LobbyControllerTest, BackClosesTheFormLeavesTheRoomAndOpensTheMenuOverTheTable) {
  open();
  // In the form, going back only asks the screen to close. The controller stays open, which is why
  // the same one can be seated below.
  lobby_->back();
  EXPECT_EQ(screenCloses_, 1);

  seatInRoom();
  connection_->sent.clear();
  lobby_->back();
  EXPECT_EQ(connection_->sent, std::vector<online::ClientMessage>{online::LeaveRoom{}});
  EXPECT_EQ(lobby_->view(), LobbyView::form);
  EXPECT_EQ(screenCloses_, 1);

  // After leaving the room the player can open another table on the same controller.
  startMatch();
  lobby_->back();
  EXPECT_EQ(table_->menus, 1);
  EXPECT_EQ(lobby_->view(), LobbyView::table);
}

TEST_F(LobbyControllerTest, ClosingTheScreenLeavesTheTableOnlyWhenSeated) {
  for (const bool seated : {false, true}) {
    SCOPED_TRACE(seated ? "seated" : "not seated");
    open();
    if (seated) seatInRoom();
    // close() does not dispose of the connection; it lives until the controller goes, so it can
    // still be read and made to deliver.
    FakeConnection& connection = *connection_;
    connection.sent.clear();
    lobby_->close();
    EXPECT_EQ(connection.sent.size(), seated ? 1u : 0u);
    EXPECT_EQ(connection.status(), ConnStatus::idle);
    // Nothing is heard any more.
    const int redraws = redraws_;
    connection.deliver(bobsRoom());
    EXPECT_EQ(redraws_, redraws);
  }
}

TEST_F(LobbyControllerTest, ACommandCancelledOrOutlivedSendsNothingWhenItsAttemptEnds) {
  open();
  lobby_->openTable();
  // Only the second attempt is pending in the fake after the next command; the first one waits on
  // the loop to report its end.
  lobby_->cancel();
  EXPECT_EQ(lobby_->view(), LobbyView::form);
  // Another command connects at once; the cancelled attempt reports its end only after that
  // connection is open, and must not send its "createRoom" on it.
  lobby_->quickMatch();
  connection_->open();
  // Ends the cancelled attempt while the status is connected. A stale "createRoom" would be
  // recorded now, so the single message shows that the controller held it back.
  loop_.runPosted();
  ASSERT_EQ(connection_->sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<online::QuickMatch>(connection_->sent[0]));

  // The screen closes while connecting; the attempt ends later and nothing is touched.
  open();
  lobby_->openTable();
  FakeConnection& connection = *connection_;
  lobby_->close();
  // close() has already moved the attempt to the loop, so this only turns the status to connected.
  // The attempt ends in runPosted(), where a send would be recorded if the controller did not
  // check that it is closed.
  connection.open();
  loop_.runPosted();
  EXPECT_TRUE(connection.sent.empty());
}

TEST_F(LobbyControllerTest, CopyingTheCodePutsItOnTheClipboard) {
  open();
  // Without a room there is no code, so neither the clipboard nor the "copied" note is touched.
  lobby_->copyCode();
  EXPECT_TRUE(clipboard_.empty());
  EXPECT_TRUE(notes_.empty());
  seatInRoom();
  lobby_->copyCode();
  EXPECT_EQ(clipboard_, "QX7P2K");
  EXPECT_EQ(notes_, std::vector<std::string>{text(i18n::Text::mpCodeCopied)});
}

TEST_F(LobbyControllerTest, TheTableFollowsTheConnectionAndTheLanguage) {
  open();
  startMatch();
  connection_->setStatus(ConnStatus::reconnecting);
  connection_->setStatus(ConnStatus::connected);
  // The first entry comes from the table's creation: the connection was open before the table
  // existed, so the controller has to hand over the current status.
  EXPECT_EQ(table_->statuses, (std::vector<ConnStatus>{ConnStatus::connected, ConnStatus::reconnecting,
                                                       ConnStatus::connected}));
  lobby_->setLanguage(Language::russian);
  EXPECT_EQ(table_->language, Language::russian);
  ASSERT_EQ(table_->renames.size(), 1u);
  EXPECT_EQ(table_->renames[0], (SeatNames{"Bob", "Компьютер 2", "Ann"}));
  // The notes follow as well.
  connection_->deliver(error(online::errors::kTableStuck));
  EXPECT_EQ(notes_, std::vector<std::string>{text(i18n::Text::mpTableStuck, Language::russian)});
}


TEST_F(LobbyControllerTest, ARevealedSeedThatDoesNotDealWhatThePlayerSawIsToldOnceOnTheTable) {
  constexpr std::int64_t kSeed = 1624223010142;
  const online::SaltBytes salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Repeats the first deal from the seed, which gives the hands the player should have seen in
  // round 0, indexed by table seat.
  DealRng rng(kSeed);
  const Deal first = deal(shuffle(rng));
  struct Case {
    const char* what;
    CardList shown;  // Bob's hand (table seat 1) in round 0
    std::int64_t revealedSeed;
    bool told;
  };
  // The second case fails on the cards: the hand is seat 0's while Bob sits at seat 1. The third
  // shows the right hand but reveals kSeed + 1, which is not the seed committed to at the deal.
  const Case cases[] = {
      {"the seed deals what was shown", first.hands[1], kSeed, false},
      {"another seat's hand was shown", first.hands[0], kSeed, true},
      {"another seed is revealed", first.hands[1], kSeed + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> logged;
    const log::ScopedSink sink([&](log::Level, std::string_view line) { logged.emplace_back(line); });
    open();
    seatInRoom();
    // Commits to kSeed in all three cases, with the same salt that the reveal carries, so only the
    // hand or the revealed seed can cause a mismatch.
    connection_->deliver(online::GameStarted{kDefaultRules, online::seedCommitment(salt, kSeed)});
    connection_->deliver(online::EventMessage{online::DealEvent{c.shown, 0}});
    connection_->deliver(online::EventMessage{online::MatchFinishedEvent{2, {3, 1, 12}}});
    const online::SeedReveal reveal{c.revealedSeed, online::saltToHex(salt)};
    connection_->deliver(reveal);
    // Delivered twice to check that a mismatch is told and logged only once.
    connection_->deliver(reveal);
    EXPECT_EQ(table_->notes, c.told ? std::vector<std::string>{text(i18n::Text::mpSeedMismatch)}
                                    : std::vector<std::string>{});
    EXPECT_EQ(logged.size(), c.told ? 1u : 0u);
    if (c.told) {
      // rfind() with position 0 looks only at the start of the line, so this checks the prefix and
      // leaves the rest of the wording open.
      EXPECT_EQ(logged[0].rfind("seed check: ", 0), 0u) << logged[0];
    }
    // The mismatch belongs on the table; the screen's own transient notes stay empty.
    EXPECT_TRUE(notes_.empty());
  }
}

}  // namespace
}  // namespace tamrik::ui
