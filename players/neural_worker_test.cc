/*
 * Checks how a NeuralWorker starts, passes requests to its thread and shuts down, and how
 * answerWorkerRequest treats a single request without that thread. Model files come from memory or
 * from a folder on disk, and a worker factory decides what answers: the real search, a script, a
 * function that throws or a search held at its clock. An answer posted by the worker thread
 * reaches its task when the test runs the loop, and a time limit passes when the test advances it.
 * The scripted tests therefore fix the order of events by taking a request, answering it and then
 * delivering the post.
 */
#include "players/neural_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "players/master_positions.h"
#include "players/neural_test_support.h"

namespace tamrik::players {
namespace {

using testing::ModelFolder;
using testing::NotAModelFile;
using testing::ScriptedWorker;
using testing::kThreadWait;
using testing::loaderOf;
using testing::randomModelFiles;
using testing::failureOf;
using testing::searchedHere;
using testing::startWorker;

// The same arguments must give the same position: one test builds a request a second time to
// compare its hand with what the worker received. The marks differ from each other, so a swapped
// or dropped entry shows in a comparison.
WorkerRequest requestAt(std::int64_t seed, int tricks, int plays) {
  WorkerRequest message;
  message.request = positionAfter(seed, tricks, plays);
  message.request.marks = {3, 0, 7};
  message.budgetMs = 200;
  return message;
}

// Delivers the worker thread's next post to the loop.
void deliver(ManualLoop& loop) { ASSERT_TRUE(loop.waitForThreadPosts(kThreadWait)) << "the worker posted nothing"; }

TEST(NeuralWorkerStart, YieldsNothingWithoutThreeSoundModelFiles) {
  const ModelFiles files = randomModelFiles();
  ModelFiles schemaTwo = files;
  // parseNet reads the feature schema as a little-endian number at offset 8, so this changes its
  // low byte. The magic number and the version before it stay valid, which makes the schema check
  // the one that refuses the file.
  schemaTwo.world[8] = 2;
  // A wrong name here would hide the fault under test: the case would still yield nothing, but for
  // a missing file.
  const std::string play = "assets/models/play.bin", world = "assets/models/world.bin",
                    hand = "assets/models/hand.bin";
  struct Case {
    const char* name;
    NeuralWorker::ModelLoader load;
  };
  // The swapped files are each sound nets, so only the width check in parseRole can tell: the
  // world role wants 197 inputs and 3 outputs, while the hand net has 120 and 7.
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
    // Nothing has been delivered to the loop yet, so the refusal must be complete when start
    // returns.
    ASSERT_TRUE(started.isReady()) << c.name;
    EXPECT_EQ(started.result(), nullptr) << c.name;
  }
}

// As the game screen starts it: from the files on disk. Each start returns at once, a FIFO included.
TEST(NeuralWorkerStart, YieldsNothingWhenAModelFileOnDiskIsNoSoundFile) {
  struct Case {
    const char* name;
    std::function<void(ModelFolder&)> spoil;
  };
  // A layer of zero outputs needs no weights and no biases, so it passes the length check in
  // parseNet. The Layer constructor refuses it, as a width must be at least 1.
  const Case cases[] = {
      {"play is a folder", [](ModelFolder& f) { f.replace("play.bin", NotAModelFile::folder); }},
      {"world is a FIFO", [](ModelFolder& f) { f.replace("world.bin", NotAModelFile::fifo); }},
      {"hand links to /dev/zero", [](ModelFolder& f) { f.replace("hand.bin", NotAModelFile::linkToDevZero); }},
      {"hand is beyond the size limit", [](ModelFolder& f) { f.replace("hand.bin", NotAModelFile::beyondSizeLimit); }},
      {"play has a layer without outputs", [](ModelFolder& f) { f.write("play.bin", testing::layerWithoutOutputs()); }},
  };
  for (const Case& c : cases) {
    ModelFolder folder;
    c.spoil(folder);
    ManualLoop loop;
    Task<std::shared_ptr<NeuralWorker>> started = NeuralWorker::start(loop, modelFilesIn(folder.path()));
    ASSERT_TRUE(started.isReady()) << c.name;
    EXPECT_EQ(started.result(), nullptr) << c.name;
  }
  // The counterpart to the cases above: the same kind of folder, left unspoiled, does start a
  // worker, so each refusal comes from the one file that was replaced.
  ModelFolder sound;
  ManualLoop loop;
  EXPECT_NE(startWorker(loop, modelFilesIn(sound.path()), masterWorker), nullptr);
}

TEST(ModelFilesIn, ReadsRegularFilesAndWhatLinksToThemAndRefusesEverythingElseAtOnce) {
  ModelFolder folder;
  // An empty file is still a regular file, so the loader returns empty bytes and not nullopt.
  // Refusing it is left to parseNet, which wants at least a 20-byte header.
  folder.write("empty.bin", {});
  std::filesystem::create_symlink(folder.path() + "/play.bin", folder.path() + "/link.bin");
  folder.write("at_limit.bin", {});
  // Growing a file this way fills it with zeros, hence the all-zero bytes expected below. The size
  // limit is inclusive: exactly kMaxModelFileBytes is still read.
  std::filesystem::resize_file(folder.path() + "/at_limit.bin", kMaxModelFileBytes);
  const NeuralWorker::ModelLoader load = modelFilesIn(folder.path());
  // Of the asset path only the file name counts here: the loader finds play.bin directly in its
  // folder, which has no assets/models below it.
  EXPECT_EQ(load("assets/models/play.bin"), folder.files().play);
  EXPECT_EQ(load("assets/models/link.bin"), folder.files().play);
  EXPECT_EQ(load("assets/models/empty.bin"), ModelBytes{});
  EXPECT_EQ(load("assets/models/at_limit.bin"), ModelBytes(kMaxModelFileBytes, 0));
  EXPECT_EQ(load("assets/models/missing.bin"), std::nullopt);

  for (NotAModelFile kind : {NotAModelFile::folder, NotAModelFile::fifo, NotAModelFile::linkToDevZero,
                             NotAModelFile::danglingLink, NotAModelFile::beyondSizeLimit}) {
    // The loader was made before this replacement, so it has to look at the disk on each call and
    // not remember what it found earlier.
    folder.replace("hand.bin", kind);
    EXPECT_EQ(load("assets/models/hand.bin"), std::nullopt) << static_cast<int>(kind);
  }
}

TEST(NeuralWorker, SendsEachRequestAsACopyUnderTheDefaultRulesAndMatchesTheAnswersInOrder) {
  ManualLoop loop;
  ScriptedWorker script;
  Task<std::shared_ptr<NeuralWorker>> started = NeuralWorker::start(loop, loaderOf(randomModelFiles()), script.factory());
  EXPECT_FALSE(started.isReady()) << "ready only once the worker has said so";
  deliver(loop);
  ASSERT_TRUE(started.isReady());
  std::shared_ptr<NeuralWorker> worker = started.result();
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker->isRunning());

  // The table plays other rules; the worker simulates under the defaults and never sees the hands.
  WorkerRequest first = requestAt(1, 2, 1);
  // These values are changed so that a worker passing the table's rules through would fail the
  // comparison with kDefaultRules below.
  first.request.rules.mustBeat = true;
  first.request.rules.lowPenaltyMax = 20;
  first.widowTaken = true;
  first.discards = {cardOf(2), cardOf(9), cardOf(13)};
  Task<int> firstAnswer = worker->chooseCard(first);
  // Sent while the first request is still unanswered, so it has to wait its turn.
  Task<int> secondAnswer = worker->chooseCard(requestAt(2, 1, 0));

  const WorkerRequest received = script.nextRequest();
  EXPECT_EQ(received.request.rules, kDefaultRules);
  EXPECT_FALSE(received.request.hands.has_value());
  EXPECT_EQ(received.request.seat, first.request.seat);
  EXPECT_EQ(received.request.hand, first.request.hand);
  EXPECT_EQ(received.request.legal, first.request.legal);
  EXPECT_EQ(received.request.trick, first.request.trick);
  EXPECT_EQ(received.request.completed, first.request.completed);
  EXPECT_EQ(received.request.soloist, first.request.soloist);
  EXPECT_EQ(received.request.points, first.request.points);
  EXPECT_EQ(received.request.marks, first.request.marks);
  EXPECT_TRUE(received.widowTaken);
  EXPECT_EQ(received.discards, first.discards);
  EXPECT_EQ(received.budgetMs, 200);

  // One request at a time, in order; each answer reaches its own request.
  script.answer(12);
  deliver(loop);
  ASSERT_TRUE(firstAnswer.isReady());
  EXPECT_EQ(firstAnswer.result(), 12);
  EXPECT_FALSE(secondAnswer.isReady());
  EXPECT_EQ(script.nextRequest().request.hand, requestAt(2, 1, 0).request.hand);
  // To chooseCard, -1 is an answer like any other: the task completes with it and does not fail.
  script.answer(-1);
  deliver(loop);
  ASSERT_TRUE(secondAnswer.isReady());
  EXPECT_EQ(secondAnswer.result(), -1);
  EXPECT_EQ(loop.pendingTimers(), 0u) << "an answered request leaves no time limit behind";
}

TEST(NeuralWorker, GivesUpAfterFiveSecondsAndIgnoresTheLateAnswer) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), script.factory());
  ASSERT_NE(worker, nullptr);

  Task<int> slow = worker->chooseCard(requestAt(1, 0, 0));
  // Makes sure the worker has taken the first request before its time runs out, so that the 9
  // below answers that request and not the next one.
  script.nextRequest();
  // The limit is exact: one tick short of it the task is still pending, and the last tick fails
  // it.
  loop.advance(NeuralWorker::kAnswerLimit - Duration(1));
  EXPECT_FALSE(slow.isReady());
  loop.advance(Duration(1));
  ASSERT_TRUE(slow.isReady());
  EXPECT_EQ(failureOf(slow), "the neural worker did not answer");

  // The late answer to the first request is dropped; the next request still gets its own.
  Task<int> next = worker->chooseCard(requestAt(2, 0, 0));
  script.answer(9);
  deliver(loop);
  EXPECT_FALSE(next.isReady());
  // The worker takes this request only after it has answered 9 to the first, so the calls to
  // answer and nextRequest cannot change places.
  script.nextRequest();
  script.answer(5);
  deliver(loop);
  ASSERT_TRUE(next.isReady());
  EXPECT_EQ(next.result(), 5);
}

TEST(NeuralWorker, DisposeFailsWhatIsPendingDropsWhatIsQueuedAndRefusesWhatComesAfter) {
  ManualLoop loop;
  ScriptedWorker script;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), script.factory());
  ASSERT_NE(worker, nullptr);

  Task<int> answered = worker->chooseCard(requestAt(1, 0, 0));
  script.nextRequest();
  script.answer(3);
  deliver(loop);
  ASSERT_TRUE(answered.isReady());
  Task<int> running = worker->chooseCard(requestAt(2, 0, 0));
  Task<int> queued = worker->chooseCard(requestAt(3, 0, 0));
  script.nextRequest();  // the worker is on it, waiting for an answer

  worker->dispose();
  EXPECT_FALSE(worker->isRunning());
  // No post is delivered between dispose and this check: dispose itself fails both tasks, whether
  // the worker had begun the request or not.
  ASSERT_TRUE(running.isReady() && queued.isReady());
  EXPECT_EQ(failureOf(running), "the neural worker was disposed");
  EXPECT_EQ(failureOf(queued), "the neural worker was disposed");
  EXPECT_EQ(answered.result(), 3);
  // The two are the answered request and the running one.
  EXPECT_EQ(script.receivedCount(), 2) << "the queued request never reached the worker";
  // The running request's answer (-1, as its wait was stopped) was posted before the thread ended, and
  // is ignored.
  EXPECT_TRUE(loop.waitForThreadPosts(Duration(0)));

  Task<int> after = worker->chooseCard(requestAt(4, 0, 0));
  ASSERT_TRUE(after.isReady());
  // The message differs from the one above: a request made after dispose is refused at once, while
  // one cut short by it was disposed of.
  EXPECT_EQ(failureOf(after), "the neural worker is not running");
  // Nothing is left to fire: the time limits of the failed requests went with them.
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(NeuralWorker, AWorkerWithoutModelsLeavesEveryRequestToTheTimeLimit) {
  const ModelFiles sound = randomModelFiles();
  ManualLoop loop;
  // The main side parses a sound copy; the worker's own copy is short.
  WorkerFactory withBrokenCopy = [](const ModelFiles& files) {
    ModelFiles broken = files;
    // Ten bytes are fewer than the 20 of the header, so parseNet throws on the worker's copy of
    // the hand file.
    broken.hand.resize(10);
    return masterWorker(broken);
  };
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(sound), withBrokenCopy);
  ASSERT_NE(worker, nullptr) << "the worker says it is up without models too";
  Task<int> request = worker->chooseCard(requestAt(4, 2, 1));
  loop.advance(NeuralWorker::kAnswerLimit);
  ASSERT_TRUE(request.isReady());
  EXPECT_EQ(failureOf(request), "the neural worker did not answer");
}

TEST(NeuralWorker, AnAnswerThatThrowsIsAnsweredMinusOne) {
  ManualLoop loop;
  WorkerFactory failing = [](const ModelFiles&) -> WorkerAnswer {
    // An exception that left the thread's function would end the whole process, so the worker has
    // to catch it and post an answer in its place.
    return [](const WorkerRequest&, StopToken) -> int { throw std::runtime_error("search failed"); };
  };
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), failing);
  ASSERT_NE(worker, nullptr);
  Task<int> answer = worker->chooseCard(requestAt(5, 1, 1));
  deliver(loop);
  ASSERT_TRUE(answer.isReady());
  EXPECT_EQ(answer.result(), -1);
}

TEST(NeuralWorker, TheRealWorkerAnswersWithTheSearchOfAReseededGenerator) {
  const ModelFiles files = randomModelFiles();
  ManualLoop loop;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(files), masterWorker);
  ASSERT_NE(worker, nullptr);
  WorkerRequest message = requestAt(9, 4, 1);
  message.budgetMs = 1'000'000;  // always the full 32 worlds, so the answer does not depend on speed
  // With a single legal card any answer would match, and the comparison would prove nothing about
  // the search.
  ASSERT_GT(message.request.legal.size(), 1u);

  Task<int> answer = worker->chooseCard(message);
  testing::runUntilReady(loop, answer);
  ASSERT_TRUE(answer.isReady());
  EXPECT_EQ(answer.result(), searchedHere(files, message).number());
}

// A search whose clock holds it after its first world until the stop comes, and counts the times it
// is asked for the time.
struct HeldSearch {
  // Guards all the fields below while the worker thread runs.
  std::mutex mutex;
  // The plain std::condition_variable has no wait that takes a stop token; this type does.
  std::condition_variable_any changed;
  // Kept here because the clock function takes no arguments and could not get at the request's
  // token otherwise.
  StopToken stop;
  int clockCalls = 0;
  bool underWay = false;
  bool returned = false;

  static WorkerFactory factory(std::shared_ptr<HeldSearch> self) {
    return [self](const ModelFiles& files) -> WorkerAnswer {
      // The answer function returned below captures both the models and the search, so the nets
      // live as long as the search that was given them.
      auto models = std::make_shared<ModelSet>(files.play, files.world, files.hand);
      auto search = std::make_shared<MasterSearch>(*models, [self] {
        std::unique_lock lock(self->mutex);
        // The first call sets the deadline; the second comes after the first world.
        if (++self->clockCalls == 2) {
          self->underWay = true;
          self->changed.notify_all();
          // The predicate is never true, so only a stop request ends this wait. The mutex is
          // released meanwhile, which lets the test thread see underWay.
          self->changed.wait(lock, self->stop, [] { return false; });
        }
        // Time stands still at this one value, so the search can never run out of budget and only
        // the stop can cut it short.
        return std::chrono::steady_clock::time_point{};
      });
      return [self, models, search](const WorkerRequest& request, StopToken stop) {
        {
          // The lock must end with this inner block: the search calls the clock, which locks the
          // same mutex, and holding it across the search would deadlock.
          std::lock_guard lock(self->mutex);
          self->stop = stop;
        }
        const int card = answerWorkerRequest(*search, request, stop);
        std::lock_guard lock(self->mutex);
        self->returned = true;
        return card;
      };
    };
  }
};

TEST(NeuralWorker, DisposeStopsTheSearchUnderWayBeforeItsNextWorldAndJoinsTheThread) {
  auto held = std::make_shared<HeldSearch>();
  ManualLoop loop;
  std::shared_ptr<NeuralWorker> worker = startWorker(loop, loaderOf(randomModelFiles()), HeldSearch::factory(held));
  ASSERT_NE(worker, nullptr);
  WorkerRequest message = requestAt(9, 4, 1);
  message.budgetMs = 1'000'000;
  ASSERT_GT(message.request.legal.size(), 1u);
  Task<int> answer = worker->chooseCard(message);
  {
    std::unique_lock lock(held->mutex);
    // The predicate covers the case where the search got there first and its notification came
    // before this wait began.
    held->changed.wait(lock, [&] { return held->underWay; });
  }

  worker->dispose();
  // Back from dispose: the thread has ended, and the search ended without asking for the time again.
  EXPECT_TRUE(held->returned);
  // A third call would mean that another world was played after the stop. Reading without the
  // mutex is fine here, as the thread that wrote these fields has been joined.
  EXPECT_EQ(held->clockCalls, 2);
  ASSERT_TRUE(answer.isReady());
  EXPECT_EQ(failureOf(answer), "the neural worker was disposed");
}

TEST(WorkerRequest, AnUnsoundRequestIsAnsweredMinusOne) {
  const ModelFiles files = randomModelFiles();
  ModelSet models(files.play, files.world, files.hand);
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  // Five completed tricks and one card in the current one: the cases below change completed[0],
  // completed[1] and plays[0], which must exist.
  const WorkerRequest sound = requestAt(12, 5, 1);
  // The unspoiled request gets a legal card, so every -1 below is due to the change its case
  // makes. The empty token never asks for a stop.
  ASSERT_TRUE(sound.request.legal.contains(cardOf(answerWorkerRequest(search, sound, {}))));

  struct Case {
    const char* name;
    std::function<void(PlayRequest&)> spoil;
  };
  const Case cases[] = {
      {"seat 3", [](PlayRequest& r) { r.seat = 3; }},
      {"seat -1", [](PlayRequest& r) { r.seat = -1; }},
      {"leader -1", [](PlayRequest& r) { r.trick.leader = -1; }},
      {"soloist 5", [](PlayRequest& r) { r.soloist = 5; }},
      {"empty legal", [](PlayRequest& r) { r.legal.clear(); }},
      {"three cards in the current trick",
       [](PlayRequest& r) {
         // The two added plays follow in turn, for example seats 0 and 1 after leader 2, so the
         // only fault is their number: a trick with three cards leaves nothing to play.
         r.trick.addPlay((r.trick.leader + 1) % 3, cardOf(1));
         r.trick.addPlay((r.trick.leader + 2) % 3, cardOf(2));
       }},
      {"a current trick out of turn", [](PlayRequest& r) { r.trick.plays[0].seat = (r.trick.leader + 1) % 3; }},
      {"a completed trick without cards", [](PlayRequest& r) { r.completed[0].plays.clear(); }},
      {"a completed trick led by seat 4", [](PlayRequest& r) { r.completed[0].leader = 4; }},
      {"a completed trick out of turn", [](PlayRequest& r) { std::swap(r.completed[1].plays[0], r.completed[1].plays[1]); }},
      {"points beyond a round", [](PlayRequest& r) { r.points[0] = 121; }},
      {"negative points", [](PlayRequest& r) { r.points[2] = -1; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so faults do not add up.
    WorkerRequest spoiled = sound;
    c.spoil(spoiled.request);
    EXPECT_EQ(answerWorkerRequest(search, spoiled, {}), -1) << c.name;
  }
}

TEST(WorkerRequest, AStopRequestedBeforehandStillAnswersALegalCard) {
  const ModelFiles files = randomModelFiles();
  ModelSet models(files.play, files.world, files.hand);
  MasterSearch search(models, [] { return std::chrono::steady_clock::time_point{}; });
  const WorkerRequest message = requestAt(9, 4, 1);
  ASSERT_GT(message.request.legal.size(), 1u);
  StopSource stop;
  // The stop is requested before the search begins. Unlike an unsound request it does not lead to
  // -1: the answer is still one of the legal cards.
  stop.request_stop();
  EXPECT_TRUE(message.request.legal.contains(cardOf(answerWorkerRequest(search, message, stop.get_token()))));
}

}  // namespace
}  // namespace tamrik::players
