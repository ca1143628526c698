/*
 * Tests the resume command against a whole match played by the match command. A record is cut out
 * of that match's JSON lines, written to a scratch file and resumed, and the lines that follow
 * must equal the original ones from the same round on. Other tests alter the record before saving
 * it, to tell replayed decisions from newly asked ones, to stop the replay early or to have the
 * record refused. The last test covers files that end in a UsageError before anything is printed.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/preferences_testing.h"
#include "app/saved_match.h"
#include "base/json.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/cli_testing.h"
#include "tools/cli/commands.h"

namespace tamrik::cli {
namespace {

// The JSON lines of a match of three normal seats (which keep nothing from one round to the next, so
// a match resumed at any round goes on exactly as the whole match did).
constexpr std::int64_t kSeed = 77;
// Every call plays the match anew; the tests rely on the fixed seed and seats giving the same
// lines each time.
std::vector<Json> wholeMatch() {
  std::ostringstream out;
  EXPECT_EQ(runMatch({"--seed", std::to_string(kSeed), "--seats", "normal,normal,normal", "--json"}, out), 0);
  return jsonLines(out.str());
}

// The record the app would have written `decisions` decisions into round `round` of that match.
SavedMatch savedAt(const std::vector<Json>& match, int round, std::size_t decisions) {
  SavedMatch saved;
  saved.difficulty = AiDifficulty::normal;
  // The marks start at zero and stay so for round 0, which has no earlier roundScored line to take
  // them from.
  saved.state = MatchState{kSeed, round, SeatMarks{}, kDefaultRules};
  for (const Json& line : match) {
    // A record holds the marks as they stood when its round began, which are the marks after the
    // round before.
    if (line.at("type") == "roundScored" && line.at("round") == round - 1) {
      saved.state.marks = line.at("record").at("marksAfter").get<SeatMarks>();
    }
    // Takes the first decisions of the round in the order they were played. A round with fewer
    // than asked for gives a shorter list without complaint, so callers check the size where it
    // matters.
    if (line.at("type") == "decision" && line.at("round") == round && saved.decisions.size() < decisions) {
      const Json& entry = line.at("decision");
      const std::string kind = entry.at("t");
      if (kind == "w") saved.decisions.push_back(WidowDecision{entry.at("take").get<bool>()});
      if (kind == "d") saved.decisions.push_back(DiscardDecision{cardsFromJson(entry.at("cards"))});
      if (kind == "p") saved.decisions.push_back(PlayDecision{cardOf(entry.at("card").get<int>())});
    }
  }
  return saved;
}

// The lines of `match` from the deal of `round` on.
std::vector<Json> fromRound(const std::vector<Json>& match, int round) {
  // Without a deal of that round the search ends at match.end() and the result is empty.
  auto first = std::find_if(match.begin(), match.end(),
                            [&](const Json& line) { return line.at("type") == "deal" && line.at("round") == round; });
  return {first, match.end()};
}

// What one run of the command gave: its return value, 0 when the match was played on and 2 when
// the record was refused, and all it printed.
struct Resumed {
  int status = 0;
  std::string out;
};

// Runs the command in process on `file`. A UsageError is not caught here, so it would fail the
// calling test.
Resumed resume(const std::filesystem::path& file, bool json) {
  std::vector<std::string> args{file.string()};
  if (json) args.push_back("--json");
  Resumed resumed;
  std::ostringstream out;
  resumed.status = runResume(args, out);
  resumed.out = out.str();
  return resumed;
}

// A preferences file as the app writes it, with the record under "saved_game".
void writePreferences(const std::filesystem::path& file, const std::string& record) {
  // The record is itself JSON text and is stored as a string, so dump() escapes it and the command
  // has to parse twice.
  testing::writeText(file, Json{{"set_sound", true}, {"saved_game", record}}.dump());
}

TEST(ResumeCommandTest, AResumedRecordPlaysOnAsTheMatchItWasSavedFrom) {
  const std::vector<Json> match = wholeMatch();
  // Ten decisions are the widow, the put-back and eight cards, so the record stops inside the
  // third trick, after two of its three cards.
  const SavedMatch saved = savedAt(match, 2, 10);
  ASSERT_EQ(saved.decisions.size(), 10u);
  testing::ScratchFolder folder;
  const std::filesystem::path preferences = folder.path() / "preferences.json";
  const std::filesystem::path record = folder.path() / "record.json";
  writePreferences(preferences, encodeSavedMatch(saved));
  testing::writeText(record, encodeSavedMatch(saved));

  // The same record is read once from inside a preferences file and once as the bare record; both
  // must give the same output.
  for (const std::filesystem::path& file : {preferences, record}) {
    const Resumed resumed = resume(file, /*json=*/true);
    EXPECT_EQ(resumed.status, 0);
    std::vector<Json> lines = jsonLines(resumed.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (Json{{"type", "savedMatch"}, {"accepted", true}, {"difficulty", "normal"},
                                   {"seed", kSeed}, {"round", 2}, {"marks", saved.state.marks},
                                   {"rules", kDefaultRules.toJson()}, {"decisions", 10}}));
    // Only the verdict line is extra. The rest starts with the deal of round 2, because the saved
    // round is replayed from its beginning and its replayed decisions are printed too.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, fromRound(match, 2)) << file;
  }
}

TEST(ResumeCommandTest, TheRecordsDecisionsArePlayedAsRecorded) {
  // The widow answered the other way than a normal seat answers it.
  const std::vector<Json> match = wholeMatch();
  SavedMatch saved = savedAt(match, 1, 1);
  auto& widow = std::get<WidowDecision>(saved.decisions[0]);
  widow.take = !widow.take;
  testing::ScratchFolder folder;
  writePreferences(folder.path() / "p.json", encodeSavedMatch(saved));
  const std::vector<Json> lines = jsonLines(resume(folder.path() / "p.json", /*json=*/true).out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1].at("type"), "deal");
  // lines[0] is the verdict, so lines[2] is the first decision after the deal. A seat that was
  // asked afresh would have given the opposite answer. The later lines are not compared with the
  // original match, since the changed answer may change them.
  EXPECT_EQ(lines[2].at("decision"), (Json{{"t", "w"}, {"take", widow.take}}));
  EXPECT_EQ(lines.back().at("type"), "matchFinished");
}

TEST(ResumeCommandTest, AReplayThatStopsEarlySaysWhereAndWhyAndThePlayGoesOnFromThere) {
  const std::vector<Json> match = wholeMatch();
  SavedMatch saved = savedAt(match, 2, 10);
  ASSERT_TRUE(std::holds_alternative<DiscardDecision>(saved.decisions[1]));
  auto& putBack = std::get<DiscardDecision>(saved.decisions[1]);
  // The put-back is the second decision, index 1. One card short, it cannot be replayed, and the
  // report counts from one: decision 2 of 10.
  putBack.cards.pop_back();
  testing::ScratchFolder folder;
  writePreferences(folder.path() / "p.json", encodeSavedMatch(saved));

  const Resumed asJson = resume(folder.path() / "p.json", /*json=*/true);
  EXPECT_EQ(asJson.status, 0);
  std::vector<Json> lines = jsonLines(asJson.out);
  ASSERT_GE(lines.size(), 3u);
  // The stop is reported once the match has been played to its end, so its line stands just before
  // matchFinished.
  EXPECT_EQ(lines[lines.size() - 2], (Json{{"type", "replayStopped"}, {"decision", 2}, {"of", 10},
                                           {"reason", "a put-back of the wrong number of cards"}}));
  // The soloist was asked for its put-back again, and from there the match went as it did.
  lines.erase(lines.end() - 2);
  // With the stop line and the verdict gone, only the match's own lines are left. Equality shows
  // that the seats, asked afresh, chose what the recorded decisions held.
  lines.erase(lines.begin());
  EXPECT_EQ(lines, fromRound(match, 2));

  const Resumed asText = resume(folder.path() / "p.json", /*json=*/false);
  EXPECT_EQ(asText.status, 0);
  const std::string& text = asText.out;
  EXPECT_EQ(text.rfind("saved match accepted: normal, seed 77, round 2, marks ", 0), 0u) << text;
  // The first summary line follows the verdict at once and bears the number of the saved round,
  // not 0.
  EXPECT_NE(text.find(", 10 decisions to replay\nround 2: seat "), std::string::npos) << text;
  EXPECT_NE(text.find("\nreplay stopped at decision 2 of 10: a put-back of the wrong number of cards; the seat "
                      "was asked instead\n"),
            std::string::npos)
      << text;
  // The closing text is built from the JSON run, so the two forms must agree on the goat and on
  // the number of rounds.
  const Json& finished = lines.back();
  const int goat = finished.at("goat");
  const std::string end = "seat " + std::to_string(goat) + " (normal) is the goat after " +
                          std::to_string(finished.at("rounds").get<int>()) + " rounds\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(ResumeCommandTest, ARefusedRecordIsReportedWithItsReasonAndStatusTwo) {
  SavedMatch saved;
  // The match state is JSON text within the record's JSON, so changing a mark means parsing two
  // levels and dumping both again.
  Json outer = Json::parse(encodeSavedMatch(saved));
  Json inner = Json::parse(outer.at("match").get<std::string>());
  // 1e308 is a valid JSON number that fits a double but no integer type, so the record must be
  // refused by its check on marks and not by the JSON parser.
  inner["marks"] = {1e308, 0, 0};
  outer["match"] = inner.dump();
  testing::ScratchFolder folder;
  writePreferences(folder.path() / "p.json", outer.dump());

  const Resumed asJson = resume(folder.path() / "p.json", /*json=*/true);
  EXPECT_EQ(asJson.status, 2);
  // The whole output is compared: after a refusal the verdict is the only line, and no match is
  // played.
  EXPECT_EQ(asJson.out, Json({{"type", "savedMatch"},
                              {"accepted", false},
                              {"reason", "a mark is not an integer from 0 to below goatMarks"}})
                                .dump() +
                            "\n");
  const Resumed asText = resume(folder.path() / "p.json", /*json=*/false);
  EXPECT_EQ(asText.status, 2);
  EXPECT_EQ(asText.out, "saved match refused: a mark is not an integer from 0 to below goatMarks\n");
}

TEST(ResumeCommandTest, AFileThatCannotBeReadOrHoldsNoRecordIsAUsageError) {
  testing::ScratchFolder folder;
  const std::filesystem::path dir = folder.path();
  testing::writeText(dir / "array.json", "[1, 2]");
  testing::writeText(dir / "text.json", "saved_game");
  // 1e400 is beyond the range of a double, so the parser rejects the whole text, and the message
  // is the one for a file that is not an object.
  testing::writeText(dir / "beyond_double.json", R"({"saved_game": 1e400})");
  testing::writeText(dir / "other.json", R"({"set_sound": true})");
  testing::writeText(dir / "number.json", R"({"saved_game": 5})");
  // The x's alone fill the limit of 1048576 bytes, and the JSON around them takes the file over
  // it. The text is otherwise well formed, so only its size can be the reason for refusal.
  testing::writeText(dir / "large.json", R"({"saved_game": ")" + std::string(1 << 20, 'x') + "\"}");
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string d = dir.string();
  // The option and extra-argument cases name array.json, which would itself be refused, so their
  // messages show that arguments are checked before the file is read. /proc/self/mem counts as a
  // regular file but cannot be read from its start, which reaches the failed-read branch.
  const std::vector<Case> cases{
      {{}, "resume needs a FILE"},
      {{"--json"}, "resume needs a FILE"},
      {{d + "/array.json", "--colour"}, "unknown option: --colour"},
      {{d + "/array.json", "extra"}, "unexpected argument: extra"},
      {{d + "/missing.json"}, "cannot open " + d + "/missing.json: No such file or directory"},
      {{d}, d + " is not a regular file"},
      {{d + "/fifo"}, d + "/fifo is not a regular file"},
      {{"/proc/self/mem"}, "cannot read /proc/self/mem: Input/output error"},
      {{d + "/large.json"}, d + "/large.json is larger than 1048576 bytes"},
      {{d + "/text.json"}, d + "/text.json: not a JSON object"},
      {{d + "/array.json"}, d + "/array.json: not a JSON object"},
      {{d + "/beyond_double.json"}, d + "/beyond_double.json: not a JSON object"},
      {{d + "/other.json"}, d + "/other.json: no saved_game key"},
      {{d + "/number.json"}, d + "/number.json: saved_game is not a text"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    try {
      runResume(c.args, out);
      // Reached only when runResume returns normally. The failure is recorded and the loop goes on
      // to the remaining cases.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_TRUE(out.str().empty()) << c.message;
  }
}

}  // namespace
}  // namespace tamrik::cli
