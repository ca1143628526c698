/*
 * Checks the seat texts accepted by --seats, the exact messages for refused ones, and the seatings
 * a tournament builds from a seat list. The cases run on plain values and play no match. Seats are
 * mostly compared through text(), which shows kind and folder together, so the seating tests also
 * rely on parsing and printing being inverse.
 */
#include "tools/cli/seat_kind.h"

#include <gtest/gtest.h>

#include "tools/cli/cli_args.h"
#include "tools/cli/tournament.h"

namespace tamrik::cli {
namespace {

TEST(SeatKindTest, ParsesEveryKindWithAFolderOnlyForTheNeuralOnes) {
  struct Case {
    std::string text;
    AiDifficulty difficulty;
    bool oracle;
    std::string models;
  };
  // The oracle rows expect the difficulty master together with the oracle flag; the flag alone
  // tells them from the master rows.
  const std::vector<Case> good{
      {"easy", AiDifficulty::easy, false, ""},
      {"normal", AiDifficulty::normal, false, ""},
      {"hard", AiDifficulty::hard, false, ""},
      {"master", AiDifficulty::master, false, ""},
      {"oracle", AiDifficulty::master, true, ""},
      {"master:/tmp/gen2", AiDifficulty::master, false, "/tmp/gen2"},
      {"oracle:models", AiDifficulty::master, true, "models"},
      {"master:a:b", AiDifficulty::master, false, "a:b"},  // the first ':' ends the kind
  };
  for (const Case& c : good) {
    const SeatKind kind = parseSeatKind(c.text);
    EXPECT_EQ(kind.difficulty, c.difficulty) << c.text;
    EXPECT_EQ(kind.oracle, c.oracle) << c.text;
    EXPECT_EQ(kind.models, c.models) << c.text;
    // The round trip: printing the parsed seat must give the input again, folder included.
    EXPECT_EQ(kind.text(), c.text);
  }

  // Names are matched exactly, so a capital letter or a trailing space makes an unknown seat.
  // ":/tmp" has an empty name and fails on that before its folder is looked at.
  const std::vector<std::pair<std::string, std::string>> bad{
      {"", "--seats: unknown seat '' (easy, normal, hard, master or oracle)"},
      {"Master", "--seats: unknown seat 'Master' (easy, normal, hard, master or oracle)"},
      {"master ", "--seats: unknown seat 'master ' (easy, normal, hard, master or oracle)"},
      {":/tmp", "--seats: unknown seat '' (easy, normal, hard, master or oracle)"},
      {"hard:/tmp", "--seats: only master and oracle take a models folder, not 'hard:/tmp'"},
      {"easy:", "--seats: only master and oracle take a models folder, not 'easy:'"},
      {"master:", "--seats: no models folder after 'master:'"},
      {"oracle:", "--seats: no models folder after 'oracle:'"},
  };
  for (const auto& [text, message] : bad) {
    try {
      parseSeatKind(text);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the loop go
      // on to the remaining texts.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(SeatKindTest, ASeatListIsExactlyThreeSeats) {
  const SeatKinds seats = parseSeats("master:/m,oracle,hard");
  EXPECT_EQ(seats[0].text(), "master:/m");
  EXPECT_EQ(seats[1].text(), "oracle");
  EXPECT_EQ(seats[2].text(), "hard");
  // Too few and too many seats, then lists with the right number of commas but an empty seat at
  // one end, then no text at all.
  for (const std::string text : {"hard,hard", "hard,hard,hard,hard", "hard,hard,", ",hard,hard", ""}) {
    EXPECT_THROW(parseSeats(text), UsageError) << text;
  }
}

// Each seed is played once in every distinct seating of the rotations of the seat list and of its
// mirror.
TEST(SeatingsTest, EveryDistinctRotationOfTheListAndItsMirror) {
  // Writes each seating as one line in the form --seats takes, so a mismatch prints readable seat
  // lists.
  const auto texts = [](const std::vector<SeatKinds>& seatings) {
    std::vector<std::string> lines;
    for (const SeatKinds& s : seatings) lines.push_back(s[0].text() + "," + s[1].text() + "," + s[2].text());
    return lines;
  };
  using Lines = std::vector<std::string>;
  // All six turns are equal here, so a single seating is left.
  EXPECT_EQ(texts(seatingsOf(parseSeats("hard,hard,hard"), true)), (Lines{"hard,hard,hard"}));
  EXPECT_EQ(texts(seatingsOf(parseSeats("master,hard,hard"), true)),
            (Lines{"master,hard,hard", "hard,hard,master", "hard,master,hard"}));
  EXPECT_EQ(texts(seatingsOf(parseSeats("hard,master,hard"), true)),
            (Lines{"hard,master,hard", "master,hard,hard", "hard,hard,master"}));
  // The two masters differ in their folder and count as different players, which makes all six
  // seatings distinct.
  EXPECT_EQ(texts(seatingsOf(parseSeats("master:/a,master,oracle"), true)),
            (Lines{"master:/a,master,oracle", "master,oracle,master:/a", "oracle,master:/a,master",
                   "oracle,master,master:/a", "master,master:/a,oracle", "master:/a,oracle,master"}));
  // Three distinct players but no rotation: the list is used just as given.
  EXPECT_EQ(texts(seatingsOf(parseSeats("easy,normal,hard"), false)), (Lines{"easy,normal,hard"}));
}

}  // namespace
}  // namespace tamrik::cli
