/*
 * Checks that written tables and decisions read back equal, and that a record with one thing
 * broken is refused with an error naming the field. For the refusals, the writer's own output is
 * parsed, changed in one place by a case's edit, dumped and read again, so that the edit is the
 * only reason for the outcome. `refusal` turns that outcome into a string, which lets refused and
 * accepted cases share one list. Whole messages are compared, so rewording an error in the
 * readers, the rules or the decision parser means changing the cases as well.
 */
#include "server/cluster/stored_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "server/cluster/testing/sample_tables.h"

namespace tamrik::server::cluster {
namespace {

using testing::hashOf;
using testing::kSampleSalt;
using testing::playingTable;
using testing::tableWithALeftSeat;
using testing::waitingTable;
using testing::withoutDecisions;

// Reading gives a match without rounds, so the result is compared with a copy of the table
// stripped by withoutDecisions; comparing with the table itself would fail for a match that has
// decisions.
TEST(StoredTextTest, TablesReadBackAsWrittenWithoutTheirDecisions) {
  for (const StoredTable& table : {waitingTable(), playingTable(), tableWithALeftSeat()}) {
    const std::string text = storedTableText(table);
    EXPECT_EQ(storedTableFromText(text), withoutDecisions(table)) << text;
    // Shows that the writer is what leaves the decisions out: the text is the same with and
    // without them.
    EXPECT_EQ(text, storedTableText(withoutDecisions(table)));
  }
}

TEST(StoredTextTest, DecisionEntriesReadBackAsWritten) {
  // Covers three kinds of decision and both values of byComputer. The values reach the edges of
  // what is accepted: index 0, round 499 just below the limit of 500, and the lowest and highest
  // cards, 1 and 24.
  const std::vector<DecisionEntry> entries{
      {0, 0, {WidowDecision{true}, false}},
      {1, 0, {DiscardDecision{CardList{cardOf(4), cardOf(9), cardOf(17)}}, true}},
      {20, 0, {PlayDecision{cardOf(24)}, false}},
      {123456, 499, {PlayDecision{cardOf(1)}, true}},
  };
  for (const DecisionEntry& entry : entries) {
    const std::string text = decisionEntryText(entry.index, entry.round, entry.decision);
    EXPECT_EQ(decisionEntryFromText(text), entry) << text;
  }
}

// Catches FormatError alone. An exception of another type passes through and fails the test, so it
// cannot be mistaken for a refusal.
std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const FormatError& error) {
    return error.what();
  }
  return "accepted";
}

// One case: `change` labels it in a failure message, `edit` alters a good record in place, and
// `reason` is the complete expected message, or "accepted". The same type serves tables and
// decision entries.
struct Broken {
  const char* change;
  std::function<void(Json&)> edit;
  std::string reason;
};

// The number cases sit at the edges of their ranges. For the host, 3 is the first value too high
// and -1 the first too low. For the seed, 2^53 = 9007199254740992 is the first value too high,
// while 2^63 is more than an int64_t can hold. The last case breaks nothing: it shows that an
// unknown key is ignored.
TEST(StoredTextTest, BrokenTablesAreRefusedNamingTheFieldThatBroke) {
  // The indexes depend on what playingTable holds: a player in seat 0, no player in seat 2, at
  // least two grants, and a match. If that sample changes, a case may hit another rule; a hash in
  // seat 2, for instance, is refused only because no player holds that seat.
  const std::vector<Broken> cases{
      {"code missing", [](Json& t) { t.erase("code"); }, "code is missing"},
      {"code lower case", [](Json& t) { t["code"] = "abc234"; }, "code is not a table code"},
      {"code too short", [](Json& t) { t["code"] = "ABC23"; }, "code is not a table code"},
      {"code with a look-alike", [](Json& t) { t["code"] = "ABC0EF"; }, "code is not a table code"},
      {"rules refused", [](Json& t) { t["rules"]["goatMarks"] = 0; },
       "rules is refused: a match nobody can lose is not a match"},
      {"rules a number", [](Json& t) { t["rules"] = 7; }, "rules is not a JSON object"},
      {"unknown difficulty", [](Json& t) { t["computers"] = "expert"; }, "computers is not a difficulty name"},
      {"difficulty a number", [](Json& t) { t["computers"] = 2; }, "computers is not a text"},
      {"unknown kind", [](Json& t) { t["kind"] = "bycode"; }, "kind is not a table kind"},
      {"unknown state", [](Json& t) { t["state"] = "over"; }, "state is not a table state"},
      {"host seat 3", [](Json& t) { t["host"] = 3; }, "host is not an integer from 0 to below 3"},
      {"host seat -1", [](Json& t) { t["host"] = -1; }, "host is not an integer from 0 to below 3"},
      {"host seat as float", [](Json& t) { t["host"] = 1.0; }, "host is not an integer from 0 to below 3"},
      {"two seats", [](Json& t) { t["seats"].erase(2); }, "seats is not an array of 3"},
      {"four seats", [](Json& t) { t["seats"].push_back(t["seats"][0]); }, "seats is not an array of 3"},
      {"a seat not an object", [](Json& t) { t["seats"][0] = 1; }, "seats[0] is not a JSON object"},
      {"taken as text", [](Json& t) { t["seats"][1]["taken"] = "yes"; }, "seats[1].taken is not a bool"},
      {"computer missing", [](Json& t) { t["seats"][1].erase("computer"); }, "seats[1].computer is missing"},
      {"hash of 63 digits", [](Json& t) { t["seats"][0]["tokenHash"] = hashOf('a').substr(1); },
       "seats[0].tokenHash is not 64 lower-case hex digits"},
      {"hash in upper case", [](Json& t) { t["seats"][0]["tokenHash"] = hashOf('A'); },
       "seats[0].tokenHash is not 64 lower-case hex digits"},
      {"a player without a hash", [](Json& t) { t["seats"][0]["tokenHash"] = ""; },
       "seats[0].tokenHash is not 64 lower-case hex digits"},
      {"a computer with a hash", [](Json& t) { t["seats"][2]["tokenHash"] = hashOf('c'); },
       "seats[2].tokenHash is not empty for a seat no player holds"},
      {"a name with a control character", [](Json& t) { t["seats"][0]["name"] = "An\nna"; },
       "seats[0].name is not a clean display name"},
      {"a name too long", [](Json& t) { t["seats"][0]["name"] = std::string(25, 'x'); },
       "seats[0].name is not a clean display name"},
      {"grants an object", [](Json& t) { t["grants"] = Json::object(); }, "grants is not an array"},
      {"a grant of seat 5", [](Json& t) { t["grants"][1]["seat"] = 5; },
       "grants[1].seat is not an integer from 0 to below 3"},
      {"a grant without current", [](Json& t) { t["grants"][0].erase("current"); }, "grants[0].current is missing"},
      {"a grant with a short hash", [](Json& t) { t["grants"][0]["tokenHash"] = "ab"; },
       "grants[0].tokenHash is not 64 lower-case hex digits"},
      {"match a number", [](Json& t) { t["match"] = 5; }, "match is not a JSON object"},
      {"match without rules", [](Json& t) { t["match"].erase("rules"); }, "match.rules is missing"},
      {"negative seed", [](Json& t) { t["match"]["seed"] = -1; },
       "match.seed is not an integer from 0 to below 9007199254740992"},
      {"seed of 54 bits", [](Json& t) { t["match"]["seed"] = std::int64_t{1} << 53; },
       "match.seed is not an integer from 0 to below 9007199254740992"},
      {"seed beyond 64 bits signed", [](Json& t) { t["match"]["seed"] = std::uint64_t{1} << 63; },
       "match.seed is not an integer from 0 to below 9007199254740992"},
      {"salt of 31 digits", [](Json& t) { t["match"]["salt"] = std::string(kSampleSalt).substr(1); },
       "match.salt is not 32 lower-case hex digits"},
      {"salt not hex", [](Json& t) { t["match"]["salt"] = std::string(32, 'g'); },
       "match.salt is not 32 lower-case hex digits"},
      {"two match seats", [](Json& t) { t["match"]["seats"].erase(0); }, "match.seats is not an array of 3"},
      {"match seat without human", [](Json& t) { t["match"]["seats"][0].erase("human"); },
       "match.seats[0].human is missing"},
      {"negative computerFrom", [](Json& t) { t["match"]["seats"][1]["computerFrom"] = -1; },
       "match.seats[1].computerFrom is not an integer from 0 to below 2147483647"},
      {"computerFrom as text", [](Json& t) { t["match"]["seats"][1]["computerFrom"] = "4"; },
       "match.seats[1].computerFrom is not an integer from 0 to below 2147483647"},
      {"unknown keys", [](Json& t) { t["extra"] = 1; }, "accepted"},
  };
  // Starts from a table with a match, so that the cases can also reach the fields under "match".
  const Json good = Json::parse(storedTableText(playingTable()));
  for (const Broken& broken : cases) {
    // A fresh copy for each case; otherwise the edits would add up and an earlier one could cause
    // the refusal.
    Json table = good;
    broken.edit(table);
    EXPECT_EQ(refusal([&] { storedTableFromText(table.dump()); }), broken.reason) << broken.change;
  }
  // Malformed texts and well-formed values that are not objects share one message. No field has
  // been reached yet, so the error speaks of the record as a whole.
  for (const char* text : {"", "{", "[]", "null", "\"ABC234\""}) {
    EXPECT_EQ(refusal([&] { storedTableFromText(text); }), "the record is not a JSON object") << text;
  }
}

TEST(StoredTextTest, BrokenDecisionEntriesAreRefusedNamingTheFieldThatBroke) {
  // Index, round and the computer flag are refused by the reader's own checks. The last two cases
  // get past those and fail inside decisionFromJson, whose message follows "d is refused: ".
  const std::vector<Broken> cases{
      {"index missing", [](Json& e) { e.erase("i"); }, "i is missing"},
      {"negative index", [](Json& e) { e["i"] = -1; }, "i is not an integer from 0 to below 2147483647"},
      {"index as text", [](Json& e) { e["i"] = "3"; }, "i is not an integer from 0 to below 2147483647"},
      {"round at the round limit", [](Json& e) { e["r"] = 500; }, "r is not an integer from 0 to below 500"},
      {"by computer as number", [](Json& e) { e["c"] = 1; }, "c is not a bool"},
      {"decision missing", [](Json& e) { e.erase("d"); }, "d is missing"},
      {"decision of unknown kind", [](Json& e) { e["d"]["t"] = "x"; }, "d is refused: a decision of unknown kind"},
      {"played card 25", [](Json& e) { e["d"]["card"] = 25; },
       "d is refused: a decision holds a card that is not an integer from 1 to 24"},
  };
  // Has to be a PlayDecision: the case for card 25 overwrites its "card" member, and with another
  // kind of decision the edit would not test the played card.
  const Json good = Json::parse(decisionEntryText(3, 1, {PlayDecision{cardOf(5)}, false}));
  for (const Broken& broken : cases) {
    Json entry = good;
    broken.edit(entry);
    EXPECT_EQ(refusal([&] { decisionEntryFromText(entry.dump()); }), broken.reason) << broken.change;
  }
  EXPECT_EQ(refusal([&] { decisionEntryFromText("[1]"); }), "the record is not a JSON object");
}

}  // namespace
}  // namespace tamrik::server::cluster
