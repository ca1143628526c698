/*
 * Prints one round's cards by replaying the seed's generator up to that round, then dealing the
 * next shuffle and writing it as one JSON line.
 */
#include <limits>

#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"

namespace tamrik::cli {

int runDeal(const std::vector<std::string>& args, std::ostream& out) {
  const Options options(args, {"seed", "round"}, {});
  const std::int64_t seed = options.required("seed", std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max());
  const int round = static_cast<int>(options.required("round", 0, kRoundLimit - 1));

  DealRng rng(seed);
  // Round 2 takes three shuffles, two dropped and the third dealt; jumping straight to it would
  // print round 0's cards.
  for (int skipped = 0; skipped < round; ++skipped) shuffle(rng);
  const Deal dealt = deal(shuffle(rng));

  Json line{{"seed", seed}, {"round", round}};
  line["hands"] = Json::array();
  for (const CardList& hand : dealt.hands) line["hands"].push_back(cardsToJson(hand));
  line["widow"] = cardsToJson(dealt.widow);
  out << line.dump() << '\n';
  return 0;
}

}  // namespace tamrik::cli
