/*
 * Checks the parts of the load tester that work without clients: reading the command line, summing
 * up latencies, choosing moves, starting and stopping the server process, keeping off its cores
 * and judging the final report. Several tests run a table of cases in one loop and name the
 * failing one with SCOPED_TRACE. The main move test deals hands from a seed and puts the chosen
 * answers to the core's own rule checks. One process test runs a small shell script as the server
 * and reads its log.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "core/decision_checks.h"
#include "core/deal_rng.h"
#include "core/trick_rules.h"
#include "tools/cli/cli_args.h"
#include "tools/loadtest/latency_stats.h"
#include "tools/loadtest/load_options.h"
#include "tools/loadtest/load_report.h"
#include "tools/loadtest/move_chooser.h"
#include "tools/loadtest/server_process.h"

namespace tamrik::loadtest {
namespace {

// ---- The command line

LoadOptions spawning(std::string path) {
  // Holds what the shared arguments `--tables 2 --duration 5` give; the other fields keep their
  // defaults, so comparing whole options also checks what an absent argument leaves behind.
  LoadOptions options;
  options.tables = 2;
  options.durationSeconds = 5;
  options.spawnPath = std::move(path);
  return options;
}
LoadOptions connecting(std::string host, std::uint16_t port) {
  LoadOptions options;
  options.tables = 2;
  options.durationSeconds = 5;
  options.server = ServerAddress{std::move(host), port};
  return options;
}

TEST(LoadOptions, ReadsEveryFormOfACompleteCommandLine) {
  struct Case {
    std::vector<std::string> args;
    LoadOptions expected;
  };
  LoadOptions full = spawning("bin/tamrik-server");
  full.pinCores = 2;
  full.serverLog = "server.log";
  full.pace = Pace::flat;
  full.idleConnections = 9700;
  full.json = true;
  // The line has --json twice: the one before `--` sets `json`, the one after it belongs to the
  // server and is passed on as it stands.
  full.serverArgs = {"--max-connections", "20000", "--json"};
  LoadOptions withPid = connecting("localhost", 9000);
  withPid.serverPid = 4321;
  LoadOptions withGuests = connecting("127.0.0.1", 8771);
  withGuests.guestServer = ServerAddress{"127.0.0.1", 8772};
  // The brackets around an IPv6 address are optional: [::1]:8080 loses them, and ::1:8080 is split
  // at its last colon into ::1 and 8080.
  const Case cases[] = {
      {{"--tables", "2", "--duration", "5", "--spawn", "bin/tamrik-server"}, spawning("bin/tamrik-server")},
      {{"--tables", "2", "--duration", "5", "--server", "127.0.0.1:8080"}, connecting("127.0.0.1", 8080)},
      {{"--tables", "2", "--duration", "5", "--server", "[::1]:8080"}, connecting("::1", 8080)},
      {{"--tables", "2", "--duration", "5", "--server", "::1:8080"}, connecting("::1", 8080)},
      {{"--duration", "5", "--tables", "2", "--server", "localhost:9000", "--server-pid", "4321"}, withPid},
      {{"--tables", "2", "--duration", "5", "--server", "127.0.0.1:8771", "--guest-server", "127.0.0.1:8772"},
       withGuests},
      {{"--tables", "2", "--duration", "5", "--spawn", "bin/tamrik-server", "--pin", "2", "--server-log",
        "server.log", "--pace", "flat", "--idle-connections", "9700", "--json", "--", "--max-connections", "20000",
        "--json"},
       full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parseLoadOptions(c.args), c.expected);
  }
}

TEST(LoadOptions, RefusesAnyHostOffThisMachineAndInconsistentLines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of the error's text
  };
  const std::vector<std::string> base{"--tables", "2", "--duration", "5"};
  const Case cases[] = {
      {{"--server", "10.0.0.1:8080"}, "only a server on this machine is allowed"},
      {{"--server", "example.com:8080"}, "not example.com"},
      {{"--server", "127.0.0.2:8080"}, "not 127.0.0.2"},
      {{"--server", "0.0.0.0:8080"}, "not 0.0.0.0"},
      {{"--server", "[::]:8080"}, "only a server on this machine"},
      {{"--server", "localhost.example.com:80"}, "only a server on this machine"},
      {{"--server", "127.0.0.1"}, "expected HOST:PORT"},
      {{"--server", "[::1]8080"}, "expected HOST:PORT"},
      {{"--server", "127.0.0.1:0"}, "--server"},
      {{"--server", "127.0.0.1:65536"}, "--server"},
      {{}, "give one of --server HOST:PORT and --spawn PATH"},
      {{"--server", "127.0.0.1:1", "--spawn", "x"}, "give one of"},
      {{"--spawn", "x", "--server-pid", "7"}, "--server-pid needs --server"},
      {{"--spawn", "x", "--guest-server", "127.0.0.1:2"}, "--guest-server needs --server"},
      {{"--server", "127.0.0.1:1", "--guest-server", "10.0.0.1:2"}, "only a server on this machine is allowed"},
      {{"--server", "127.0.0.1:1", "--pin", "2"}, "--pin needs --spawn"},
      {{"--server", "127.0.0.1:1", "--server-log", "f"}, "--server-log needs --spawn"},
      {{"--spawn", "x", "--pin", "0"}, "--pin"},
      {{"--spawn", "x", "--pace", "slow"}, "--pace: expected human or flat, not slow"},
      {{"--spawn", "x", "--idle-connections", "-1"}, "--idle-connections"},
      {{"--spawn", "x", "--tables", "3"}, "--tables given twice"},
      {{"--server", "127.0.0.1:1", "--", "--threads", "2"}, "server arguments after -- need --spawn"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    try {
      parseLoadOptions(args);
      ADD_FAILURE() << "accepted";
    } catch (const cli::UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  for (const std::vector<std::string>& missing : {std::vector<std::string>{"--duration", "5", "--spawn", "x"},
                                                  std::vector<std::string>{"--tables", "2", "--spawn", "x"}}) {
    EXPECT_THROW(parseLoadOptions(missing), cli::UsageError) << testing::PrintToString(missing);
  }
}

// ---- Latency figures

TEST(LatencyStats, SummarisesAKnownSample) {
  struct Case {
    std::string name;
    std::vector<double> samples;
    LatencySummary expected;
  };
  std::vector<double> hundred;  // 100, 99, ..., 1: the 99th of 100 by rank is 99
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  std::vector<double> thousandAndOne;  // 0..1000: rank ceil(990.99) = 991, the value 990
  for (int i = 0; i <= 1000; ++i) thousandAndOne.push_back(i);
  // The expected values are count, median, p99 and max. The p99 is the sample at rank ceil(0.99
  // n): for n = 3 that is ceil(2.97) = 3, the largest, and for n = 100 it is 99. Below 100 samples
  // the p99 therefore equals the max. No samples give zeros, not an error.
  const Case cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"one", {4.5}, {1, 4.5, 4.5, 4.5}},
      {"odd count, unsorted", {9, 1, 5}, {3, 5, 9, 9}},
      {"even count takes the mean of the middle two", {4, 1, 3, 2}, {4, 2.5, 4, 4}},
      {"a hundred", hundred, {100, 50.5, 99, 100}},
      {"one slow outlier in a thousand and one", thousandAndOne, {1001, 500, 990, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LatencySummary summary = summarize(c.samples);
    EXPECT_EQ(summary.count, c.expected.count);
    EXPECT_DOUBLE_EQ(summary.median, c.expected.median);
    EXPECT_DOUBLE_EQ(summary.p99, c.expected.p99);
    EXPECT_DOUBLE_EQ(summary.max, c.expected.max);
  }
}

// ---- The move chooser, judged by the round's own checks

struct Position {
  Deal dealt;
  int seat = 0;
};

Position position(std::int64_t seed) {
  DealRng rng(seed);
  // The seat asked goes round with the seed: seeds 1, 2, 3 ask seats 1, 2, 0. The seed alone fixes
  // deal and seat, so a failing position can be dealt again.
  return {deal(shuffle(rng)), static_cast<int>(seed % 3)};
}

TEST(MoveChooser, AnswersEveryRequestKindLegallyUnderItsId) {
  std::mt19937_64 random(7);
  std::set<bool> widowAnswers;
  std::set<std::vector<int>> putBacks;
  std::set<int> played;
  for (std::int64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const Position at = position(seed);
    const CardList& hand = at.dealt.hands[at.seat];

    online::TakeWidowAsk widow{static_cast<int>(seed), at.seat, hand, at.dealt.widow, {}};
    const auto take = chooseAnswer(widow, random);
    ASSERT_TRUE(take && std::holds_alternative<online::TakeWidowAnswer>(*take));
    EXPECT_EQ(std::get<online::TakeWidowAnswer>(*take).id, widow.id);
    widowAnswers.insert(std::get<online::TakeWidowAnswer>(*take).take);

    // The same question in two forms: DiscardRequest for the core's check and DiscardAsk for the
    // chooser. Both must be filled from the same cards, or the check would judge another hand. The
    // hand to discard from is the dealt hand with the widow added.
    DiscardRequest discard;
    discard.seat = at.seat;
    discard.handBefore = hand;
    discard.hand = hand;
    for (Card card : at.dealt.widow) discard.hand.push_back(card);
    discard.widow = at.dealt.widow;
    const auto put = chooseAnswer(online::DiscardAsk{widow.id + 1, at.seat, discard.hand, hand, discard.widow}, random);
    ASSERT_TRUE(put && std::holds_alternative<online::DiscardAnswer>(*put));
    const auto& putAnswer = std::get<online::DiscardAnswer>(*put);
    EXPECT_EQ(putAnswer.id, widow.id + 1);
    EXPECT_EQ(putBackFault(discard, putAnswer.cards), std::nullopt);
    std::vector<int> numbers;
    for (Card card : putAnswer.cards) numbers.push_back(card.number());
    putBacks.insert(numbers);

    // A trick with 0 to 2 cards of the other hands in it, under each pair of agreements.
    Trick trick;
    // seed / 3 % 3 is how many cards lie in the trick, and the leader sits that many seats before
    // the asked one. Seed 7 asks seat 1 with 2 cards down: (1 + 3 - 2) % 3 = 2, so seats 2 and 0
    // have played. The + 3 keeps the left side of % from going negative. Nine seeds in a row meet
    // each seat with each count.
    trick.leader = (at.seat + 3 - static_cast<int>(seed / 3 % 3)) % 3;
    for (int seat = trick.leader; seat != at.seat; seat = (seat + 1) % 3) {
      trick.addPlay(seat, at.dealt.hands[seat][static_cast<std::size_t>(seed) % 7]);
    }
    // Four seeds in a row give the four pairs: 4 gives true and true, 5 false and true, 6 true and
    // false, 7 false and false.
    const TableRules rules = kDefaultRules.withAgreements(seed % 2 == 0, seed % 4 < 2);
    PlayRequest request;
    request.seat = at.seat;
    request.hand = hand;
    request.trick = trick;
    request.legal = legalCards(hand, trick, rules);
    online::PlayAsk ask;
    ask.id = widow.id + 2;
    ask.seat = at.seat;
    ask.hand = hand;
    ask.legalCards = request.legal;
    ask.trickLeader = trick.leader;
    ask.trickPlays = {trick.plays.begin(), trick.plays.end()};
    const auto play = chooseAnswer(ask, random);
    ASSERT_TRUE(play && std::holds_alternative<online::PlayAnswer>(*play));
    const auto& playAnswer = std::get<online::PlayAnswer>(*play);
    EXPECT_EQ(playAnswer.id, ask.id);
    // The answer is judged twice: against the request, and again from the hand, the trick and the
    // rules without the list of legal cards.
    EXPECT_EQ(playFault(request, playAnswer.card), std::nullopt);
    EXPECT_EQ(playRefusal(playAnswer.card, hand, trick, rules), std::nullopt);
    played.insert(playAnswer.card.number());
  }
  // Random, not one fixed answer: both widow answers, many put-backs, many cards.
  EXPECT_EQ(widowAnswers.size(), 2u);
  EXPECT_GT(putBacks.size(), 100u);
  EXPECT_GT(played.size(), 12u);
}

TEST(MoveChooser, LeavesARequestWithoutALegalAnswerUnanswered) {
  std::mt19937_64 random(1);
  const CardList two{kSixOfClubs, kSixOfClubs, kAceOfHearts};
  const CardList widow{kTenOfClubs, kKingOfHearts, kAceOfSpades};
  online::PlayAsk noLegalCard;
  // legalCards stays empty although there are cards in the hand: the chooser must leave the
  // request open, not fall back on the hand.
  noLegalCard.hand = two;
  EXPECT_EQ(chooseAnswer(noLegalCard, random), std::nullopt);
  EXPECT_EQ(chooseAnswer(online::DiscardAsk{2, 0, two, two, widow}, random), std::nullopt);
}

// ---- Server memory and the error verdict

TEST(ServerProcess, ReadsResidentMemoryFromTheStatusText) {
  // The other kB lines around VmRSS must not be taken for it. A status without that line, or with
  // no number on it, gives nullopt and not 0, so that unknown memory is not mistaken for none.
  EXPECT_EQ(residentKibFromStatus("Name:\ttamrik-server\nVmPeak:\t  9000 kB\nVmRSS:\t    5120 kB\nRssAnon: 1 kB\n"),
            5120);
  EXPECT_EQ(residentKibFromStatus("VmRSS: 77 kB"), 77);
  EXPECT_EQ(residentKibFromStatus("Name:\tkthreadd\nVmPeak:\t1 kB\n"), std::nullopt);
  EXPECT_EQ(residentKibFromStatus("VmRSS:\t kB\n"), std::nullopt);
  EXPECT_EQ(residentKib(::getpid()).value_or(0) > 0, true);
}

// A stand-in server: a shell script that writes its arguments and CPU list to its output, then does
// what `onTerm` says when it gets SIGTERM.
class ScriptServer {
 public:
  explicit ScriptServer(const std::string& onTerm) {
    char pattern[] = "/tmp/loadtest-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    script_ = directory_ + "/server.sh";
    // The trap is set before the script writes, so once its output is there SIGTERM meets the
    // trap. The shell runs a trap after the current command ends, hence the short sleeps. grep
    // reads its own status, whose CPU list it inherits from the shell. An empty `onTerm` gives
    // trap '', which ignores the signal. The temporary stream closes at the end of the statement,
    // so the file is complete before it is run.
    std::ofstream(script_) << "#!/bin/sh\ntrap '" << onTerm << "' TERM\necho \"$@\"\n"
                           << "grep Cpus_allowed_list /proc/self/status\nwhile :; do sleep 0.05; done\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }
  ~ScriptServer() { std::filesystem::remove_all(directory_); }
  const std::string& path() const { return script_; }
  std::string log() const { return directory_ + "/server.log"; }
  std::string output() const {
    std::stringstream text;
    text << std::ifstream(log()).rdbuf();
    return text.str();
  }

 private:
  std::string directory_;
  std::string script_;
};

TEST(ServerProcess, StartsTheServerPinnedWithItsArgumentsAndJudgesHowItStops) {
  struct Case {
    std::string onTerm;
    SpawnedServer::Exit expected;
  };
  const Case cases[] = {
      {"exit 0", {"exit 0", true}},
      {"exit 3", {"exit 3", false}},
      {"", {"did not stop within 2 s (killed)", false}},  // SIGTERM ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onTerm);
    ScriptServer script(c.onTerm);
    SpawnedServer server(script.path(), 4567, {"--threads", "2"}, 2, script.log());
    // Waits up to 200 * 10 ms = 2 s for the script's last line of output. A SIGTERM sent before
    // the trap is set would end the script at once, and the exit would not be the expected one.
    for (int i = 0; i < 200 && script.output().find("Cpus_allowed_list") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(server.running());
    const SpawnedServer::Exit exit = server.stop();
    EXPECT_EQ(exit.text, c.expected.text);
    EXPECT_EQ(exit.clean, c.expected.clean);
    EXPECT_FALSE(server.running());
    EXPECT_NE(script.output().find("--listen 127.0.0.1:4567 --threads 2\n"), std::string::npos) << script.output();
    // Pinning to 2 cores means cores 0 and 1, so the machine must have both.
    EXPECT_NE(script.output().find("Cpus_allowed_list:\t0-1\n"), std::string::npos) << script.output();
  }
}

TEST(ServerProcess, TheGeneratorLeavesThePinnedServersCoresToIt) {
  // Affinity is per thread, and a thread's threads inherit it: a thread of its own keeps the test's.
  std::thread([] {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    keepOffFirstCores(2);
    cpu_set_t after;
    ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
    // With two cores or fewer nothing would be left to move to, and without core 0 the count below
    // would not hold. The skip returns from the lambda alone, so the join still follows.
    if (CPU_COUNT(&before) <= 2 || !CPU_ISSET(0, &before)) GTEST_SKIP() << "too few cores to move off two";
    EXPECT_FALSE(CPU_ISSET(0, &after));
    EXPECT_FALSE(CPU_ISSET(1, &after));
    EXPECT_EQ(CPU_COUNT(&after), CPU_COUNT(&before) - (CPU_ISSET(1, &before) ? 2 : 1));
  }).join();
}

TEST(LoadReport, AnyErrorOfAnyKindFailsTheRun) {
  // An untouched report must be free of errors, or the cases below would pass without their fault
  // doing anything.
  EXPECT_FALSE(LoadReport{}.anyError());
  const std::function<void(LoadReport&)> faults[] = {
      [](LoadReport& r) { r.clients.errorFrames["illegal_move"] = 1; },
      [](LoadReport& r) { r.clients.connectionFailures = 1; },
      [](LoadReport& r) { r.clients.unexpectedCloses = 1; },
      [](LoadReport& r) { r.clients.badFrames = 1; },
      [](LoadReport& r) { r.clients.unanswerableRequests = 1; },
      [](LoadReport& r) { r.serverExitClean = false; },
  };
  for (const auto& fault : faults) {
    LoadReport report;
    fault(report);
    EXPECT_TRUE(report.anyError()) << formatTable(report);
    EXPECT_FALSE(reportJson(report)["ok"].get<bool>());
  }
}

}  // namespace
}  // namespace tamrik::loadtest
