/*
 * Exercises Table through its public methods alone, with no loop, network or store. Most tests
 * start from tableOf, which seats up to three players with known tokens, then apply leaves, drops,
 * joins or the deal and compare the whole room state or the answer of checkToken. The last test
 * takes a table through stored and fromStored and asks the same token questions of the rebuilt
 * one.
 */
#include "server/lobby/table.h"

#include <gtest/gtest.h>

#include "server/lobby/secrets.h"

namespace tamrik::server {
namespace {

constexpr std::string_view kTokenA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr std::string_view kTokenB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr std::string_view kTokenC = "cccccccccccccccccccccccccccccccc";

// A table with Ann (connection 1), Bob (2) and, when asked, Cy (3).
Table tableOf(int players) {
  // join picks the lowest free seat, so on a new table player i lands on seat i; the tests rely on
  // that when they name seats by number. Connections are i + 1, so a seat number mistaken for a
  // connection id shows up.
  Table table("K7M2QX", {});
  const std::string_view tokens[] = {kTokenA, kTokenB, kTokenC};
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int i = 0; i < players; ++i) {
    EXPECT_EQ(table.join(names[i], std::string(tokens[i]), static_cast<ConnectionId>(i + 1)), i);
  }
  return table;
}

TEST(Table, SeatsThreePlayersInOrderAndRefusesAFourth) {
  Table table = tableOf(3);
  EXPECT_FALSE(table.hasFreeSeat());
  EXPECT_EQ(table.join("Dee", "dddddddddddddddddddddddddddddddd", 4), std::nullopt);
  EXPECT_EQ(table.hostSeat(), 0);
  const online::RoomState room = table.roomState(1);
  // After the seats come the host 0, the viewer's own seat 1 from roomState(1), and false because
  // nothing has been dealt. The refused fourth player left no trace.
  EXPECT_EQ(room,
            (online::RoomState{"K7M2QX",
                               {{0, "Ann", false, true}, {1, "Bob", false, true}, {2, "Cy", false, true}},
                               0,
                               1,
                               false}));
}

TEST(Table, HostPassesToTheNextSeatedPlayerWhenTheHostLeavesBeforeTheDeal) {
  struct Case {
    const char* what;
    int players;
    std::vector<int> leaving;
    int host;
  };
  // The leaves run in the order given. For {1, 0}, seat 1 is freed while the host stays at 0; then
  // 0 leaves, finds 1 free and passes the host to 2. For {0, 1}, the host moves to 1 and from
  // there to 2.
  const Case cases[] = {
      {"host leaves, seat 1 next", 3, {0}, 1},
      {"seat 1 gone, then the host: seat 2", 3, {1, 0}, 2},
      {"a guest leaves: host stays", 3, {2}, 0},
      {"host passes on and wraps around", 3, {0, 1}, 2},
  };
  for (const Case& c : cases) {
    Table table = tableOf(c.players);
    for (int seat : c.leaving) table.leave(seat);
    EXPECT_EQ(table.hostSeat(), c.host) << c.what;
  }
  // A seat freed before the deal goes to the next player to join, who is not the host.
  Table table = tableOf(3);
  table.leave(0);
  EXPECT_EQ(table.join("Dee", "dddddddddddddddddddddddddddddddd", 4), 0);
  // Ann's old seat 0 does not bring the host back with it: Bob and Cy were still seated when Dee
  // joined, so join left hostSeat_ alone.
  EXPECT_EQ(table.hostSeat(), 1);
  // The host wraps past the last seat: the host at 2 leaves with seat 0 still seated.
  Table wrap = tableOf(3);
  wrap.leave(0);  // host 1
  wrap.leave(1);  // host 2
  EXPECT_EQ(wrap.join("Dee", "dddddddddddddddddddddddddddddddd", 4), 0);
  // The search begins at (2 + 1) % 3 = 0, where Dee now sits, so it stops before reaching the free
  // seat 1.
  wrap.leave(2);
  EXPECT_EQ(wrap.hostSeat(), 0);
}

TEST(Table, TheDealFillsFreeSeatsWithComputersAndSeatsNobodyAfterwards) {
  Table table = tableOf(1);
  // Seat 0 is taken, so the first name goes to seat 1 and the second to seat 2. Computer seats
  // have no connection and are listed as not connected.
  table.start({"Sherlock Holmes", "Doctor Watson"});
  EXPECT_EQ(table.state(), TableState::playing);
  EXPECT_EQ(table.join("Bob", std::string(kTokenB), 2), std::nullopt);
  EXPECT_EQ(
      table.roomState(0),
      (online::RoomState{
          "K7M2QX",
          {{0, "Ann", false, true}, {1, "Sherlock Holmes", true, false}, {2, "Doctor Watson", true, false}},
          0,
          0,
          true}));
}

TEST(Table, APlayerWhoLeavesTheMatchIsPlayedByTheComputerAndCannotRejoin) {
  Table table = tableOf(2);
  table.start({"Sherlock Holmes"});
  table.leave(1);
  EXPECT_TRUE(table.seat(1).computer);
  EXPECT_EQ(table.seat(1).connection, std::nullopt);
  // Bob's grant is still in the list but no longer current, hence notInRoom and not invalidToken,
  // although the seat's own hash was cleared.
  EXPECT_EQ(table.checkToken(kTokenB), (std::variant<int, RejoinRefusal>(RejoinRefusal::notInRoom)));
}

TEST(Table, RejoinChecksTheTokenAndWhetherItsSeatIsStillHeld) {
  using Result = std::variant<int, RejoinRefusal>;
  struct Case {
    const char* what;
    std::string token;
    Result result;
  };
  const Case cases[] = {
      {"own token, seat kept", std::string(kTokenB), Result(1)},
      {"a token of no seat", std::string(32, 'e'), Result(RejoinRefusal::invalidToken)},
      {"a token one character off", std::string(31, 'b') + "c", Result(RejoinRefusal::invalidToken)},
      {"empty", "", Result(RejoinRefusal::invalidToken)},
      {"the token of a player who left", std::string(kTokenC), Result(RejoinRefusal::notInRoom)},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh table in the same position: seat 1 held without a client, seat 2
    // given up. Seats 0 and 1 are both taken, so position 1 in the room's list is seat 1.
    Table table = tableOf(3);
    table.drop(1);
    table.leave(2);
    EXPECT_FALSE(table.roomState(0).seats[1].connected) << c.what;
    EXPECT_EQ(table.checkToken(c.token), c.result) << c.what;
  }
  Table table = tableOf(3);
  table.drop(1);
  ASSERT_EQ(table.checkToken(kTokenB), Result(1));
  // Connection 7 differs from Bob's first one, 2, so seatOf finds him only if reconnect stored the
  // new id.
  table.reconnect(1, 7);
  EXPECT_EQ(table.seatOf(7), 1);
  EXPECT_TRUE(table.roomState(1).seats[1].connected);
}

TEST(Table, AFreedSeatGivesItsOldTokenNothing) {
  // Bob leaves before the deal and Dee takes his seat: Bob's token must not reach Dee's seat.
  Table table = tableOf(2);
  table.leave(1);
  // Two grants now name seat 1: Bob's, not current, and Dee's, current. A check that looked only
  // at whether the seat is taken would let Bob's token in.
  ASSERT_EQ(table.join("Dee", std::string(32, 'd'), 4), 1);
  table.drop(1);
  EXPECT_EQ(table.checkToken(kTokenB), (std::variant<int, RejoinRefusal>(RejoinRefusal::notInRoom)));
  EXPECT_EQ(table.checkToken(std::string(32, 'd')), (std::variant<int, RejoinRefusal>(1)));
}

TEST(Table, IsStoredWithoutItsTokensAndRebuiltFromTheStoreWithoutItsClients) {
  Table table = tableOf(3);
  table.leave(0);  // the host passes to Bob and Ann's token is no longer current
  ASSERT_EQ(table.join("Dee", std::string(32, 'd'), 4), 0);
  // All three seats are taken, so an empty list of names is enough and start does not throw.
  table.start({});
  table.leave(2);  // Cy's seat goes to the computer
  const StoredTable stored = table.stored();

  // There are four grants for three seats, because Dee's join added one and Ann's stayed. Joining
  // every text field lets one search per token cover them all.
  const std::string text = stored.code + stored.seats[0].name + stored.seats[0].tokenHash +
                           stored.seats[1].tokenHash + stored.seats[2].tokenHash + stored.grants[0].tokenHash +
                           stored.grants[1].tokenHash + stored.grants[2].tokenHash + stored.grants[3].tokenHash;
  const std::string tokens[] = {std::string(kTokenA), std::string(kTokenB), std::string(kTokenC), std::string(32, 'd')};
  for (const std::string& token : tokens) {
    EXPECT_EQ(text.find(token), std::string::npos) << "a token is stored as it is: " << token;
  }
  EXPECT_EQ(stored.seats[1], (StoredSeat{true, false, "Bob", tokenHash(kTokenB)}));
  // The computer plays on under Cy's name; only the token hash is cleared.
  EXPECT_EQ(stored.seats[2], (StoredSeat{true, true, "Cy", ""}));
  EXPECT_EQ(stored.hostSeat, 1);
  EXPECT_EQ(stored.state, TableState::playing);
  EXPECT_EQ(stored.match, std::nullopt);

  const Table rebuilt = Table::fromStored(stored);
  // Connections are not part of StoredTable, so the round trip compares equal even though the
  // rebuilt table has no clients.
  EXPECT_EQ(rebuilt.stored(), stored);
  EXPECT_FALSE(rebuilt.anyoneConnected());
  using Result = std::variant<int, RejoinRefusal>;
  EXPECT_EQ(rebuilt.checkToken(kTokenB), Result(1));
  EXPECT_EQ(rebuilt.checkToken(std::string(32, 'd')), Result(0));
  EXPECT_EQ(rebuilt.checkToken(kTokenA), Result(RejoinRefusal::notInRoom));
  EXPECT_EQ(rebuilt.checkToken(kTokenC), Result(RejoinRefusal::notInRoom));
}

}  // namespace
}  // namespace tamrik::server
