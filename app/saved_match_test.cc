/*
 * Checks the text form of a saved match in both directions, then its storage under one preference
 * key. The tests mostly start from one sample match: its encoded text is taken apart into JSON,
 * changed in places, wrapped again by storedText and handed to decodeSavedMatch. Since that sample
 * JSON comes from encodeSavedMatch itself, a comparison with literal text separately pins the
 * format. The last two tests go through preference stores, one on disk across reopened stores and
 * one in memory.
 */
#include "app/saved_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/preferences_testing.h"

namespace tamrik {
namespace {

// Later tests change this match by position: decision 0 is the widow answer, 1 the discard, 2 and
// 3 the plays. They also rely on the marks 4, 0 and 10 lying below the goatMarks of 12.
SavedMatch sampleMatch() {
  SavedMatch saved;
  saved.difficulty = AiDifficulty::hard;
  // The seed does not fit in 32 bits, so a narrowing on the way through the text would show.
  saved.state = MatchState{1700000000123, 3, {4, 0, 10}, kDefaultRules.withAgreements(true, false)};
  saved.decisions = {WidowDecision{true}, DiscardDecision{CardList{cardOf(1), cardOf(5), cardOf(9)}},
                     PlayDecision{cardOf(24)}, PlayDecision{cardOf(2)}};
  return saved;
}

// The stored text of an outer object around `match` (a match object, encoded as text here).
std::string storedText(const Json& match, std::optional<Json> difficulty = Json("hard")) {
  Json outer = Json::object();
  // Without a value the key is left out, which is a different input from Json(nullptr), stored as
  // null.
  if (difficulty) outer["difficulty"] = *difficulty;
  outer["match"] = match.dump();
  return outer.dump();
}

Json sampleMatchObject() {
  // Two parses undo two encodings: the outer one yields the match as a string, the inner one the
  // object the tests edit.
  return Json::parse(Json::parse(encodeSavedMatch(sampleMatch()))["match"].get<std::string>());
}

TEST(SavedMatchTest, TheRecordIsAnObjectWhoseMatchIsEncodedTwice) {
  const Json outer = Json::parse(encodeSavedMatch(sampleMatch()));
  ASSERT_TRUE(outer.is_object());
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer.begin().key(), "difficulty");
  EXPECT_EQ(outer["difficulty"], "hard");
  ASSERT_TRUE(outer["match"].is_string());
  // Comparing the whole text pins key order and spacing as well as the values.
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
  empty.state.rules.goatMarks = 1;
  EXPECT_EQ(decodeSavedMatch(encodeSavedMatch(empty)), empty);
}

TEST(SavedMatchTest, AMatchObjectFailingAnyCheckReadsAsAbsent) {
  struct Case {
    const char* what;
    std::function<void(Json&)> damage;
  };
  // Floats such as 1.0 and 1.5e12 are whole numbers, so they fail by their JSON type and not by
  // their value. The seed 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum. The
  // round 4294967296 is 2^32, which would turn into a valid 0 if it were cut to 32 bits before the
  // range check. Lowering goatMarks to 10 leaves the sample's mark of 10 no longer below it. The
  // 25 discarded cards are all card 1, valid by itself, so the count is what fails.
  const Case cases[] = {
      {"version 2", [](Json& m) { m["v"] = 2; }},
      {"no version", [](Json& m) { m.erase("v"); }},
      {"version as text", [](Json& m) { m["v"] = "1"; }},
      {"version as float", [](Json& m) { m["v"] = 1.0; }},
      {"no seed", [](Json& m) { m.erase("seed"); }},
      {"seed as text", [](Json& m) { m["seed"] = "17"; }},
      {"seed as float", [](Json& m) { m["seed"] = 1.5e12; }},
      {"seed beyond 64 bits", [](Json& m) { m["seed"] = 18446744073709551615u; }},
      {"round -1", [](Json& m) { m["round"] = -1; }},
      {"round as float", [](Json& m) { m["round"] = 3.5; }},
      {"round at the round limit", [](Json& m) { m["round"] = 500; }},
      {"round beyond int", [](Json& m) { m["round"] = 4294967296; }},
      {"two marks", [](Json& m) { m["marks"] = {4, 0}; }},
      {"four marks", [](Json& m) { m["marks"] = {4, 0, 0, 0}; }},
      {"a negative mark", [](Json& m) { m["marks"] = {4, -2, 0}; }},
      {"a mark as text", [](Json& m) { m["marks"] = {4, "0", 0}; }},
      {"marks as object", [](Json& m) { m["marks"] = Json::object(); }},
      {"a mark at goatMarks", [](Json& m) { m["marks"] = {4, 12, 0}; }},
      {"a mark above a lowered goatMarks", [](Json& m) { m["rules"]["goatMarks"] = 10; }},
      {"no rules", [](Json& m) { m.erase("rules"); }},
      {"rules as text", [](Json& m) { m["rules"] = m["rules"].dump(); }},
      {"rules the strict reader refuses", [](Json& m) { m["rules"]["widowSize"] = 4; }},
      {"rules with a text number", [](Json& m) { m["rules"]["drawBand"] = "60"; }},
      {"no decisions", [](Json& m) { m.erase("decisions"); }},
      {"decisions as object", [](Json& m) { m["decisions"] = Json::object(); }},
      {"a decision of kind x", [](Json& m) { m["decisions"].push_back({{"t", "x"}}); }},
      {"a decision without kind", [](Json& m) { m["decisions"].push_back({{"card", 3}}); }},
      {"a decision that is a number", [](Json& m) { m["decisions"].push_back(7); }},
      {"a widow answer as number", [](Json& m) { m["decisions"][0]["take"] = 1; }},
      {"a widow answer missing", [](Json& m) { m["decisions"][0].erase("take"); }},
      {"a discarded card 0", [](Json& m) { m["decisions"][1]["cards"][0] = 0; }},
      {"a discarded card 25", [](Json& m) { m["decisions"][1]["cards"][0] = 25; }},
      {"a discarded card as float", [](Json& m) { m["decisions"][1]["cards"][0] = 1.0; }},
      {"discarded cards as number", [](Json& m) { m["decisions"][1]["cards"] = 3; }},
      {"more discarded cards than a deck", [](Json& m) { m["decisions"][1]["cards"] = std::vector<int>(25, 1); }},
      {"a played card as text", [](Json& m) { m["decisions"][2]["card"] = "24"; }},
      {"a played card 25", [](Json& m) { m["decisions"][2]["card"] = 25; }},
      {"a played card missing", [](Json& m) { m["decisions"][2].erase("card"); }},
  };
  // The undamaged match must read first; otherwise a fault in the helpers would make the cases
  // below pass for the wrong reason.
  ASSERT_TRUE(decodeSavedMatch(storedText(sampleMatchObject())).has_value());
  for (const Case& c : cases) {
    Json match = sampleMatchObject();
    c.damage(match);
    EXPECT_EQ(decodeSavedMatch(storedText(match)), std::nullopt) << c.what;
  }
}

TEST(SavedMatchTest, AnOuterTextThatIsNotTheRightShapeReadsAsAbsent) {
  const std::string inner = sampleMatchObject().dump();
  // The failures move inward: text that is no JSON, an outer value that is no object, a match that
  // is missing or no text, then a match text that does not parse or holds an array.
  const std::string cases[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"difficulty": "hard"})",
      R"({"difficulty": "hard", "match": 5})",
      R"({"difficulty": "hard", "match": "{\"v\": 1, tru"})",
      R"({"difficulty": "hard", "match": "[]"})",
      R"({"difficulty": "hard", "match": )" + inner + "}",  // a nested object, not a text
  };
  for (const std::string& text : cases) EXPECT_EQ(decodeSavedMatch(text), std::nullopt) << text;
}

TEST(SavedMatchTest, TheDifficultyIsReadByNameAndDefaultsToNormal) {
  struct Case {
    std::optional<Json> stored;
    AiDifficulty expected;
  };
  const Case cases[] = {
      {std::nullopt, AiDifficulty::normal}, {Json("master"), AiDifficulty::master},
      {Json("easy"), AiDifficulty::easy},   {Json("Master"), AiDifficulty::normal},
      {Json(3), AiDifficulty::normal},      {Json(nullptr), AiDifficulty::normal},
  };
  for (const Case& c : cases) {
    std::optional<SavedMatch> saved = decodeSavedMatch(storedText(sampleMatchObject(), c.stored));
    // An unusable difficulty must not cost the player the match, so the record is present in each
    // case.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->difficulty, c.expected) << (c.stored ? c.stored->dump() : "missing");
  }
}

TEST(SavedMatchTest, ReadingAcceptsWhatTheRulesAllowBeyondTheUsual) {
  Json match = sampleMatchObject();
  match["decisions"][1]["cards"] = {3, 7};                      // a discard of two cards
  // With the sample's goatMarks of 12 the marks 19 and 12 below would both be refused.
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
    // The block destroys this store before the next one opens the same folder, so what the second
    // store reads has come from disk.
    FilePreferenceStore store(folder.path());
    EXPECT_EQ(readSavedMatch(store), std::nullopt);
    writeSavedMatch(store, sampleMatch());
    EXPECT_EQ(readSavedMatch(store), sampleMatch());
  }
  {
    FilePreferenceStore store(folder.path());
    EXPECT_EQ(readSavedMatch(store), sampleMatch());
    deleteSavedMatch(store);
    EXPECT_EQ(readSavedMatch(store), std::nullopt);
    EXPECT_EQ(store.getString(prefkeys::kSavedGame), std::nullopt);
  }
  // A third store shows that the deletion reached the disk too, not just the memory of the second.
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
  // The single write is the setString above, so reading did not store anything in its place.
  EXPECT_EQ(store.writes().size(), 1u);
}

}  // namespace
}  // namespace tamrik
