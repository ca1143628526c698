#include "tools/cli/oracle_seat.h"

#include <gtest/gtest.h>

#include <sstream>

#include "players/master_positions.h"
#include "players/neural_test_support.h"
#include "players/nn/random_net.h"
#include "tools/cli/cli_testing.h"
#include "tools/cli/commands.h"
#include "tools/cli/master_seats.h"
#include "tools/cli/tournament.h"

namespace tamrik::cli {
namespace {

namespace testing = players::testing;

struct OracleTest : ::testing::Test {
  const players::ModelFiles files = testing::randomModelFiles();
  players::ModelSet models{files.play, files.world, files.hand};
  players::MasterSearch search{models};
};

TEST_F(OracleTest, PlaysALegalCardOfRealPositions) {
  for (std::int64_t seed = 1; seed <= 6; ++seed) {
    for (int tricks = 0; tricks < 7; ++tricks) {
      const PlayRequest request = players::positionAfter(seed, tricks, static_cast<int>(seed % 3));
      EXPECT_TRUE(request.legal.contains(oracleCard(search, request))) << seed << ' ' << tricks;
    }
  }
}

// The last two tricks, seat 0 playing alone with 50 points and leading from the six of clubs (the
// strongest trump) and the ace of hearts. Whether the ace can wait depends on the hidden cards alone.
TEST_F(OracleTest, PicksTheCardThatWinsOnTheTrueHands) {
  struct Case {
    const char* name;
    CardList seat1;
    CardList seat2;
    Card expected;
  };
  const Case cases[] = {
      // Seat 1 holds the queen of clubs and no heart: it would trump the ace, so the six of clubs must
      // draw the queen first (78 points against 54).
      {"a trump out", {kQueenOfClubs, kSixOfSpades}, {kTenOfHearts, kKingOfSpades}, kSixOfClubs},
      // No trump out: both leads take every card, and the first legal card is played.
      {"no trump out", {kTenOfHearts, kSixOfSpades}, {kKingOfSpades, kKingOfHearts}, kAceOfHearts},
  };
  for (const Case& c : cases) {
    PlayRequest request;
    request.seat = 0;
    request.hand = {kAceOfHearts, kSixOfClubs};
    request.legal = request.hand;
    request.trick = Trick{0, {}};
    request.soloist = 0;
    const int left = points(request.hand) + points(c.seat1) + points(c.seat2);
    request.points = {50, 120 - 50 - left, 0};
    request.rules = kDefaultRules;
    request.hands = std::array<CardList, 3>{request.hand, c.seat1, c.seat2};
    EXPECT_EQ(oracleCard(search, request), c.expected) << c.name;
  }
}

TEST_F(OracleTest, AForcedCardIsPlayedAtOnceAndAPlayWithoutHandsIsRefused) {
  PlayRequest request = players::positionAfter(3, 2, 1);
  ASSERT_GT(request.legal.size(), 1u);
  request.hands.reset();
  EXPECT_THROW(oracleCard(search, request), StateError);
  request.legal = {request.legal[1]};
  EXPECT_EQ(oracleCard(search, request), request.legal[0]);
}

// Two folders of different nets at one table: each seat plays on its own folder's nets, and the
// tournament sums each folder's seats apart.
TEST(SeatsOfTwoFolders, PlayOnTheirOwnNetsAndAreSummedApart) {
  const testing::ModelFolder first;
  testing::ModelFolder second;
  second.write("world.bin", players::serializeNet(players::randomNet({197, 16, 3}, 91, true)));
  second.write("hand.bin", players::serializeNet(players::randomNet({120, 16, 7}, 92, true)));
  std::ostringstream err;
  const SeatMaker seats = masterSeatMaker(first.path(), err);
  const auto log = [&](const std::string& list) {
    std::ostringstream out;
    EXPECT_EQ(runMatch({"--seed", "12", "--seats", list, "--json"}, out, seats), 0);
    return out.str();
  };
  const std::string a = "master:" + first.path();
  const std::string b = "master:" + second.path();
  const std::string mixed = log(a + "," + b + ",hard");
  EXPECT_EQ(log("master," + b + ",hard"), mixed);  // the default folder is the first
  EXPECT_NE(log(a + "," + a + ",hard"), mixed);

  TournamentPlan plan;
  plan.seats = parseSeats(a + ",oracle:" + second.path() + "," + b);
  plan.rotate = true;
  plan.threads = 2;
  const std::vector<PlayerStats> stats = playTournament(plan, seats);
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0].player.text(), std::min(a, b));
  EXPECT_EQ(stats[1].player.text(), std::max(a, b));
  EXPECT_EQ(stats[2].player.text(), "oracle:" + second.path());
  int goats = 0;
  for (const PlayerStats& player : stats) {
    EXPECT_EQ(player.matches, 6);  // one seed in six seatings
    EXPECT_GE(player.times.count(), player.matches * 7);  // at least the seven cards of a round
    goats += player.goats;
  }
  EXPECT_LE(goats, 6);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tamrik::cli
