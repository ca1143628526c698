#include "players/neural_worker.h"

#include <pthread.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

#include "base/errors.h"

namespace tamrik::players {
namespace {

const Json& field(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) throw FormatError(std::string("missing ") + key);
  return *it;
}

int integerIn(const Json& value, const char* key, long long min, long long max) {
  if (!value.is_number_integer()) throw FormatError(std::string(key) + " is not an integer");
  const long long number = value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(max)
                               ? max + 1
                               : value.get<long long>();
  if (number < min || number > max) throw FormatError(std::string(key) + " out of range");
  return static_cast<int>(number);
}

const Json& listOf(const Json& value, const char* key, std::size_t maxSize) {
  if (!value.is_array() || value.size() > maxSize) throw FormatError(std::string(key) + " is not a list");
  return value;
}

Card cardIn(const Json& value) {
  if (!value.is_number_integer()) throw FormatError("expected an int");
  return cardFromNumber(value.is_number_unsigned() && value.get<std::uint64_t>() > 24 ? 25 : value.get<long long>());
}

CardList cardsIn(const Json& value, const char* key) {
  CardList cards;
  for (const Json& number : listOf(value, key, kDeckSize)) cards.push_back(cardIn(number));
  return cards;
}

std::array<int, 3> threeIntegers(const Json& value, const char* key, long long min, long long max) {
  if (!value.is_array() || value.size() != 3) throw FormatError(std::string(key) + " is not three integers");
  return {integerIn(value[0], key, min, max), integerIn(value[1], key, min, max), integerIn(value[2], key, min, max)};
}

Json numbersOf(const CardList& cards) {
  Json numbers = Json::array();
  for (Card card : cards) numbers.push_back(card.number());
  return numbers;
}

constexpr long long kIntMax = std::numeric_limits<int>::max();
constexpr long long kIntMin = std::numeric_limits<int>::min();

}  // namespace

Json encodeWorkerRequest(const WorkerRequest& message) {
  const PlayRequest& request = message.request;
  Json completed = Json::array();
  for (const Trick& trick : request.completed) {
    Json record = Json::array({trick.leader});
    for (const Play& play : trick.plays) record.push_back(play.card.number());
    completed.push_back(std::move(record));
  }
  Json map = Json::object();
  map["seat"] = request.seat;
  map["hand"] = numbersOf(request.hand);
  map["legal"] = numbersOf(request.legal);
  map["trick"] = numbersOf(request.trick.cards());
  map["leader"] = request.trick.leader;
  map["completed"] = std::move(completed);
  map["soloist"] = request.soloist;
  map["points"] = Json::array({request.points[0], request.points[1], request.points[2]});
  map["marks"] = Json::array({request.marks[0], request.marks[1], request.marks[2]});
  map["widowTaken"] = message.widowTaken;
  map["discarded"] = numbersOf(message.discards);
  map["budgetMs"] = message.budgetMs;
  return map;
}

WorkerRequest decodeWorkerRequest(const Json& map) {
  if (!map.is_object()) throw FormatError("a request is not a map");
  WorkerRequest message;
  PlayRequest& request = message.request;
  request.rules = kDefaultRules;
  request.seat = integerIn(field(map, "seat"), "seat", 0, 2);
  request.hand = cardsIn(field(map, "hand"), "hand");
  request.legal = cardsIn(field(map, "legal"), "legal");
  if (request.legal.empty()) throw FormatError("legal is empty");

  // The current trick's plays belong to the leader and the seats after it, in turn.
  const CardList trickCards = cardsIn(field(map, "trick"), "trick");
  if (trickCards.size() > 2) throw FormatError("trick has more than two cards");
  const int leader = integerIn(field(map, "leader"), "leader", 0, 2);
  request.trick = Trick{leader, {}};
  for (std::size_t k = 0; k < trickCards.size(); ++k) {
    request.trick.addPlay((leader + static_cast<int>(k)) % 3, trickCards[k]);
  }

  // Each finished trick: its leader, then one to three cards.
  for (const Json& record : listOf(field(map, "completed"), "completed", 7)) {
    if (!record.is_array() || record.size() < 2 || record.size() > 4) {
      throw FormatError("a completed trick is not a leader and its cards");
    }
    const int trickLeader = integerIn(record[0], "completed", 0, 2);
    Trick trick{trickLeader, {}};
    for (std::size_t k = 1; k < record.size(); ++k) {
      trick.addPlay((trickLeader + static_cast<int>(k) - 1) % 3, cardIn(record[k]));
    }
    request.completed.push_back(trick);
  }

  request.soloist = integerIn(field(map, "soloist"), "soloist", 0, 2);
  request.points = threeIntegers(field(map, "points"), "points", 0, 120);
  request.marks = threeIntegers(field(map, "marks"), "marks", kIntMin, kIntMax);
  const Json& widowTaken = field(map, "widowTaken");
  if (!widowTaken.is_boolean()) throw FormatError("widowTaken is not a truth value");
  message.widowTaken = widowTaken.get<bool>();
  message.discards = cardsIn(field(map, "discarded"), "discarded");
  message.budgetMs = integerIn(field(map, "budgetMs"), "budgetMs", kIntMin, kIntMax);
  return message;
}

int answerWorkerRequest(MasterSearch& search, const Json& map) {
  try {
    const WorkerRequest message = decodeWorkerRequest(map);
    // The same position from the same seat always draws the same numbers.
    DealRng rng(static_cast<std::uint32_t>(message.request.seat) * 7919u +
                static_cast<std::uint32_t>(message.request.hand.size()));
    SearchConfig config;
    config.budgetMs = message.budgetMs;
    return search.choosePlay(message.request, message.discards, config, rng).card.number();
  } catch (...) {
    return -1;
  }
}

std::optional<Json> workerReply(MasterSearch& search, const Json& message) {
  if (!message.is_array() || message.size() != 2 || !message[0].is_number_integer() || !message[1].is_object()) {
    return std::nullopt;
  }
  return Json::array({message[0], answerWorkerRequest(search, message[1])});
}

void runNeuralWorker(WorkerStart start) {
  // 1. Its own models; a format fault leaves it without.
  std::optional<ModelSet> models;
  try {
    models.emplace(start.play, start.world, start.hand);
  } catch (...) {
  }
  std::optional<MasterSearch> search;
  if (models) search.emplace(*models);

  // 2. The announcement, models or not. A handle already disposed has closed its endpoint.
  auto requests = std::make_shared<RequestPort>();
  if (!start.replies->push(requests)) return;

  // 3-4. One request at a time, in arrival order, until the main side closes the endpoint.
  while (std::optional<Json> message = requests->pop()) {
    if (!search) continue;
    if (std::optional<Json> reply = workerReply(*search, *message)) start.replies->push(std::move(*reply));
  }
}

NeuralWorker::NeuralWorker(EventLoop& loop, ModelSet models, std::shared_ptr<ReplyPort> replies, std::thread thread)
    : loop_(loop), models_(std::move(models)), thread_(std::move(thread)), replies_(std::move(replies)) {}

NeuralWorker::~NeuralWorker() { dispose(); }

Task<std::shared_ptr<NeuralWorker>> NeuralWorker::start(EventLoop& loop, ModelLoader load, WorkerBody body) {
  std::shared_ptr<NeuralWorker> worker;
  try {
    // 1-2. The three files, then the main side's models; any missing or malformed file: nothing.
    std::array<std::optional<ModelBytes>, 3> files;
    for (std::size_t k = 0; k < files.size(); ++k) files[k] = load(kModelAssets[k]);
    if (files[0] && files[1] && files[2]) {
      ModelSet models(*files[0], *files[1], *files[2]);
      // 3. The reply endpoint and the worker with its own copy of the bytes.
      auto replies = std::make_shared<ReplyPort>();
      WorkerStart startMessage{replies, *files[0], *files[1], *files[2]};
      std::thread thread([body = std::move(body), startMessage = std::move(startMessage)]() mutable {
        pthread_setname_np(pthread_self(), "tamrik-neural");
        try {
          body(std::move(startMessage));
        } catch (...) {
          // A worker that fails answers nothing more; the main side's time limit covers it.
        }
      });
      // 4. The handle, listening on the reply endpoint.
      worker.reset(new NeuralWorker(loop, std::move(models), std::move(replies), std::move(thread)));
    }
  } catch (...) {
    worker.reset();
  }
  if (!worker) co_return nullptr;

  // 5. Ready once the worker has announced its endpoint.
  bool ready = true;
  Future<void> announced = worker->announced_.future();
  worker->keepPolling();
  try {
    co_await announced;
  } catch (...) {
    ready = false;
  }
  if (!ready) co_return nullptr;
  co_return worker;
}

Task<std::int64_t> NeuralWorker::chooseCard(WorkerRequest request) {
  if (!isRunning()) throw StateError("the neural worker is not running");
  const std::int64_t id = nextId_++;
  Pending& entry = pending_[id];
  Future<std::int64_t> answer = entry.answer.future();
  entry.limit = loop_.startTimer(kAnswerLimit, [this, id] { expire(id); });
  requests_->push(Json::array({id, encodeWorkerRequest(request)}));
  keepPolling();
  co_return co_await answer;
}

void NeuralWorker::expire(std::int64_t id) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Promise<std::int64_t> answer = std::move(it->second.answer);
  pending_.erase(it);
  // Last: the waiter may drop this handle.
  answer.fail(TimeoutError("the neural worker did not answer"));
}

void NeuralWorker::keepPolling() {
  if (!pollTimer_.isActive()) pollTimer_ = loop_.startTimer(kPollInterval, [this] { poll(); });
}

void NeuralWorker::poll() {
  pollTimer_.cancel();
  // Take everything that arrived and match it to its waiter; answer the waiters only at the end,
  // because a waiter may send the next request or drop this handle.
  std::optional<Promise<void>> announcement;
  std::vector<std::pair<Promise<std::int64_t>, std::int64_t>> answers;
  while (std::optional<WorkerMessage> message = replies_->tryPop()) {
    if (auto* port = std::get_if<std::shared_ptr<RequestPort>>(&*message)) {
      if (requests_ || !*port) continue;  // announced once
      requests_ = *port;
      announcement.emplace(std::move(announced_));
      continue;
    }
    const Json& record = std::get<Json>(*message);
    if (!record.is_array() || record.size() != 2 || !record[0].is_number_integer() ||
        !record[1].is_number_integer()) {
      continue;
    }
    const auto it = pending_.find(record[0].get<std::int64_t>());
    if (it == pending_.end()) continue;  // unknown, or already timed out
    answers.emplace_back(std::move(it->second.answer), record[1].get<std::int64_t>());
    pending_.erase(it);
  }
  if (!requests_ || !pending_.empty()) keepPolling();
  if (announcement) announcement->complete();
  for (auto& [answer, value] : answers) answer.complete(value);
}

void NeuralWorker::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // 1. Close both endpoints; the worker ends after the request it is working on.
  for (WorkerMessage& message : replies_->close()) {
    if (auto* port = std::get_if<std::shared_ptr<RequestPort>>(&message); port && !requests_) requests_ = *port;
  }
  if (requests_) requests_->close();
  if (thread_.joinable()) thread_.detach();
  pollTimer_.cancel();
  // 2. Fail whatever still waits.
  std::map<std::int64_t, Pending> pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, entry] : pending) {
    entry.limit.cancel();
    entry.answer.fail(StateError("the neural worker was disposed"));
  }
}

NeuralWorker::ModelLoader modelFilesIn(std::string directory) {
  return [directory = std::move(directory)](const std::string& assetPath) -> std::optional<ModelBytes> {
    const std::string name = assetPath.substr(assetPath.find_last_of('/') + 1);
    std::ifstream in(directory + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    ModelBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
  };
}

}  // namespace tamrik::players
