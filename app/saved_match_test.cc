/*
 * Checks the stored text of a saved match from both sides: the exact text the encoder writes, and
 * what the strict and the lenient reader make of good and damaged input. Most cases take the inner
 * match object out of one encoded sample, alter it and wrap it again, so that only the alteration
 * separates the input from a text known to be accepted. The refusal tables run both readers on the
 * same text, one for the absent result and one for the reason. The last tests go through
 * preference stores, on disk and in memory.
 */
#include "app/saved_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/preferences_testing.h"
#include "base/errors.h"

namespace tamrik {
namespace {

// The tests below depend on these values. There are four decisions, so an appended one is reported
// as decision 5, and the widow answer, discard and first play sit at indexes 0, 1 and 2. The mark
// of 10 fits under the goatMarks of 12 but not under a limit lowered to 10. The seed needs more
// than 32 bits, so narrowing it would break the round trip.
SavedMatch sampleMatch() {
  SavedMatch saved;
  saved.difficulty = AiDifficulty::hard;
  saved.state = MatchState{1700000000123, 3, {4, 0, 10}, kDefaultRules.withAgreements(true, false)};
  saved.decisions = {WidowDecision{true}, DiscardDecision{CardList{cardOf(1), cardOf(5), cardOf(9)}},
                     PlayDecision{cardOf(24)}, PlayDecision{cardOf(2)}};
  return saved;
}

// The stored text of an outer object around `match` (a match object, encoded as text here).
std::string storedText(const Json& match, std::optional<Json> difficulty = Json("hard")) {
  Json outer = Json::object();
  if (difficulty) outer["difficulty"] = *difficulty;
  outer["match"] = match.dump();
  return outer.dump();
}

// Parses twice because the match is stored as text inside the outer object: the first parse yields
// that string, the second the object it spells. Each call builds a new object, which a test may
// alter freely.
Json sampleMatchObject() {
  return Json::parse(Json::parse(encodeSavedMatch(sampleMatch()))["match"].get<std::string>());
}

TEST(SavedMatchTest, TheRecordIsAnObjectWhoseMatchIsEncodedTwice) {
  const Json outer = Json::parse(encodeSavedMatch(sampleMatch()));
  ASSERT_TRUE(outer.is_object());
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer.begin().key(), "difficulty");
  EXPECT_EQ(outer["difficulty"], "hard");
  ASSERT_TRUE(outer["match"].is_string());
  // Compared as text and not as parsed JSON, so a change in key order or in the spelling of a
  // number fails as well. The adjacent raw literals join into one string without line breaks.
  const std::string expected =
      R"({"v":1,"seed":1700000000123,"round":3,"marks":[4,0,10],)"
      R"("rules":{"cardsPerHand":7,"widowSize":3,"drawBand":60,"lowPenaltyMax":30,"midPenaltyMax":59,)"
      R"("lowPenaltyMarks":4,"midPenaltyMarks":2,"sweepPoints":120,"goatMarks":12,"mustBeat":true,)"
      R"("mustTrumpWhenVoid":false},)"
      R"("decisions":[{"t":"w","take":true},{"t":"d","cards":[1,5,9]},{"t":"p","card":24},{"t":"p","card":2}]})";
  EXPECT_EQ(outer["match"].get<std::string>(), expected);
}

TEST(SavedMatchTest, EveryDifficultyAndDecisionKindSurvivesARoundTrip) {
  for (AiDifficulty difficulty :
       {AiDifficulty::easy, AiDifficulty::normal, AiDifficulty::hard, AiDifficulty::master}) {
    SavedMatch saved = sampleMatch();
    saved.difficulty = difficulty;
    EXPECT_EQ(decodeSavedMatch(encodeSavedMatch(saved)), saved) << difficultyName(difficulty);
  }
  SavedMatch empty;
  // A mark must be below goatMarks, so 1 is the lowest limit under which marks of 0 can be read
  // back. The decision list stays empty here, which the reader has to accept.
  empty.state.rules.goatMarks = 1;
  EXPECT_EQ(decodeSavedMatch(encodeSavedMatch(empty)), empty);
}

// The reason the strict reader gives for `text`, or "accepted".
std::string refusalOf(const std::string& text) {
  // Only FormatError is turned into a reason; any other exception leaves the function and fails
  // the calling test, so the strict reader is also held to its error type.
  try {
    parseSavedMatch(text);
    return "accepted";
  } catch (const FormatError& error) {
    return error.what();
  }
}

TEST(SavedMatchTest, AMatchObjectFailingAnyCheckReadsAsAbsentWithTheReasonOfTheFirstCheckFailed) {
  struct Case {
    const char* what;
    const char* reason;
    std::function<void(Json&)> damage;
  };
  // Several values would pass if a check were loose. Version 1.0 equals 1 but is a float, so the
  // JSON type counts. The seed 18446744073709551615 is 2^64 - 1 and would wrap to -1, a valid
  // seed; the round 4294967296 is 2^32 and would become 0 in 32 bits. Widow size 4 gives 3 * 7 + 4
  // = 25 cards instead of 24. The 25 discarded cards are all card 1, each in range, so only their
  // count can be refused.
  const Case cases[] = {
      {"version 2", "the format version is not 1", [](Json& m) { m["v"] = 2; }},
      {"no version", "the format version is not 1", [](Json& m) { m.erase("v"); }},
      {"version as text", "the format version is not 1", [](Json& m) { m["v"] = "1"; }},
      {"version as float", "the format version is not 1", [](Json& m) { m["v"] = 1.0; }},
      {"no seed", "the seed is not a 64-bit integer", [](Json& m) { m.erase("seed"); }},
      {"seed as text", "the seed is not a 64-bit integer", [](Json& m) { m["seed"] = "17"; }},
      {"seed as float", "the seed is not a 64-bit integer", [](Json& m) { m["seed"] = 1.5e12; }},
      {"seed beyond 64 bits", "the seed is not a 64-bit integer", [](Json& m) { m["seed"] = 18446744073709551615u; }},
      {"round -1", "the round is not an integer from 0 to 499", [](Json& m) { m["round"] = -1; }},
      {"round as float", "the round is not an integer from 0 to 499", [](Json& m) { m["round"] = 3.5; }},
      {"round at the round limit", "the round is not an integer from 0 to 499", [](Json& m) { m["round"] = 500; }},
      {"round beyond int", "the round is not an integer from 0 to 499", [](Json& m) { m["round"] = 4294967296; }},
      {"two marks", "there are not three marks", [](Json& m) { m["marks"] = {4, 0}; }},
      {"four marks", "there are not three marks", [](Json& m) { m["marks"] = {4, 0, 0, 0}; }},
      {"a negative mark", "a mark is not an integer from 0 to below goatMarks",
       [](Json& m) { m["marks"] = {4, -2, 0}; }},
      {"a mark as text", "a mark is not an integer from 0 to below goatMarks",
       [](Json& m) { m["marks"] = {4, "0", 0}; }},
      {"marks as object", "there are not three marks", [](Json& m) { m["marks"] = Json::object(); }},
      {"a mark at goatMarks", "a mark is not an integer from 0 to below goatMarks",
       [](Json& m) { m["marks"] = {4, 12, 0}; }},
      {"a mark above a lowered goatMarks", "a mark is not an integer from 0 to below goatMarks",
       [](Json& m) { m["rules"]["goatMarks"] = 10; }},
      {"no rules", "the rules are not a JSON object", [](Json& m) { m.erase("rules"); }},
      {"rules as text", "the rules are not a JSON object", [](Json& m) { m["rules"] = m["rules"].dump(); }},
      {"rules the strict reader refuses", "the rules are refused: hands and widow do not add up to 24 cards",
       [](Json& m) { m["rules"]["widowSize"] = 4; }},
      {"rules with a text number", "the rules are refused: drawBand is not an integer",
       [](Json& m) { m["rules"]["drawBand"] = "60"; }},
      {"no decisions", "the decisions are not a JSON array", [](Json& m) { m.erase("decisions"); }},
      {"decisions as object", "the decisions are not a JSON array", [](Json& m) { m["decisions"] = Json::object(); }},
      {"a decision of kind x", "decision 5 is unreadable", [](Json& m) { m["decisions"].push_back({{"t", "x"}}); }},
      {"a decision without kind", "decision 5 is unreadable", [](Json& m) { m["decisions"].push_back({{"card", 3}}); }},
      {"a decision that is a number", "decision 5 is unreadable", [](Json& m) { m["decisions"].push_back(7); }},
      {"a widow answer as number", "decision 1 is unreadable", [](Json& m) { m["decisions"][0]["take"] = 1; }},
      {"a widow answer missing", "decision 1 is unreadable", [](Json& m) { m["decisions"][0].erase("take"); }},
      {"a discarded card 0", "decision 2 is unreadable", [](Json& m) { m["decisions"][1]["cards"][0] = 0; }},
      {"a discarded card 25", "decision 2 is unreadable", [](Json& m) { m["decisions"][1]["cards"][0] = 25; }},
      {"a discarded card as float", "decision 2 is unreadable", [](Json& m) { m["decisions"][1]["cards"][0] = 1.0; }},
      {"discarded cards as number", "decision 2 is unreadable", [](Json& m) { m["decisions"][1]["cards"] = 3; }},
      {"more discarded cards than a deck", "decision 2 is unreadable",
       [](Json& m) { m["decisions"][1]["cards"] = std::vector<int>(25, 1); }},
      {"a played card as text", "decision 3 is unreadable", [](Json& m) { m["decisions"][2]["card"] = "24"; }},
      {"a played card 25", "decision 3 is unreadable", [](Json& m) { m["decisions"][2]["card"] = 25; }},
      {"a played card missing", "decision 3 is unreadable", [](Json& m) { m["decisions"][2].erase("card"); }},
  };
  // The undamaged sample has to pass first, or the cases below could be refused for something
  // other than their own damage.
  ASSERT_TRUE(decodeSavedMatch(storedText(sampleMatchObject())).has_value());
  for (const Case& c : cases) {
    Json match = sampleMatchObject();
    c.damage(match);
    EXPECT_EQ(decodeSavedMatch(storedText(match)), std::nullopt) << c.what;
    EXPECT_EQ(refusalOf(storedText(match)), c.reason) << c.what;
  }
}

TEST(SavedMatchTest, AnOuterTextThatIsNotTheRightShapeReadsAsAbsent) {
  const std::string inner = sampleMatchObject().dump();
  // The cut-off text and the array are proper strings in a proper outer object, so they pass the
  // first two checks and fail on the third. The number 1e400 is correct JSON grammar but beyond
  // the range of a double; it has to give the same reason as broken text.
  const std::pair<std::string, const char*> cases[] = {
      {"", "the record is not a JSON object"},
      {"not json", "the record is not a JSON object"},
      {"[1, 2]", "the record is not a JSON object"},
      {R"({"difficulty": "hard"})", "the record has no match text"},
      {R"({"difficulty": "hard", "match": 5})", "the record has no match text"},
      {R"({"difficulty": "hard", "match": "{\"v\": 1, tru"})", "the match is not a JSON object"},
      {R"({"difficulty": "hard", "match": "[]"})", "the match is not a JSON object"},
      {R"({"difficulty": "hard", "match": )" + inner + "}", "the record has no match text"},  // nested, not a text
      {R"({"match": "{\"v\": 1, \"seed\": 1e400}"})", "the match is not a JSON object"},
  };
  for (const auto& [text, reason] : cases) {
    EXPECT_EQ(decodeSavedMatch(text), std::nullopt) << text;
    EXPECT_EQ(refusalOf(text), reason) << text;
  }
}

TEST(SavedMatchTest, TheDifficultyIsReadByNameAndDefaultsToNormal) {
  struct Case {
    std::optional<Json> stored;
    AiDifficulty expected;
  };
  // Names match by exact case, so "Master" falls back to normal. A number or a null does the same
  // without refusing the record: a bad difficulty alone does not cost the saved match.
  const Case cases[] = {
      {std::nullopt, AiDifficulty::normal}, {Json("master"), AiDifficulty::master},
      {Json("easy"), AiDifficulty::easy},   {Json("Master"), AiDifficulty::normal},
      {Json(3), AiDifficulty::normal},      {Json(nullptr), AiDifficulty::normal},
  };
  for (const Case& c : cases) {
    std::optional<SavedMatch> saved = decodeSavedMatch(storedText(sampleMatchObject(), c.stored));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->difficulty, c.expected) << (c.stored ? c.stored->dump() : "missing");
  }
}

TEST(SavedMatchTest, ReadingAcceptsWhatTheRulesAllowBeyondTheUsual) {
  Json match = sampleMatchObject();
  match["decisions"][1]["cards"] = {3, 7};                      // a discard of two cards
  // With the sample's limit of 12 the marks 19 and 12 would be refused; raising it to 20 in the
  // same object makes both valid, so the limit comes from the stored rules and not from the
  // defaults.
  match["rules"]["goatMarks"] = 20;
  match["marks"] = {19, 12, 0};                                 // below a raised goatMarks
  match["rules"]["extra"] = "kept out";                         // unknown rules keys are ignored
  match["round"] = 499;
  match["seed"] = -5;
  std::optional<SavedMatch> saved = decodeSavedMatch(storedText(match));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->decisions[1], Decision(DiscardDecision{CardList{cardOf(3), cardOf(7)}}));
  EXPECT_EQ(saved->state.marks, (SeatMarks{19, 12, 0}));
  EXPECT_EQ(saved->state.rules.goatMarks, 20);
  EXPECT_EQ(saved->state.round, 499);
  EXPECT_EQ(saved->state.seed, -5);
}

TEST(SavedMatchTest, WriteReadAndDeleteGoThroughTheSavedGameKey) {
  testing::ScratchFolder folder;
  {
    FilePreferenceStore store(folder.path());
    EXPECT_EQ(readSavedMatch(store), std::nullopt);
    writeSavedMatch(store, sampleMatch());
    EXPECT_EQ(readSavedMatch(store), sampleMatch());
  }
  {
    // A new store on the same folder has nothing in memory from the first one, so this read shows
    // that the write, which is not awaited, reached the disk. The third store below does the same
    // for the removal.
    FilePreferenceStore store(folder.path());
    EXPECT_EQ(readSavedMatch(store), sampleMatch());
    deleteSavedMatch(store);
    EXPECT_EQ(readSavedMatch(store), std::nullopt);
    // An absent result from readSavedMatch could also mean an unreadable record, so the key itself
    // is checked.
    EXPECT_EQ(store.getString(prefkeys::kSavedGame), std::nullopt);
  }
  FilePreferenceStore store(folder.path());
  EXPECT_EQ(store.getString(prefkeys::kSavedGame), std::nullopt);
}

TEST(SavedMatchTest, AnUnreadableRecordIsNotDeletedByReading) {
  MemoryPreferenceStore store;
  Json match = sampleMatchObject();
  match["v"] = 2;
  store.setString(prefkeys::kSavedGame, storedText(match));
  EXPECT_EQ(readSavedMatch(store), std::nullopt);
  EXPECT_EQ(store.getString(prefkeys::kSavedGame), storedText(match));
  // The single write is the setString above, so reading neither removed nor rewrote the record.
  EXPECT_EQ(store.writes().size(), 1u);
}

}  // namespace
}  // namespace tamrik
