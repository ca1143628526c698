/*
 * Drives the deal, match and tournament commands in-process, with argument lists in and a string
 * stream out, next to direct tests of the argument parsers. Because a seed fixes the cards,
 * expected results can be worked out a second time from DealRng, shuffle, deal and
 * playComputerMatch and compared with what the commands give. Small helpers expect exit status 0
 * and return the text; refused input is given to the commands directly and must end in a
 * UsageError. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "base/json.h"
#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/cli_testing.h"
#include "tools/cli/commands.h"
#include "tools/cli/computer_match.h"
#include "tools/cli/tournament.h"

namespace tamrik::cli {
namespace {

TEST(DealCommandTest, PrintsTheRoundsHandsAndWidowInDealtOrder) {
  std::ostringstream out;
  // 4294967301 is 2^32 + 5: the whole seed must be printed, although the cards are those of seed
  // 5.
  ASSERT_EQ(runDeal({"--seed", "4294967301", "--round", "2"}, out), 0);
  const Json line = Json::parse(out.str());
  EXPECT_EQ(line["seed"], 4294967301LL);
  EXPECT_EQ(line["round"], 2);
  DealRng rng(5);  // the same low 32 bits
  // Each shuffle moves the generator on, so the two results thrown away are rounds 0 and 1 and the
  // third is round 2.
  shuffle(rng);
  shuffle(rng);
  const Deal expected = deal(shuffle(rng));
  for (int seat = 0; seat < 3; ++seat) EXPECT_EQ(line["hands"][seat], cardsToJson(expected.hands[seat]));
  EXPECT_EQ(line["widow"], cardsToJson(expected.widow));
  EXPECT_EQ(std::string(line.dump()).find("\"seed\""), 1u);  // keys in the documented order
}

TEST(DealCommandTest, BadArgumentsAreUsageErrors) {
  // Between them the rows lack an option, repeat one, use an unknown one or give text that is no
  // number in range; the twenty-digit seed is beyond 64 bits.
  const std::vector<std::vector<std::string>> bad{
      {"--seed", "12"},
      {"--seed", "x", "--round", "0"},
      {"--seed", "1", "--round", "-1"},
      {"--seed", "1", "--round", "500"},
      {"--seed", "99999999999999999999", "--round", "0"},
      {"--seed", " 1", "--round", "0"},
      {"--seed", "+1", "--round", "0"},
      {"--seed", "1", "--round", "\t1"},
      {"--seed", "1", "--round", "+1"},
      {"--seed", "1", "--round", "0", "--round", "1"},
      {"--seed", "1", "--round", "0", "--colour", "red"},
      {"--seed"},
      {"seed", "1"},
  };
  for (const auto& args : bad) {
    std::ostringstream out;
    EXPECT_THROW(runDeal(args, out), UsageError) << args.size();
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(CliArgsTest, AnIntegerIsAnOptionalMinusAndDigitsAndNothingElse) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The last two rows are the ends of the 64-bit range, so the full width is read without
  // overflow.
  const std::vector<std::pair<std::string, std::int64_t>> accepted{
      {"0", 0}, {"-0", 0}, {"42", 42}, {"-5", -5}, {"007", 7},
      {"9223372036854775807", kMax}, {"-9223372036854775808", kMin}};
  for (const auto& [text, number] : accepted) EXPECT_EQ(parseInteger("n", text, kMin, kMax), number) << text;

  // The last two texts are one past either end of the 64-bit range; the others have a character,
  // or a lack of digits, that a looser reader might let through.
  for (const std::string text : {"", " 1", "\t1", "\n1", "+1", "1 ", "1\n", "-", "+", "- 1", "--1", "0x10",
                                 "1e3", "1.0", "9223372036854775808", "-9223372036854775809"}) {
    EXPECT_THROW(parseInteger("n", text, kMin, kMax), UsageError) << '\'' << text << '\'';
  }
  // EXPECT_THROW would not show the message, so the exception is caught by hand and a call that
  // returns is reported as a failure.
  try {
    parseInteger("round", "+1", 0, 499);
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "--round takes an integer from 0 to 499, not '+1'");
  }
}

TEST(CliArgsTest, AnIntegerListIsIntegersBetweenCommas) {
  EXPECT_EQ(parseIntegerList("world", "64,32", 1, 4096), (std::vector<std::int64_t>{64, 32}));
  EXPECT_EQ(parseIntegerList("hand", "7", 1, 4096), (std::vector<std::int64_t>{7}));
  // 0 and 4097 miss the range by one. An empty part, as in "64,", fails like empty text, and the
  // space in "64, 32" belongs to the second part, where no white space is allowed.
  for (const std::string text : {"", ",", "64,", ",64", "64,,32", "64, 32", "0", "4097", "64;32"}) {
    EXPECT_THROW(parseIntegerList("world", text, 1, 4096), UsageError) << '\'' << text << '\'';
  }
}

TEST(CliArgsTest, AnExcerptIsOneShortLine) {
  const std::string forty(40, 'x');
  std::string tenStrayBytes;
  // Every stray byte shows as four characters, so ten of the hundred fill the 40 exactly and the
  // rest becomes "...".
  for (int i = 0; i < 10; ++i) tenStrayBytes += "\\x80";
  // Some literals are written in two pieces because a hex escape takes every hex digit that
  // follows: "\x01e" would be one escape, not a byte and the letter e.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"{\"drawBand\":60}", "{\"drawBand\":60}"},
      {"a\nb\r\nc\td\x01" "e\x7f", "a\\nb\\r\\nc\\td\\x01e\\x7f"},
      {forty, forty},
      {forty + "y", forty + "..."},
      {std::string(39, 'x') + "\n", std::string(39, 'x') + "..."},  // an escape is never cut in half
      {std::string(38, 'x') + "\n", std::string(38, 'x') + "\\n"},
      {std::string(39, 'x') + "\u0436\u0436", std::string(39, 'x') + "\u0436..."},  // two-byte letters count once
      {"\xff\xfe" "abc\xe2\x82", "\\xff\\xfeabc\\xe2\\x82"},  // bytes of no whole character
      {std::string(100, '\x80'), tenStrayBytes + "..."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(excerpt(text), expected) << text.size();
}

}  // namespace
}  // namespace tamrik::cli

namespace tamrik::cli {
namespace {

// The check is an EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failure the text is still returned.
std::string matchOutput(std::vector<std::string> args) {
  std::ostringstream out;
  EXPECT_EQ(runMatch(args, out), 0);
  return out.str();
}

TEST(MatchCommandTest, JsonLinesFollowTheMatchAndRepeatForASeed) {
  const std::string text = matchOutput({"--seed", "77", "--seats", "easy,normal,hard", "--json"});
  EXPECT_EQ(matchOutput({"--json", "--seats", "easy,normal,hard", "--seed", "77"}), text);
  EXPECT_NE(matchOutput({"--seed", "78", "--seats", "easy,normal,hard", "--json"}), text);

  const std::vector<Json> lines = jsonLines(text);
  ASSERT_GE(lines.size(), 2u);
  // One generator runs beside the match and shuffles once for each deal line, so a missing or
  // extra deal would put the later comparisons out of step.
  DealRng rng(77);
  int round = -1;
  int plays = 0;
  SeatMarks marks{};
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const Json& line = lines[i];
    const std::string type = line.at("type");
    if (type == "deal") {
      // Three seats play seven cards each, 21 plays a round, so the running count is 0, 21, 42 and
      // so on at each deal.
      EXPECT_EQ(plays % 21, 0) << "a round of seven tricks ended before line " << i;
      ++round;
      const Deal expected = deal(shuffle(rng));
      Json hands = Json::array();
      for (const CardList& hand : expected.hands) hands.push_back(cardsToJson(hand));
      EXPECT_EQ(line, (Json{{"type", "deal"}, {"round", round}, {"hands", hands},
                            {"widow", cardsToJson(expected.widow)}}));
    } else if (type == "decision") {
      EXPECT_EQ(line.at("round"), round);
      const Json& decision = line.at("decision");
      // The kind decides what else is there: p carries a card number, w a true or false, d three
      // cards. A size of 2 is the kind and that one value.
      const std::string kind = decision.at("t");
      if (kind == "p") {
        ++plays;
        EXPECT_EQ(decision.size(), 2u);
        EXPECT_TRUE(decision.at("card").is_number_integer());
      } else if (kind == "w") {
        EXPECT_EQ(decision.size(), 2u);
        EXPECT_TRUE(decision.at("take").is_boolean());
      } else {
        EXPECT_EQ(kind, "d");
        EXPECT_EQ(decision.at("cards").size(), 3u);
      }
      EXPECT_EQ(line.size(), 4u);
    } else {
      ASSERT_EQ(type, "roundScored") << i;
      EXPECT_EQ(line.at("round"), round);
      const Json& record = line.at("record");
      EXPECT_EQ(record.size(), 6u);
      // The records must join up: each starts from the marks the one before ended with, and the
      // first from zero.
      EXPECT_EQ(record.at("marksBefore"), marks);
      marks = record.at("marksAfter").get<SeatMarks>();
      EXPECT_EQ(record.at("soloistPoints").get<int>() + record.at("pairPoints").get<int>(), 120);
    }
  }
  const Json& finished = lines.back();
  EXPECT_EQ(finished.at("type"), "matchFinished");
  // round counts from 0, so the number of rounds is one more than its last value.
  EXPECT_EQ(finished.at("rounds"), round + 1);
  EXPECT_EQ(finished.at("marks"), marks);
  ASSERT_TRUE(finished.at("goat").is_number_integer());
  EXPECT_GE(marks[finished.at("goat").get<int>()], kDefaultRules.goatMarks);
}

TEST(MatchCommandTest, TheSummaryTellsEachRoundAndTheGoat) {
  // The same match is run twice; its JSON supplies the round count and the goat that the plain
  // text has to tell.
  const std::vector<Json> lines = jsonLines(matchOutput({"--seed", "5", "--seats", "hard,hard,normal", "--json"}));
  const Json& finished = lines.back();
  const std::string summary = matchOutput({"--seed", "5", "--seats", "hard,hard,normal"});
  const int rounds = finished.at("rounds");
  const int goat = finished.at("goat");
  EXPECT_EQ(summary.rfind("match 5: seat 0 (hard), seat 1 (hard), seat 2 (normal)\n", 0), 0u) << summary;
  // Rounds are numbered from 0: after 12 rounds the text has "round 11: " but no "round 12: ". The
  // colon keeps round 1 from matching round 12.
  EXPECT_NE(summary.find("round " + std::to_string(rounds - 1) + ": seat "), std::string::npos);
  EXPECT_EQ(summary.find("round " + std::to_string(rounds) + ": "), std::string::npos);
  const std::string end = "seat " + std::to_string(goat) + " (" + (goat == 2 ? "normal" : "hard") +
                          ") is the goat after " + std::to_string(rounds) + " rounds\n";
  EXPECT_EQ(summary.substr(summary.size() - end.size()), end);
}

TEST(MatchCommandTest, PlaysUnderTheGivenRules) {
  // A table where one penalty makes the goat ends after the first round that gives marks.
  const std::vector<Json> lines =
      jsonLines(matchOutput({"--seed", "3", "--seats", "easy,easy,easy", "--json", "--rules", R"({"goatMarks":1})"}));
  const Json& finished = lines.back();
  // The line before the last is the final round's record; marks of zero before it show that the
  // match did not go on after the first penalty.
  const Json& lastRecord = lines[lines.size() - 2].at("record");
  EXPECT_EQ(lastRecord.at("marksBefore"), (SeatMarks{0, 0, 0}));
  EXPECT_EQ(finished.at("marks"), lastRecord.at("marksAfter"));
}

TEST(MatchCommandTest, AMatchWithoutAGoatEndsAtTheRoundLimit) {
  // Rounds that give no marks never make a goat.
  const std::vector<Json> lines = jsonLines(matchOutput({"--seed", "8", "--seats", "hard,normal,easy", "--json",
                                                         "--rules", R"({"lowPenaltyMarks":0,"midPenaltyMarks":0})"}));
  const Json& finished = lines.back();
  // Without a goat the key is still there and holds null.
  EXPECT_TRUE(finished.at("goat").is_null());
  EXPECT_EQ(finished.at("rounds"), kRoundLimit);
  EXPECT_EQ(lines[lines.size() - 2].at("round"), kRoundLimit - 1);
}

// Rules at the edges of their ranges play every round to the limit with marks that stay far inside
// int; rules beyond them, which would overflow the marks within two rounds, are refused.
TEST(MatchCommandTest, RulesAtTheEdgesOfTheirRangesPlayWithoutOverflowAndBeyondThemAreRefused) {
  struct Case {
    std::string rules;
    std::string refusal;  // empty when the match is played
    int lowestFinalMarks = 0;  // some seat ends the match at or below this
  };
  // A seat loses at most 1000 marks a round, so the -400000 of the first row takes at least 400
  // losing rounds. The refused rows leave that figure unused.
  const std::vector<Case> cases{
      // Every side with 1 to 120 points loses 1000 marks a round and nobody ever sweeps.
      {R"({"drawBand":-1000,"lowPenaltyMax":1000,"midPenaltyMax":-1000,"sweepPoints":1000,)"
       R"("lowPenaltyMarks":-1000,"midPenaltyMarks":1000,"goatMarks":1000})", "", -400000},
      {R"({"lowPenaltyMarks":-1000,"midPenaltyMarks":-1000,"goatMarks":1000,"mustBeat":true})", "", -1000},
      {R"({"lowPenaltyMarks":-2147483648,"midPenaltyMarks":-2147483648})",
       "--rules: lowPenaltyMarks is not an integer from -1000 to 1000"},
      {R"({"midPenaltyMarks":2147483647,"goatMarks":2147483647})",
       "--rules: midPenaltyMarks is not an integer from -1000 to 1000"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> args{"--seed", "21", "--seats", "easy,normal,hard", "--json", "--rules", c.rules};
    // A row with a refusal must throw with exactly that text and is done; the rest of the loop is
    // for rules that play.
    if (!c.refusal.empty()) {
      std::ostringstream out;
      try {
        runMatch(args, out);
        ADD_FAILURE() << "accepted: " << c.rules;
      } catch (const UsageError& error) {
        EXPECT_EQ(error.what(), c.refusal);
      }
      continue;
    }
    const std::vector<Json> lines = jsonLines(matchOutput(args));
    EXPECT_TRUE(lines.back().at("goat").is_null()) << c.rules;
    EXPECT_EQ(lines.back().at("rounds"), kRoundLimit) << c.rules;
    int rounds = 0;
    for (const Json& line : lines) {
      if (line.at("type") != "roundScored") continue;
      ++rounds;
      const Json& record = line.at("record");
      EXPECT_EQ(record.at("soloistPoints").get<int>() + record.at("pairPoints").get<int>(), 120);
      for (const int mark : record.at("marksAfter").get<SeatMarks>()) {
        // The bounds grow with the count: after 3 rounds no mark may be below -3000, and none is
        // ever above zero, hence no goat at 1000.
        EXPECT_GE(mark, -1000 * rounds);
        EXPECT_LE(mark, 0);
      }
    }
    EXPECT_EQ(rounds, kRoundLimit);
    const SeatMarks final = lines.back().at("marks").get<SeatMarks>();
    // Marks stuck at zero would pass the bounds above, so the lowest seat must also have fallen
    // far enough.
    EXPECT_LE(*std::min_element(final.begin(), final.end()), c.lowestFinalMarks) << c.rules;
  }
}

// A --rules text that is not JSON or not an object is quoted as one short line, however long it is.
TEST(MatchCommandTest, ABadRulesTextIsQuotedAsAShortExcerpt) {
  // The start {"drawBand": is 12 characters and the escaped line break 2 more, which leaves 40 -
  // 14 = 26 sevens of the million.
  const std::string huge = "{\"drawBand\":\n" + std::string(1 << 20, '7') + "\n";
  const std::vector<std::pair<std::string, std::string>> cases{
      {huge, "--rules is not JSON: {\"drawBand\":\\n" + std::string(26, '7') + "..."},
      {"[1,\n2]", "--rules takes a JSON object: [1,\\n2]"},
      {"{", "--rules is not JSON: {"},
  };
  for (const auto& [text, message] : cases) {
    std::ostringstream out;
    try {
      runMatch({"--seed", "1", "--seats", "easy,easy,easy", "--rules", text}, out);
      ADD_FAILURE() << "accepted: " << text.size();
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(MatchCommandTest, BadArgumentsAndRulesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of the message
  };
  // The seats "easy,,hard" split into three parts, one empty, so they pass the count and fail as
  // an unknown name. A widow of 4 makes 3 * 7 + 4 = 25 cards; 3 * 6 + 6 is 24, but that split is
  // refused too.
  const std::vector<Case> cases{
      {{"--seats", "easy,normal,hard"}, "--seed is required"},
      {{"--seed", "1"}, "--seats is required"},
      {{"--seed", "1", "--seats", "easy,normal"}, "three seats"},
      {{"--seed", "1", "--seats", "easy,normal,hard,master"}, "three seats"},
      {{"--seed", "1", "--seats", "easy,,hard"}, "unknown seat ''"},
      {{"--seed", "1", "--seats", "Easy,normal,hard"}, "unknown seat 'Easy'"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--rules", R"({"drawBand":"60"})"},
       "drawBand is not an integer"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--rules", R"({"mustBeat":1})"}, "mustBeat is not a bool"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--rules", R"({"widowSize":4})"},
       "hands and widow do not add up to 24 cards"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--rules", R"({"cardsPerHand":6,"widowSize":6})"},
       "7 cards to each hand and 3 to the widow"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--rules", "{"}, "--rules is not JSON"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--rules", "[]"}, "--rules takes a JSON object"},
      {{"--seed", "1", "--seats", "easy,normal,hard", "--matches", "3"}, "unknown option: --matches"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    try {
      runMatch(c.args, out);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_TRUE(out.str().empty()) << c.message;
  }
}

}  // namespace
}  // namespace tamrik::cli

namespace tamrik::cli {
namespace {

std::string tournamentOutput(std::vector<std::string> args) {
  std::ostringstream out;
  EXPECT_EQ(runTournament(args, out, nullptr), 0);
  return out.str();
}

TEST(TournamentTest, SumsEachPlayersMatchesOnTheSameCardsInEverySeating) {
  TournamentPlan plan;
  plan.seats = parseSeats("easy,normal,hard");
  plan.matches = 2;
  plan.firstSeed = 40;
  // Two seeds in six seat orders make 12 matches, shared between two threads; the loop below plays
  // them one after another.
  plan.rotate = true;
  plan.threads = 2;
  const std::vector<PlayerStats> stats = playTournament(plan, {});
  ASSERT_EQ(stats.size(), 3u);

  // The same matches one by one: seeds 40 and 41, each in all six orders of the three players.
  std::array<PlayerStats, 3> expected{};
  for (std::int64_t seed = 40; seed < 42; ++seed) {
    // The order has to start sorted: next_permutation goes up through the orders and returns false
    // after the last, so a later start would skip some.
    std::array<int, 3> order{0, 1, 2};
    do {
      const SeatKinds seats{plan.seats[order[0]], plan.seats[order[1]], plan.seats[order[2]]};
      QuietObserver observer;
      const MatchResult result = playComputerMatch(seats, seed, kDefaultRules, observer, {});
      for (int seat = 0; seat < 3; ++seat) {
        // Results come by seat but are summed by player: with the order 2, 0, 1 the marks of seat
        // 0 go to player 2.
        PlayerStats& sums = expected[order[seat]];
        ++sums.matches;
        sums.goats += result.goat == seat;
        sums.finalMarks += result.marks[seat];
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stats[i].player, plan.seats[i]);
    EXPECT_EQ(stats[i].matches, 12);
    EXPECT_EQ(stats[i].goats, expected[i].goats) << i;
    EXPECT_EQ(stats[i].finalMarks, expected[i].finalMarks) << i;
    EXPECT_LE(stats[i].widowsTaken, stats[i].widowDecisions);
    EXPECT_LE(stats[i].soloRoundsWon, stats[i].soloRounds);
    EXPECT_EQ(stats[i].widowDecisions, stats[i].soloRounds);  // one widow question per round alone
  }
  // Every match played by all three has the same rounds.
  EXPECT_EQ(stats[0].rounds, stats[1].rounds);
  EXPECT_EQ(stats[1].rounds, stats[2].rounds);
}

// The figures of a tournament's JSON but the times, which vary from run to run.
Json withoutTimes(Json figures) {
  // figures is a copy, so the caller's value keeps its times. They are checked to be above zero
  // before they go, since the comparisons that follow no longer see them.
  for (Json& row : figures.at("difficulties")) {
    EXPECT_GT(row.at("meanDecisionMs").get<double>(), 0);
    EXPECT_GT(row.at("p99DecisionMs").get<double>(), 0);
    row.erase("meanDecisionMs");
    row.erase("p99DecisionMs");
  }
  return figures;
}

TEST(TournamentTest, ResultsDoNotDependOnTheThreads) {
  // One thread and three must give equal figures, so the sums may not depend on which match ends
  // first.
  const Json figures = withoutTimes(Json::parse(tournamentOutput(
      {"--seats", "hard,normal,hard", "--matches", "8", "--seed", "9", "--threads", "1", "--json"})));
  EXPECT_EQ(withoutTimes(Json::parse(tournamentOutput(
                {"--seats", "hard,normal,hard", "--matches", "8", "--seed", "9", "--threads", "3", "--json"}))),
            figures);
  EXPECT_EQ(figures.at("matches"), 8);
  EXPECT_EQ(figures.at("firstSeed"), 9);
  EXPECT_EQ(figures.at("rotate"), false);
  // Equal seats are merged: three seats give two rows, and hard, sitting twice in each of 8
  // matches, counts 16.
  ASSERT_EQ(figures.at("difficulties").size(), 2u);
  const Json& normal = figures.at("difficulties")[0];
  const Json& hard = figures.at("difficulties")[1];
  EXPECT_EQ(normal.at("player"), "normal");
  EXPECT_EQ(normal.at("difficulty"), "normal");
  EXPECT_EQ(hard.at("player"), "hard");
  EXPECT_EQ(hard.at("difficulty"), "hard");
  EXPECT_EQ(normal.at("matches"), 8);
  EXPECT_EQ(hard.at("matches"), 16);
  for (const Json& row : figures.at("difficulties")) {
    EXPECT_LE(row.at("goatRateLow").get<double>(), row.at("goatRate").get<double>());
    EXPECT_GE(row.at("goatRateHigh").get<double>(), row.at("goatRate").get<double>());
    for (const char* key : {"meanMarks", "meanRounds", "widowTakeRate", "soloWinRate"}) {
      EXPECT_TRUE(row.at(key).is_number()) << key;
    }
  }
  // The table carries the same rows.
  const std::string table = tournamentOutput({"--seats", "hard,normal,hard", "--matches", "8", "--seed", "9"});
  EXPECT_NE(table.find("\nnormal "), std::string::npos) << table;
  EXPECT_NE(table.find("\nhard "), std::string::npos) << table;
}

TEST(TournamentTest, WilsonIntervalOfKnownCounts) {
  struct Case {
    int hits;
    int trials;
    double low;
    double high;
  };
  // At 95% (1.96 standard deviations) 5 of 10 gives 0.5 plus or minus 0.2634. For 0 of 10 the
  // upper end is 0.384 / 1.384 = 0.2775, and 10 of 10 is its mirror image, 1 - 0.2775.
  for (const Case& c : std::vector<Case>{{5, 10, 0.2366, 0.7634}, {0, 10, 0.0, 0.2775}, {10, 10, 0.7225, 1.0},
                                         {300, 1000, 0.2724, 0.3291}}) {
    const Interval interval = wilsonInterval(c.hits, c.trials);
    EXPECT_NEAR(interval.low, c.low, 5e-5) << c.hits << "/" << c.trials;
    EXPECT_NEAR(interval.high, c.high, 5e-5) << c.hits << "/" << c.trials;
  }
}

TEST(TournamentTest, BadArgumentsAreUsageErrors) {
  // Three matches use three seeds in a row, so a first seed of 9223372036854775806 would need one
  // past the 64-bit range. --rotate is a flag, which leaves yes as a stray word.
  const std::vector<std::vector<std::string>> bad{
      {"--matches", "3"},
      {"--seats", "easy,normal,hard"},
      {"--seats", "easy,normal,hard", "--matches", "0"},
      {"--seats", "easy,normal,hard", "--matches", "x"},
      {"--seats", "easy,normal", "--matches", "3"},
      {"--seats", "easy,normal,hard", "--matches", "3", "--threads", "0"},
      {"--seats", "easy,normal,hard", "--matches", "3", "--seed", "9223372036854775806"},
      {"--seats", "easy,normal,hard", "--matches", "3", "--rotate", "yes"},
      {"--seats", "easy,normal,hard", "--matches", "3", "--rules", "{}"},
  };
  for (const auto& args : bad) {
    std::ostringstream out;
    EXPECT_THROW(runTournament(args, out, nullptr), UsageError) << args.back();
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace tamrik::cli
