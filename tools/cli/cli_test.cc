#include <gtest/gtest.h>

#include <sstream>

#include "base/json.h"
#include "core/deal_rng.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"

namespace tamrik::cli {
namespace {

TEST(DealCommandTest, PrintsTheRoundsHandsAndWidowInDealtOrder) {
  std::ostringstream out;
  ASSERT_EQ(runDeal({"--seed", "4294967301", "--round", "2"}, out), 0);
  const Json line = Json::parse(out.str());
  EXPECT_EQ(line["seed"], 4294967301LL);
  EXPECT_EQ(line["round"], 2);
  DealRng rng(5);  // the same low 32 bits
  shuffle(rng);
  shuffle(rng);
  const Deal expected = deal(shuffle(rng));
  for (int seat = 0; seat < 3; ++seat) EXPECT_EQ(line["hands"][seat], cardsToJson(expected.hands[seat]));
  EXPECT_EQ(line["widow"], cardsToJson(expected.widow));
  EXPECT_EQ(std::string(line.dump()).find("\"seed\""), 1u);  // keys in the documented order
}

TEST(DealCommandTest, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad{
      {"--seed", "12"},
      {"--seed", "x", "--round", "0"},
      {"--seed", "1", "--round", "-1"},
      {"--seed", "1", "--round", "500"},
      {"--seed", "99999999999999999999", "--round", "0"},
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

}  // namespace
}  // namespace tamrik::cli
