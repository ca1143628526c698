// The true table computed from a record must be what a live match shows a client that comes back at
// that point: a match of three clients is played, each seat drops and returns at several points, and
// every live resync is compared with the view computed from the finished match's record.
#include "server/cluster/testing/table_truth.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>

#include "base/manual_loop.h"
#include "online/protocol/codec.h"
#include "server/match/table_match.h"
#include "tools/loadtest/move_chooser.h"

namespace tamrik::server::cluster::testing {
namespace {

using server::testing::ClientView;

// Every seat's frames and open request; `resync` collects the frames of one resync.
class Seats final : public SeatOutlet {
 public:
  void send(int seat, std::string frame) override {
    const online::ServerMessage message = online::decodeServerMessage(frame);
    if (const auto* asked = std::get_if<online::RequestMessage>(&message)) pending[seat] = asked->request;
    if (resyncOf == seat) resync.apply(message);
  }
  std::array<std::optional<online::ServerRequest>, 3> pending;
  int resyncOf = -1;
  ClientView resync;
};

TEST(TableTruth, TheRecordCutAtEachResyncGivesTheViewTheLiveTableSent) {
  ManualLoop loop;
  Seats seats;
  MatchSetup setup;
  setup.seed = 20270102;
  setup.salt = "00112233445566778899aabbccddeeff";
  setup.names = {"Ann", "Bob", "Cy"};
  setup.human = {true, true, true};
  bool ended = false;
  TableMatch match(loop, setup, seats, {}, MatchTimes{}, [&](MatchEnd) { ended = true; });
  match.start();

  struct Live {
    int seat;
    int decisions;
    ClientView view;
  };
  std::vector<Live> live;
  std::mt19937_64 random(7);
  int decisions = 0;
  while (!ended) {
    // A seat drops and comes back every few decisions, in turn.
    if (decisions % 5 == 2) {
      const int seat = (decisions / 5) % 3;
      match.seatDropped(seat);
      seats.resyncOf = seat;
      seats.resync = {};
      match.seatReturned(seat);
      live.push_back({seat, decisions, seats.resync});
      seats.resyncOf = -1;
    }
    int asked = 0;
    while (asked < 3 && !seats.pending[asked]) ++asked;
    ASSERT_LT(asked, 3) << "nobody is asked after " << decisions << " decisions";
    const online::ServerRequest request = *std::exchange(seats.pending[asked], std::nullopt);
    const std::optional<online::ClientMessage> answer = loadtest::chooseAnswer(request, random);
    ASSERT_TRUE(answer);
    ASSERT_EQ(match.answer(asked, *answer), std::nullopt);
    ++decisions;
  }
  ASSERT_GT(live.size(), 10u);

  const TableRecord& record = match.record();
  ASSERT_EQ(record.decisionCount(), decisions);
  const std::array<std::vector<ClientView>, 3> truth = resyncViews(record);
  for (const Live& resync : live) {
    SCOPED_TRACE("seat " + std::to_string(resync.seat) + " after " + std::to_string(resync.decisions));
    ASSERT_EQ(truth[resync.seat].size(), static_cast<std::size_t>(decisions + 1));
    EXPECT_EQ(truth[resync.seat][resync.decisions], resync.view);
    // One decision further the view differs: the check tells points of the match apart.
    EXPECT_NE(truth[resync.seat][resync.decisions + 1], resync.view);
  }
}

TEST(TableTruth, FirstDecisionsKeepsTheRoundsDealtByTheCut) {
  TableRecord record;
  record.rounds = {std::vector<LoggedDecision>(3), std::vector<LoggedDecision>(2)};
  struct Case {
    int count;
    std::vector<std::size_t> sizes;
  };
  for (const Case& c : {Case{0, {0}}, Case{2, {2}}, Case{3, {3, 0}}, Case{4, {3, 1}}, Case{5, {3, 2}}, Case{9, {3, 2}}}) {
    std::vector<std::size_t> sizes;
    for (const auto& round : firstDecisions(record, c.count).rounds) sizes.push_back(round.size());
    EXPECT_EQ(sizes, c.sizes) << c.count;
  }
}

}  // namespace
}  // namespace tamrik::server::cluster::testing
