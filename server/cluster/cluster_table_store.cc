#include "server/cluster/cluster_table_store.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "base/log.h"

namespace tamrik::server::cluster {
namespace {

constexpr Duration kFirstRetry{100};
constexpr Duration kLongestRetry{1000};

// What the store keeps of one table's writes while they are under way.
struct TableWrites {
  std::uint64_t savesMade = 0;    // the number of the latest save
  std::uint64_t savesStored = 0;  // the number of the latest save stored
  StoredTable latest;             // the latest save, for a repeat
  // What afterSaved was given, each with the number of the save it waits for.
  std::vector<std::pair<std::uint64_t, std::function<void()>>> afterSaves;
  std::uint64_t quickMade = 0;
  TableRules quickRules;
  bool quickOpen = false;
  bool lost = false;     // reported lost: not reported again until a write is stored
  bool removed = false;  // the lobby removed the table
};

// The store's state, shared with the writes under way, which outlive the store when it goes first.
struct State {
  State(EventLoop& loop, ClusterStore& store, std::function<void(const std::string&)> lost, int poolSize)
      : loop(loop), store(store), lost(std::move(lost)), poolSize(poolSize) {}

  EventLoop& loop;
  ClusterStore& store;
  const std::function<void(const std::string&)> lost;
  const int poolSize;
  bool closed = false;  // the ClusterTableStore is gone
  std::deque<std::string> pool;
  int reserving = 0;
  Listeners<> codeReady;
  std::map<std::string, std::shared_ptr<TableWrites>> tables;

  std::shared_ptr<TableWrites> writesOf(const std::string& code) {
    std::shared_ptr<TableWrites>& writes = tables[code];
    if (!writes) writes = std::make_shared<TableWrites>();
    return writes;
  }
};

// A write's answer for its table. Lost drops what waits for the table's saves and is reported once,
// posted, so that the lobby never hears it inside one of its own calls; the entry stays, marked, so
// that the writes still under way, and any the lobby makes before it has heard, are not reported
// again. A write stored clears the mark: the table is this instance's again (claimed back).
void settle(const std::shared_ptr<State>& state, const std::string& code, const std::shared_ptr<TableWrites>& writes,
            WriteOutcome outcome) {
  if (outcome == WriteOutcome::stored) {
    writes->lost = false;
    return;
  }
  if (outcome != WriteOutcome::lost || writes->removed) return;
  writes->afterSaves.clear();
  if (writes->lost) return;
  writes->lost = true;
  writes->latest = {};
  state->loop.post([state, code] {
    if (!state->closed) state->lost(code);
  });
}

// Sends `write` until Redis answers it, pausing after each error reply longer than after the one before.
// Stops, unavailable, once the write is no longer `wanted`.
Task<WriteOutcome> untilAnswered(std::shared_ptr<State> state, std::function<Task<WriteOutcome>()> write,
                                 std::function<bool()> wanted) {
  Duration pause = kFirstRetry;
  while (true) {
    Task<WriteOutcome> sent = write();
    const WriteOutcome outcome = co_await std::move(sent);
    if (outcome != WriteOutcome::unavailable || state->closed) co_return outcome;
    Task<void> waited = sleepFor(state->loop, pause);
    co_await std::move(waited);
    pause = std::min(pause * 2, kLongestRetry);
    if (state->closed || !wanted()) co_return WriteOutcome::unavailable;
  }
}

Task<void> runSave(std::shared_ptr<State> state, std::string code, std::shared_ptr<TableWrites> writes,
                   std::uint64_t number) {
  Task<WriteOutcome> answered = untilAnswered(
      state, [state, writes] { return state->store.save(writes->latest); },
      [writes, number] { return !writes->removed && writes->savesMade == number; });
  const WriteOutcome outcome = co_await std::move(answered);
  if (state->closed) co_return;
  settle(state, code, writes, outcome);
  if (outcome != WriteOutcome::stored || writes->removed) co_return;
  // A later save holds all that an earlier one did: whatever waited for either is done.
  writes->savesStored = std::max(writes->savesStored, number);
  std::vector<std::function<void()>> ready;
  std::erase_if(writes->afterSaves, [&](auto& waiting) {
    if (waiting.first > writes->savesStored) return false;
    ready.push_back(std::move(waiting.second));
    return true;
  });
  for (std::function<void()>& then : ready) then();
}

Task<void> runQuick(std::shared_ptr<State> state, std::string code, std::shared_ptr<TableWrites> writes,
                    std::uint64_t number) {
  Task<WriteOutcome> answered = untilAnswered(
      state, [state, code, writes] { return state->store.setQuick(code, writes->quickRules, writes->quickOpen); },
      [writes, number] { return !writes->removed && writes->quickMade == number; });
  const WriteOutcome outcome = co_await std::move(answered);
  if (!state->closed) settle(state, code, writes, outcome);
}

Task<void> runRemove(std::shared_ptr<State> state, std::string code) {
  Task<WriteOutcome> answered = untilAnswered(
      state, [state, code] { return state->store.remove(code); }, [] { return true; });
  const WriteOutcome outcome = co_await std::move(answered);
  // Another instance owns the table now; the lobby has let it go already.
  if (outcome == WriteOutcome::lost) {
    log::warning("cluster store: table " + code + " was removed here but owned elsewhere");
  }
}

Task<bool> runAppend(std::shared_ptr<State> state, std::string code, std::shared_ptr<TableWrites> writes, int index,
                     int round, LoggedDecision decision) {
  Task<WriteOutcome> answered = untilAnswered(
      state, [state, code, index, round, decision] { return state->store.append(code, index, round, decision); },
      [] { return true; });
  const WriteOutcome outcome = co_await std::move(answered);
  if (state->closed) co_return false;
  settle(state, code, writes, outcome);
  co_return outcome == WriteOutcome::stored;
}

// Reserves one code for the pool, asking again after a pause while Redis refuses (it answers LOADING
// for a while after a restart): the front holds new tables until a code is ready, so giving up here
// would leave them waiting for good.
Task<void> reserveOne(std::shared_ptr<State> state) {
  std::optional<std::string> code;
  Duration pause = kFirstRetry;
  while (!state->closed) {
    Task<std::optional<std::string>> reserved = state->store.reserveCode();
    code = co_await std::move(reserved);
    if (code || state->closed) break;
    Task<void> waited = sleepFor(state->loop, pause);
    co_await std::move(waited);
    pause = std::min(pause * 2, kLongestRetry);
  }
  --state->reserving;
  if (state->closed || !code) co_return;
  if (std::find(state->pool.begin(), state->pool.end(), *code) != state->pool.end()) co_return;
  const bool wasEmpty = state->pool.empty();
  state->pool.push_back(*code);
  if (wasEmpty) state->codeReady.notify();
}

}  // namespace

struct ClusterTableStore::State : cluster::State {
  using cluster::State::State;
};

ClusterTableStore::ClusterTableStore(EventLoop& loop, ClusterStore& store,
                                     std::function<void(const std::string& code)> lost, int poolSize)
    : state_(std::make_shared<State>(loop, store, std::move(lost), poolSize)) {
  refill();
}

ClusterTableStore::~ClusterTableStore() { state_->closed = true; }

std::optional<std::string> ClusterTableStore::newCode() {
  std::optional<std::string> code;
  if (!state_->pool.empty()) {
    code = std::move(state_->pool.front());
    state_->pool.pop_front();
  }
  refill();
  return code;
}

void ClusterTableStore::save(const StoredTable& table) {
  std::shared_ptr<TableWrites> writes = state_->writesOf(table.code);
  writes->latest = table;
  Task<void> running = runSave(state_, table.code, writes, ++writes->savesMade);
}

void ClusterTableStore::afterSaved(const std::string& code, std::function<void()> then) {
  std::shared_ptr<TableWrites> writes = state_->writesOf(code);
  if (writes->savesStored < writes->savesMade) {
    writes->afterSaves.emplace_back(writes->savesMade, std::move(then));
    return;
  }
  if (writes->lost) return;
  state_->loop.post([state = state_, writes, then = std::move(then)] {
    if (!state->closed && !writes->lost) then();
  });
}

Task<bool> ClusterTableStore::appendDecision(const std::string& code, int index, int round, LoggedDecision decision) {
  return runAppend(state_, code, state_->writesOf(code), index, round, std::move(decision));
}

void ClusterTableStore::remove(const std::string& code) {
  auto found = state_->tables.find(code);
  if (found != state_->tables.end()) {
    found->second->removed = true;
    found->second->afterSaves.clear();
    state_->tables.erase(found);
  }
  Task<void> running = runRemove(state_, code);
}

void ClusterTableStore::quickTable(const std::string& code, const TableRules& rules, bool open) {
  std::shared_ptr<TableWrites> writes = state_->writesOf(code);
  writes->quickRules = rules;
  writes->quickOpen = open;
  Task<void> running = runQuick(state_, code, writes, ++writes->quickMade);
}

void ClusterTableStore::refill() {
  while (static_cast<int>(state_->pool.size()) + state_->reserving < state_->poolSize) {
    ++state_->reserving;
    Task<void> running = reserveOne(state_);
  }
}

bool ClusterTableStore::codeReady() const { return !state_->pool.empty(); }

Subscription ClusterTableStore::onCodeReady(std::function<void()> listener) {
  return state_->codeReady.subscribe(std::move(listener));
}

}  // namespace tamrik::server::cluster
