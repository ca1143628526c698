#include "players/neural_worker.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "players/master_positions.h"
#include "players/neural_test_support.h"

namespace tamrik::players {
namespace {

using testing::ModelFiles;
using testing::ScriptedWorker;
using testing::loaderOf;
using testing::startWorker;

std::string failureOf(Task<std::int64_t>& task) {
  try {
    task.result();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(answered)";
}

WorkerRequest requestAt(std::int64_t seed, int tricks, int plays) {
  WorkerRequest message;
  message.request = positionAfter(seed, tricks, plays);
  message.request.hands.reset();  // the worker never sees the other hands
  message.request.marks = {3, 0, 7};
  message.budgetMs = 200;
  return message;
}

TEST(NeuralWorkerStart, YieldsNothingWithoutThreeSoundModelFiles) {
  const ModelFiles files;
  ModelFiles schemaTwo;
  schemaTwo.world[8] = 2;
  const std::string play = "assets/models/play.bin", world = "assets/models/world.bin",
                    hand = "assets/models/hand.bin";
  struct Case {
    const char* name;
    NeuralWorker::ModelLoader load;
  };
  const Case cases[] = {
      {"hand missing", loaderOf({{play, files.play}, {world, files.world}})},
      {"play missing", loaderOf({{world, files.world}, {hand, files.hand}})},
      {"world of feature schema 2", loaderOf(schemaTwo)},
      {"world and hand swapped", loaderOf({{play, files.play}, {world, files.hand}, {hand, files.world}})},
      {"loader fails", [](const std::string&) -> std::optional<ModelBytes> { throw std::runtime_error("io"); }},
  };
  for (const Case& c : cases) {
    ManualLoop loop;
    Task<std::shared_ptr<NeuralWorker>> started = NeuralWorker::start(loop, c.load);
    ASSERT_TRUE(started.isReady()) << c.name;
    EXPECT_EQ(started.result(), nullptr) << c.name;
  }
}

TEST(NeuralWorker, NumbersRequestsFromZeroAndMatchesAnswersById) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(ModelFiles{}), script.body());
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker->isRunning());

  Task<std::int64_t> first = worker->chooseCard(requestAt(1, 0, 0));
  Task<std::int64_t> second = worker->chooseCard(requestAt(2, 1, 1));
  const Json sentFirst = script.nextRequest();
  const Json sentSecond = script.nextRequest();
  EXPECT_EQ(sentFirst[0], 0);
  EXPECT_EQ(sentSecond[0], 1);
  EXPECT_EQ(sentFirst[1], encodeWorkerRequest(requestAt(1, 0, 0)));

  // Records with an unknown id or a value that is not an integer change nothing.
  script.answer(Json::array({7, 12}));
  script.answer(Json::array({0, "12"}));
  script.answer(Json::array({1, 2.5}));
  script.answer(Json::array({1}));
  script.answer(Json("noise"));
  loop.advance(NeuralWorker::kPollInterval);
  EXPECT_FALSE(first.isReady());
  EXPECT_FALSE(second.isReady());

  // Answers in any order reach their own requests.
  script.answer(Json::array({1, -1}));
  script.answer(Json::array({0, 12}));
  loop.advance(NeuralWorker::kPollInterval);
  ASSERT_TRUE(first.isReady() && second.isReady());
  EXPECT_EQ(first.result(), 12);
  EXPECT_EQ(second.result(), -1);

  Task<std::int64_t> third = worker->chooseCard(requestAt(3, 2, 0));
  EXPECT_EQ(script.nextRequest()[0], 2);
  worker->dispose();
}

TEST(NeuralWorker, GivesUpAfterFiveSecondsAndIgnoresTheLateAnswer) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(ModelFiles{}), script.body());
  ASSERT_NE(worker, nullptr);

  Task<std::int64_t> slow = worker->chooseCard(requestAt(1, 0, 0));
  loop.advance(NeuralWorker::kAnswerLimit - Duration(1));
  EXPECT_FALSE(slow.isReady());
  loop.advance(Duration(1));
  ASSERT_TRUE(slow.isReady());
  EXPECT_EQ(failureOf(slow), "the neural worker did not answer");

  // The late answer to id 0 is dropped; the next request (id 1) still gets its own.
  Task<std::int64_t> next = worker->chooseCard(requestAt(2, 0, 0));
  script.answer(Json::array({0, 9}));
  loop.advance(NeuralWorker::kPollInterval);
  EXPECT_FALSE(next.isReady());
  script.answer(Json::array({1, 5}));
  loop.advance(NeuralWorker::kPollInterval);
  ASSERT_TRUE(next.isReady());
  EXPECT_EQ(next.result(), 5);
  worker->dispose();
}

TEST(NeuralWorker, DisposeFailsWhatIsPendingAndRefusesWhatComesAfter) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(ModelFiles{}), script.body());
  ASSERT_NE(worker, nullptr);

  Task<std::int64_t> answered = worker->chooseCard(requestAt(1, 0, 0));
  script.answer(Json::array({0, 3}));
  loop.advance(NeuralWorker::kPollInterval);
  ASSERT_TRUE(answered.isReady());
  Task<std::int64_t> waiting = worker->chooseCard(requestAt(2, 0, 0));

  worker->dispose();
  EXPECT_FALSE(worker->isRunning());
  ASSERT_TRUE(waiting.isReady());
  EXPECT_EQ(failureOf(waiting), "the neural worker was disposed");
  EXPECT_EQ(answered.result(), 3);

  Task<std::int64_t> after = worker->chooseCard(requestAt(3, 0, 0));
  ASSERT_TRUE(after.isReady());
  EXPECT_EQ(failureOf(after), "the neural worker is not running");
  // Nothing is left to fire: the time limit of the failed request went with it.
  loop.advance(NeuralWorker::kAnswerLimit * 2);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(NeuralWorker, AWorkerWithoutModelsLeavesEveryRequestToTheTimeLimit) {
  ModelFiles broken;
  broken.hand.resize(10);  // the main side parses a sound copy; the worker's own copy is short
  const ModelFiles sound;
  ManualLoop loop;
  NeuralWorker::WorkerBody withBrokenCopy = [broken](WorkerStart start) {
    start.hand = broken.hand;
    runNeuralWorker(std::move(start));
  };
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(sound), withBrokenCopy);
  ASSERT_NE(worker, nullptr) << "the worker announces itself without models";
  Task<std::int64_t> request = worker->chooseCard(requestAt(4, 2, 1));
  loop.advance(NeuralWorker::kAnswerLimit);
  ASSERT_TRUE(request.isReady());
  EXPECT_EQ(failureOf(request), "the neural worker did not answer");
}

TEST(NeuralWorker, TheRealWorkerAnswersWithTheSearchOfAReseededGenerator) {
  const ModelFiles files;
  ManualLoop loop;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(files), runNeuralWorker);
  ASSERT_NE(worker, nullptr);
  WorkerRequest message = requestAt(9, 4, 1);
  message.budgetMs = 1'000'000;  // always the full 32 worlds, so the answer does not depend on speed
  ASSERT_GT(message.request.legal.size(), 1u);

  Task<std::int64_t> answer = worker->chooseCard(message);
  while (!answer.isReady()) {
    worker->waitForWorkerMessage(NeuralWorker::kAnswerLimit);
    loop.advance(NeuralWorker::kPollInterval);
  }
  // The same search here, with the generator seeded from the seat and the hand size.
  ModelSet models(files.play, files.world, files.hand);
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  DealRng rng(static_cast<std::uint32_t>(message.request.seat * 7919 + message.request.hand.size()));
  const Card expected = search.choosePlay(message.request, {}, SearchConfig{}, rng).card;
  EXPECT_EQ(answer.result(), expected.number());
  worker->dispose();
}

TEST(WorkerRequest, DecodesWhatItEncodes) {
  for (auto [seed, tricks, plays] : {std::array{5, 0, 0}, std::array{6, 3, 2}, std::array{7, 6, 1}}) {
    WorkerRequest message = requestAt(seed, tricks, plays);
    message.widowTaken = true;
    message.discards = {cardOf(2), cardOf(9), cardOf(13)};
    const WorkerRequest decoded = decodeWorkerRequest(encodeWorkerRequest(message));
    EXPECT_EQ(decoded.request.seat, message.request.seat);
    EXPECT_EQ(decoded.request.hand, message.request.hand);
    EXPECT_EQ(decoded.request.legal, message.request.legal);
    EXPECT_EQ(decoded.request.trick, message.request.trick);
    EXPECT_EQ(decoded.request.completed, message.request.completed);
    EXPECT_EQ(decoded.request.soloist, message.request.soloist);
    EXPECT_EQ(decoded.request.points, message.request.points);
    EXPECT_EQ(decoded.request.marks, message.request.marks);
    EXPECT_TRUE(decoded.widowTaken);
    EXPECT_EQ(decoded.discards, message.discards);
    EXPECT_EQ(decoded.budgetMs, 200);
  }
}

TEST(WorkerRequest, AnswersMinusOneToWhatItCannotDecode) {
  const ModelFiles files;
  ModelSet models(files.play, files.world, files.hand);
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  const Json sound = encodeWorkerRequest(requestAt(12, 5, 1));
  ASSERT_GE(answerWorkerRequest(search, sound), 1);

  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  const Case cases[] = {
      {"no budgetMs", [](Json& m) { m.erase("budgetMs"); }},
      {"card 0 in hand", [](Json& m) { m["hand"][0] = 0; }},
      {"card 25 in legal", [](Json& m) { m["legal"][0] = 25; }},
      {"empty legal", [](Json& m) { m["legal"] = Json::array(); }},
      {"seat 3", [](Json& m) { m["seat"] = 3; }},
      {"leader -1", [](Json& m) { m["leader"] = -1; }},
      {"soloist 5", [](Json& m) { m["soloist"] = 5; }},
      {"two points", [](Json& m) { m["points"] = Json::array({0, 0}); }},
      {"four marks", [](Json& m) { m["marks"] = Json::array({0, 0, 0, 0}); }},
      {"empty completed trick", [](Json& m) { m["completed"][0] = Json::array(); }},
      {"completed trick without cards", [](Json& m) { m["completed"][0] = Json::array({1}); }},
      {"three cards in the current trick", [](Json& m) { m["trick"] = Json::array({1, 2, 3}); }},
      {"seat as text", [](Json& m) { m["seat"] = "1"; }},
      {"card as float", [](Json& m) { m["hand"][0] = 3.0; }},
      {"widowTaken as a number", [](Json& m) { m["widowTaken"] = 1; }},
      {"points beyond a round", [](Json& m) { m["points"][0] = 2'000'000'000; }},
  };
  for (const Case& c : cases) {
    Json spoiled = sound;
    c.spoil(spoiled);
    EXPECT_EQ(answerWorkerRequest(search, spoiled), -1) << c.name;
  }
}

TEST(WorkerRequest, OnlyAnIdAndAMapMakeARequest) {
  const ModelFiles files;
  ModelSet models(files.play, files.world, files.hand);
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  const Json map = encodeWorkerRequest(requestAt(12, 5, 1));
  EXPECT_FALSE(workerReply(search, map));
  EXPECT_FALSE(workerReply(search, Json::array({"4", map})));
  EXPECT_FALSE(workerReply(search, Json::array({4, Json::array()})));
  EXPECT_FALSE(workerReply(search, Json::array({4, map, 1})));
  const std::optional<Json> reply = workerReply(search, Json::array({4, Json::object()}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, Json::array({4, -1}));
}

}  // namespace
}  // namespace tamrik::players
