/*
 * Tests the stored form of decisions in both directions. One test writes decisions out and reads
 * them back; the other feeds entries to the reader through readFailure and compares the exact
 * reason. Both pass through JSON text, so number types are settled by the parser as they would be
 * for a stored log.
 */
#include "core/match_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"

namespace tamrik {
namespace {

// Only FormatError becomes a reason; another exception escapes and fails the test, so a typo in a
// case's JSON cannot pass as a refusal.
std::string readFailure(const std::string& text) {
  try {
    decisionFromJson(Json::parse(text));
  } catch (const FormatError& error) {
    return error.what();
  }
  return "accepted";
}

// Comparing variants checks the kind as well as the contents. The default DiscardDecision covers
// an empty card array, which the reader accepts.
TEST(DecisionJsonTest, EveryKindReadsBackAsWritten) {
  const std::vector<Decision> decisions{
      WidowDecision{true},
      WidowDecision{false},
      DiscardDecision{CardList{cardOf(1), cardOf(12), cardOf(24)}},
      DiscardDecision{},
      PlayDecision{cardOf(7)},
  };
  for (const Decision& decision : decisions) {
    const Json text = decisionToJson(decision);
    EXPECT_EQ(decisionFromJson(Json::parse(text.dump())), decision) << text.dump();
  }
}

TEST(DecisionJsonTest, ReaderRefusesBrokenEntriesWithTheirReason) {
  // Every number is the valid card 1, so only the count, one above the limit, can cause the
  // refusal.
  const std::string moreThanADeck = Json(std::vector<int>(25, 1)).dump();
  // 2.0 is refused although its value is whole, and 18446744073709551615 is 2^64 - 1, too large
  // for a signed 64-bit integer. The last case must be accepted: 24 is the highest card and the
  // extra key is ignored.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"(7)", "a decision is not a JSON object"},
      {R"([{"t":"w","take":true}])", "a decision is not a JSON object"},
      {R"({"take":true})", "a decision has no kind \"t\""},
      {R"({"t":1,"take":true})", "a decision has no kind \"t\""},
      {R"({"t":"x"})", "a decision of unknown kind"},
      {R"({"t":"W","take":true})", "a decision of unknown kind"},
      {R"({"t":"w"})", "a widow decision has no boolean \"take\""},
      {R"({"t":"w","take":1})", "a widow decision has no boolean \"take\""},
      {R"({"t":"d"})", "a put-back has no card array of at most 24 cards"},
      {R"({"t":"d","cards":3})", "a put-back has no card array of at most 24 cards"},
      {R"({"t":"d","cards":)" + moreThanADeck + "}", "a put-back has no card array of at most 24 cards"},
      {R"({"t":"d","cards":[1,0,3]})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"d","cards":[1,2.0]})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"p"})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"p","card":25})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"p","card":"3"})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"p","card":-1})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"p","card":18446744073709551615})", "a decision holds a card that is not an integer from 1 to 24"},
      {R"({"t":"p","card":24,"extra":1})", "accepted"},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(readFailure(text), reason) << text;
}

}  // namespace
}  // namespace tamrik
