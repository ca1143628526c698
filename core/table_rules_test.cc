/*
 * Checks the strict and lenient readers of TableRules, its JSON form and the replacing of
 * agreements. The strict cases pass JSON text through strictFailure, which turns the outcome into
 * a string, so one table of inputs and messages also fixes the order of the checks: an input that
 * breaks two of them must report the earlier one. The lenient cases compare the result with
 * kDefaultRules and collect log lines in a sink local to the test, since a fallback to the default
 * looks the same whatever its cause and only the log tells corruption from absence.
 */
#include "core/table_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"

namespace tamrik {
namespace {

// Turns the outcome of a strict read into a string that a table can compare: the error's message,
// or "accepted" when nothing is thrown. Only FormatError is caught, so an exception of another
// type escapes and fails the test that called this.
std::string strictFailure(const std::string& text) {
  try {
    TableRules::fromJson(Json::parse(text));
  } catch (const FormatError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(TableRulesTest, EmptyObjectAndNullsReadAsTheDefault) {
  EXPECT_EQ(TableRules::fromJson(Json::object()), kDefaultRules);
  // The two agreements have opposite defaults, so a null read simply as false would pass for
  // mustBeat but fail for mustTrumpWhenVoid.
  const TableRules nulls = TableRules::fromJson(Json::parse(R"({"mustBeat":null,"mustTrumpWhenVoid":null,"goatMarks":null})"));
  EXPECT_FALSE(nulls.mustBeat);
  EXPECT_TRUE(nulls.mustTrumpWhenVoid);
  EXPECT_EQ(nulls.goatMarks, 12);
}

TEST(TableRulesTest, StrictReaderReportsTheFirstFailingCheck) {
  // The first two rows still add up to 24, as 3 * 6 + 6 and 3 * 8 + 0, so they get past the sum
  // check and reach the one for the fixed deal; widowSize 4 gives 3 * 7 + 4 = 25 and stops at the
  // sum. 4294967296 is 2^32, which cut to 32 bits would become an acceptable 0. The last row's 3 *
  // 2147483647 does not fit an int, so the sum needs a wider type.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"cardsPerHand":6,"widowSize":6})", "this game deals 7 cards to each hand and 3 to the widow"},
      {R"({"cardsPerHand":8,"widowSize":0})", "this game deals 7 cards to each hand and 3 to the widow"},
      {R"({"widowSize":4})", "hands and widow do not add up to 24 cards"},
      {R"({"goatMarks":0})", "a match nobody can lose is not a match"},
      {R"({"goatMarks":1})", "accepted"},
      {R"({"drawBand":"60"})", "drawBand is not an integer"},
      {R"({"drawBand":60.0})", "drawBand is not an integer"},
      {R"({"mustBeat":1})", "mustBeat is not a bool"},
      {R"({"mustTrumpWhenVoid":"yes"})", "mustTrumpWhenVoid is not a bool"},
      {R"({"goatMarks":"x","cardsPerHand":"y"})", "cardsPerHand is not an integer"},
      {R"({"sweepPoints":true,"mustBeat":3})", "sweepPoints is not an integer"},
      {R"({"midPenaltyMax":4294967296})", "midPenaltyMax is not an integer"},
      {R"({"lowPenaltyMax":-5,"midPenaltyMax":-9,"extra":[1]})", "accepted"},
      {R"({"cardsPerHand":2147483647,"widowSize":3})", "hands and widow do not add up to 24 cards"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(strictFailure(text), expected) << text;
}

// Every threshold and mark count is held to a range where the game means something and no mark count
// can overflow; a value at an edge of int would otherwise overflow the marks within a few rounds.
TEST(TableRulesTest, RuleValuesOutsideTheirRangeAreRefused) {
  struct Range {
    const char* key;
    long long low;
    long long high;
  };
  const std::vector<Range> ranges{{"drawBand", -1000, 1000},        {"lowPenaltyMax", -1000, 1000},
                                  {"midPenaltyMax", -1000, 1000},   {"lowPenaltyMarks", -1000, 1000},
                                  {"midPenaltyMarks", -1000, 1000}, {"sweepPoints", -1000, 1000},
                                  {"goatMarks", 1, 1000}};
  // The limits are held as long long so that they share one type with the range edges in the list
  // below, and so that range.low - 1 and range.high + 1 are computed without narrowing.
  constexpr long long kIntMin = std::numeric_limits<int>::min();
  constexpr long long kIntMax = std::numeric_limits<int>::max();
  for (const Range& range : ranges) {
    const std::string outside = std::string(range.key) + " is not an integer from " + std::to_string(range.low) +
                                " to " + std::to_string(range.high);
    // Both sides of each edge are tried, plus the extremes of int. Those extremes still fit an
    // int, so they pass the integer check and must be stopped by a later one.
    for (const long long value : {kIntMin, range.low - 1, range.low, 0LL, range.high, range.high + 1, kIntMax}) {
      const std::string text = "{\"" + std::string(range.key) + "\":" + std::to_string(value) + "}";
      std::string expected = value < range.low || value > range.high ? outside : "accepted";
      // The goatMarks check for a match nobody can lose runs before the ranges, so 0 and the
      // lowest int give its message instead of the range message. Making one side a std::string
      // compares the characters; two const char pointers would compare addresses.
      if (range.key == std::string("goatMarks") && value <= 0) expected = "a match nobody can lose is not a match";
      EXPECT_EQ(strictFailure(text), expected) << text;
    }
  }
}

// The checks that came first still come first; the ranges are checked last, in field order.
TEST(TableRulesTest, RangeChecksComeAfterTheOthersInFieldOrder) {
  // Most rows break two checks at once and expect the earlier one, whatever the order of the keys
  // in the text: goatMarks is written first in two rows, yet drawBand or midPenaltyMarks is
  // reported. The last value is one above the highest int, so it fails as a non-integer before its
  // range is looked at.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"drawBand":5000,"mustBeat":1})", "mustBeat is not a bool"},
      {R"({"drawBand":5000,"widowSize":4})", "hands and widow do not add up to 24 cards"},
      {R"({"cardsPerHand":6,"widowSize":6,"goatMarks":0})", "a match nobody can lose is not a match"},
      {R"({"drawBand":5000,"cardsPerHand":6,"widowSize":6})",
       "this game deals 7 cards to each hand and 3 to the widow"},
      {R"({"goatMarks":5000,"sweepPoints":-5000,"drawBand":5000})", "drawBand is not an integer from -1000 to 1000"},
      {R"({"goatMarks":5000,"midPenaltyMarks":5000})", "midPenaltyMarks is not an integer from -1000 to 1000"},
      {R"({"drawBand":2147483648})", "drawBand is not an integer"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(strictFailure(text), expected) << text;
}

TEST(TableRulesTest, FormatErrorCarriesTheOffendingValue) {
  // The source is the JSON text of the value that failed, so a string keeps its quotes. In the
  // second row drawBand is valid and the source must be 1001, not 60.
  for (const auto& [text, source] : std::vector<std::pair<std::string, std::string>>{
           {R"({"drawBand":"sixty"})", "\"sixty\""}, {R"({"drawBand":60,"goatMarks":1001})", "1001"}}) {
    try {
      TableRules::fromJson(Json::parse(text));
      // Records the failure without leaving the test, so the remaining row still runs.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.source(), source);
    }
  }
}

// A hand-edited settings text may nest a value arbitrarily deep; neither reading nor reporting it may
// recurse once per level.
TEST(TableRulesTest, ADeeplyNestedValueIsRefusedWithoutExhaustingTheStack) {
  constexpr int kDepth = 200000;
  Json deep = Json::array();
  // Wraps the value from the inside out, one array per pass, so building it needs no recursion;
  // with the array made above, that gives kDepth levels. Moving instead of copying keeps each pass
  // from duplicating everything nested so far.
  for (int level = 1; level < kDepth; ++level) {
    Json outer = Json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  Json object = Json::object();
  object["drawBand"] = std::move(deep);
  try {
    TableRules::fromJson(object);
    FAIL();
  } catch (const FormatError& error) {
    EXPECT_STREQ(error.what(), "drawBand is not an integer");
    // The error may carry only a short excerpt: the whole value written out would take at least
    // 400000 brackets.
    EXPECT_LT(error.source().size(), 100u);
  }

  std::vector<std::string> lines;
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
  const std::string brackets = std::string(kDepth, '[') + std::string(kDepth, ']');
  // The first text nests the value under a key the reader checks, the second under an unknown key.
  // Unknown keys are accepted, so the second also needs widowSize 4 to be refused.
  for (const std::string& text : {R"({"drawBand":)" + brackets + "}", R"({"x":)" + brackets + R"(,"widowSize":4})"}) {
    EXPECT_EQ(TableRules::fromStoredText(text), kDefaultRules);
  }
  // An ASSERT, because the next line indexes the vector and must not run if a line is missing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("Discarding corrupted rules: ", 0), 0u) << lines[1];
}

TEST(TableRulesTest, JsonFormHasTheElevenKeysInOrderAndRoundTrips) {
  // One agreement is changed from its default so that the dump below shows the object's own value
  // being written.
  const TableRules rules = kDefaultRules.withAgreements(true, std::nullopt);
  const Json json = rules.toJson();
  EXPECT_EQ(json.dump(),
            R"({"cardsPerHand":7,"widowSize":3,"drawBand":60,"lowPenaltyMax":30,"midPenaltyMax":59,)"
            R"("lowPenaltyMarks":4,"midPenaltyMarks":2,"sweepPoints":120,"goatMarks":12,"mustBeat":true,)"
            R"("mustTrumpWhenVoid":true})");
  EXPECT_EQ(TableRules::fromJson(json), rules);
  // This round trip goes through text as well, with a negative threshold and both changed and
  // default fields, so a field that was dropped or swapped with another would show up as a
  // difference.
  TableRules odd = kDefaultRules;
  odd.drawBand = -3;
  odd.goatMarks = 99;
  odd.mustTrumpWhenVoid = false;
  EXPECT_EQ(TableRules::fromJson(Json::parse(odd.toJson().dump())), odd);
}

TEST(TableRulesTest, WithAgreementsReplacesOnlyWhatIsGiven) {
  const TableRules both = kDefaultRules.withAgreements(true, false);
  EXPECT_TRUE(both.mustBeat);
  EXPECT_FALSE(both.mustTrumpWhenVoid);
  // Starts from a copy whose mustBeat is already true, so an absent agreement has to keep the
  // current value; falling back to the default would give false.
  const TableRules one = both.withAgreements(std::nullopt, true);
  EXPECT_TRUE(one.mustBeat);
  EXPECT_TRUE(one.mustTrumpWhenVoid);
  EXPECT_EQ(one.goatMarks, kDefaultRules.goatMarks);
}

TEST(TableRulesTest, LenientReaderFallsBackAndLogsOnlyCorruption) {
  std::vector<std::string> lines;
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });

  EXPECT_EQ(TableRules::fromStoredText(std::nullopt), kDefaultRules);
  // Text that parses but is not an object gives the default silently, just as absent text does.
  EXPECT_EQ(TableRules::fromStoredText("[1,2]"), kDefaultRules);
  EXPECT_TRUE(lines.empty());

  EXPECT_EQ(TableRules::fromStoredText("{not json"), kDefaultRules);
  // The sink is never cleared, so the counts run on through the test and each refused text must
  // add exactly one line. For parse failures only the prefix is compared, while failures of the
  // strict reader are compared in full.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Discarding corrupted rules: ", 0), 0u) << lines[0];

  EXPECT_EQ(TableRules::fromStoredText(R"({"goatMarks":0})"), kDefaultRules);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Discarding corrupted rules: a match nobody can lose is not a match");

  // A number beyond the range of a double is a parse failure like any other.
  EXPECT_EQ(TableRules::fromStoredText(R"({"drawBand":1e400})"), kDefaultRules);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("Discarding corrupted rules: ", 0), 0u) << lines[2];

  // Stored rules outside the ranges are corrupted rules like any other.
  EXPECT_EQ(TableRules::fromStoredText(R"({"lowPenaltyMarks":2147483647})"), kDefaultRules);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "Discarding corrupted rules: lowPenaltyMarks is not an integer from -1000 to 1000");

  // A valid text must come back as read: the default has mustBeat false, so a reader that always
  // fell back would fail here.
  EXPECT_TRUE(TableRules::fromStoredText(R"({"mustBeat":true})").mustBeat);
}

}  // namespace
}  // namespace tamrik
